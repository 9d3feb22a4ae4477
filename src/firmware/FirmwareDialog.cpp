// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmware/FirmwareDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "base/text.h"
#include "comm/com_settings.h"
#include "comm/port_map.h"
#include "comm/serial_port.h"
#include "firmware/boot_frames.h"
#include "firmware/hex_file.h"
#include "program/prompt.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/Lamp.h"
#include "widgets/QuestionDialog.h"
#include "widgets/ReportList.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

constexpr int kFileColumnWidth = 2000;
constexpr int kEraseFrames = 71;
constexpr int kProgramFrames = 2272;
// The choices of the question on leaving a converter held by its boot loader.
enum HeldChoice { kRebootNow, kExitAnyway, kCancelExit };

QPushButton* Button(const char* text, int controlId, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    SetControlId(button, controlId);
    return button;
}

}  // namespace

FirmwareDialog::FirmwareDialog(QWidget* parent)
    : QDialog(parent),
      station_(SelectedStationLine()),
      baudRateAtOpening_(BaudRate),
      lamp_(new Lamp(this)),
      connect_(Button("Connect", kConnectId, this)),
      disconnect_(Button("Disconnect", kDisconnectId, this)),
      files_(new QTableWidget(0, 1, this)),
      openFile_(Button("Open File", kOpenFileId, this)),
      remove_(Button("Remove", kRemoveId, this)),
      erase_(Button("Erase", kEraseId, this)),
      program_(Button("Program", kProgramId, this)),
      reboot_(Button("Reboot", kRebootId, this)),
      exit_(Button("Exit", kExitId, this)),
      progress_(new QProgressBar(this)),
      status_(new QLabel(this)),
      port_(new QLabel(this)) {
    setModal(true);
    setWindowTitle(kTitle);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    SetControlId(lamp_, kLampId);
    SetControlId(files_, kFileListId);
    SetControlId(progress_, kProgressId);
    SetControlId(status_, kStatusId);

    SetUpReportList(files_, this);
    files_->horizontalHeader()->hide();
    files_->setColumnWidth(0, kFileColumnWidth);
    files_->setMinimumSize(420, 120);
    progress_->setTextVisible(false);
    progress_->setRange(0, kEraseFrames);
    progress_->setValue(0);
    // A long text must not widen the window: it wraps, with room for four lines, so that a
    // reason or what to check is read whole. The whole text is also in the tooltip.
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    status_->setMinimumHeight(4 * status_->fontMetrics().lineSpacing() + 4);

    auto* link = new QGroupBox("Connect", this);
    auto* linkRow = new QHBoxLayout(link);
    linkRow->addWidget(new QLabel("Status", link));
    lamp_->setFixedSize(20, 20);
    linkRow->addWidget(lamp_);
    // Which adapter the update goes through, by the names a technician recognises: the boot
    // loader is reached on the port of the line settings.
    SetControlId(port_, kPortId);
    std::string portText = Format("COM%d", PortNumber.load());
    for (const PortEntry& entry : ListPorts())
        if (entry.number == PortNumber.load()) portText = PortListText(entry);
    port_->setText(QString::fromStdString(portText));
    linkRow->addWidget(port_);
    linkRow->addStretch(1);
    linkRow->addWidget(connect_);
    linkRow->addWidget(disconnect_);

    auto* fileButtons = new QVBoxLayout;
    fileButtons->addWidget(openFile_);
    fileButtons->addWidget(remove_);
    fileButtons->addStretch(1);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(files_, 1);
    fileRow->addLayout(fileButtons);

    auto* steps = new QHBoxLayout;
    for (QPushButton* button : {erase_, program_, reboot_})
        steps->addWidget(button);
    steps->addStretch(1);
    steps->addWidget(exit_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(link);
    layout->addLayout(fileRow, 1);
    layout->addLayout(steps);
    layout->addWidget(progress_);
    layout->addWidget(status_);

    connect(connect_, &QPushButton::clicked, this, &FirmwareDialog::OnConnect);
    connect(disconnect_, &QPushButton::clicked, this, &FirmwareDialog::OnDisconnect);
    connect(openFile_, &QPushButton::clicked, this, &FirmwareDialog::OnOpenFile);
    connect(remove_, &QPushButton::clicked, this, &FirmwareDialog::OnRemove);
    connect(erase_, &QPushButton::clicked, this, &FirmwareDialog::OnErase);
    connect(program_, &QPushButton::clicked, this, &FirmwareDialog::OnProgram);
    connect(reboot_, &QPushButton::clicked, this, &FirmwareDialog::OnReboot);
    connect(exit_, &QPushButton::clicked, this, &FirmwareDialog::reject);

    ShowLinkState(false);
    status_->setText("Open the HEX files of the firmware; Erase and Program wait for them.");
}

FirmwareDialog::~FirmwareDialog() {
    StopWorker();
    BaudRate = baudRateAtOpening_;
}

// ---- the link ----------------------------------------------------------------------------------

bool FirmwareDialog::OpenPort() {
    BaudRate = kBootBaudRate;
    if (PortOpen && SerialPort::IsOpen()) return true;
    if (!SerialPort().Open(PortNumber, kBootBaudRate)) {
        PortOpen = 0;
        // The dialog's own line, then why: unknown COMn, no such device, in use, refused,
        // permission; "config the serial port" alone would send the operator guessing.
        std::string text = kCantOpenPortText;
        if (const PortOpenError error = SerialPort::LastOpenError(); !error.text.empty())
            text += "\n" + error.text;
        ShowError(text);
        return false;
    }
    PortOpen = 1;
    return true;
}

void FirmwareDialog::OnConnect() {
    if (!OpenPort()) return;
    StartStep(1, "Connecting to the boot loader...");
    // The port stays open when the boot loader does not answer: Connect may be tried again.
    Status connected = session_.Connect();
    if (!connected && session_.lineFailed()) ClosePort();
    ShowLinkState(connected.ok());
    if (connected) {
        progress_->setValue(1);
        status_->setText("Connected to the boot loader.");
    } else {
        status_->setText(QString::fromStdString(connected.error()));
    }
}

void FirmwareDialog::OnDisconnect() {
    ClosePort();
    ShowLinkState(false);
}

void FirmwareDialog::ShowLinkState(bool connected) {
    lamp_->SetLed(connected ? Lamp::kGreen : Lamp::kRed, Lamp::kLit, 0);
    connectAllowed_ = !connected;
    disconnectAllowed_ = connected;
    eraseAllowed_ = connected;
    rebootAllowed_ = connected;
    // A connection leaves Program as it was: a converter erased before stays erased.
    if (!connected) programAllowed_ = false;
    ApplyEnablement();
}

void FirmwareDialog::ApplyEnablement() {
    const bool idle = !running_;
    // The list is what a run sends: it does not change under one.
    openFile_->setEnabled(idle);
    remove_->setEnabled(idle);
    connect_->setEnabled(idle && connectAllowed_);
    disconnect_->setEnabled(idle && disconnectAllowed_);
    // Nothing is erased, or programmed, before the image is known to be good.
    erase_->setEnabled(idle && eraseAllowed_ && imageReady_);
    program_->setEnabled(idle && programAllowed_ && imageReady_);
    reboot_->setEnabled(idle && rebootAllowed_);
    exit_->setEnabled(idle);
}

void FirmwareDialog::ClosePort() {
    SerialPort().Close();
    PortOpen = 0;
    // A line that failed under a step closed itself; the status line has told why.
    SerialPort::TakeLineFailureNotice();
}

// ---- the file list -----------------------------------------------------------------------------

void FirmwareDialog::OnOpenFile() {
    QFileDialog chooser(this, kOpenFileTitle, QString(), kHexFilter);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setDefaultSuffix("hex");
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    AddFile(chooser.selectedFiles().constFirst());
}

void FirmwareDialog::AddFile(const QString& path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    // Read and checked at once: a bad file never reaches the list, and the operator learns
    // its line and reason before anything is erased.
    FirmwareImage scratch;
    if (Result<HexLoad> load = LoadFirmwareFile(full.toStdString(), scratch); !load) {
        ShowError(load.error());
        return;
    }
    files_->insertRow(0);
    files_->setItem(0, 0, new QTableWidgetItem(full));
    ReloadImage(QString(kOpenFileSuccessText) + " ");
}

void FirmwareDialog::OnRemove() {
    const int row = files_->currentRow();
    if (row < 0 || files_->selectedItems().isEmpty()) return;
    files_->removeRow(row);
    ReloadImage({});
}

void FirmwareDialog::ReloadImage(const QString& lead) {
    // The oldest file (the bottom row) first, so that a file opened later wins where both
    // carry bytes.
    std::vector<std::string> paths;
    std::vector<std::string> names;
    for (int row = files_->rowCount() - 1; row >= 0; --row) {
        const QString path = files_->item(row, 0)->text();
        paths.push_back(path.toStdString());
        names.push_back(QFileInfo(path).fileName().toStdString());
    }
    Result<FirmwareFiles> files = LoadFirmwareFiles(paths);
    imageReady_ = false;
    if (!files) {
        // A listed file changed or went away since it was opened.
        image_ = FirmwareImage();
        loadedFiles_.clear();
        status_->setText(lead + QString::fromStdString(files.error()));
    } else if (paths.empty()) {
        image_ = FirmwareImage();
        loadedFiles_.clear();
        status_->setText(lead + "No file listed: Erase and Program wait for the HEX files.");
    } else {
        image_ = files->image;
        loadedFiles_ = names;
        Status ready = ReadyToProgram(files->load);
        imageReady_ = ready.ok();
        QString text = lead + ImageNote(files->load);
        if (!ready)
            text += " " + QString::fromStdString(ready.error()) +
                    " Erase and Program wait for a file that brings it.";
        status_->setText(text);
    }
    status_->setToolTip(status_->text());
    ApplyEnablement();
}

// ---- erase, program, reboot ------------------------------------------------------------------

void FirmwareDialog::StartStep(int frames, const QString& text) {
    progress_->setRange(0, frames);
    progress_->setValue(0);
    status_->setText(text);
    status_->setToolTip(text);
    stepStart_ = std::chrono::steady_clock::now();
}

void FirmwareDialog::ShowProgress(FlashStep step, int done, int total) {
    progress_->setValue(done);
    const std::string text =
        StepProgressText(step, done, total, std::chrono::steady_clock::now() - stepStart_);
    if (!text.empty()) status_->setText(QString::fromStdString(text));
}

void FirmwareDialog::OnErase() {
    eraseAllowed_ = false;
    // From the first erase frame on, the converter runs no firmware until it is rebooted, and
    // a reboot starts none before a Program has finished.
    held_ = true;
    programmed_ = false;
    StartStep(kEraseFrames, kErasingText);
    StartWorker([this](const FlashProgress& progress) { return session_.Erase(progress); },
                &FirmwareDialog::OnEraseFinished);
}

void FirmwareDialog::OnEraseFinished(const Status& result) {
    if (!result) {
        ShowFailure(result);
        return;
    }
    status_->setText(kEraseSuccessText);
    programAllowed_ = true;  // Erase stays off
    ApplyEnablement();
}

void FirmwareDialog::ShowFailure(const Status& result) {
    status_->setText(QString::fromStdString(result.error()));
    status_->setToolTip(status_->text());
    if (session_.lineFailed()) {
        // Nothing more can be sent: the port is closed and may be opened again by Connect.
        ClosePort();
        ShowLinkState(false);
        return;
    }
    // Whatever failed, the converter's flash is no longer known: it must be erased again.
    eraseAllowed_ = true;
    programAllowed_ = false;
    ApplyEnablement();
}

void FirmwareDialog::OnProgram() {
    // Program is enabled only while the image of the listed files holds both regions; it is
    // the image checked when the files were opened that goes out.
    if (!imageReady_) return;
    programAllowed_ = false;  // until the next complete erase
    held_ = true;
    StartStep(kProgramFrames, kProgrammingText);
    StartWorker([this, image = image_](
                    const FlashProgress& progress) { return session_.Program(image, progress); },
                &FirmwareDialog::OnProgramFinished);
}

void FirmwareDialog::OnProgramFinished(const Status& result) {
    if (!result) {
        ShowFailure(result);
        return;
    }
    // Region 2 answers that did not come are told, not judged: the converter coming back
    // after the reboot is.
    programmed_ = true;
    status_->setText(QString::fromStdString(ProgramEndText(session_.unansweredBlocks())));
    status_->setToolTip(status_->text());
    progress_->setValue(kProgramFrames);
    ApplyEnablement();
}

Status FirmwareDialog::SendReboot() {
    StartStep(1, "Rebooting...");
    Status rebooted = session_.Reboot();
    // The converter is held until it answers again: the look for it tells.
    if (rebooted) progress_->setValue(1);
    return rebooted;
}

void FirmwareDialog::OnReboot() {
    RebootAndLook(false);
}

void FirmwareDialog::RebootAndLook(bool thenClose) {
    if (station_.address == 0) {
        bool given = false;
        const int address =
            QInputDialog::getInt(this, kTitle, kAddressQuestionText, 1, 1, 247, 1, &given);
        if (!given) return;  // nothing sent
        station_.address = address;
    }
    Status rebooted = SendReboot();
    if (!rebooted) {
        ShowFailure(rebooted);
        return;
    }
    // The converter leaves its boot loader if its flash is good: no boot loader is on the line
    // any more. The port stays open for the look below, which closes it.
    ShowLinkState(false);
    closeWhenConfirmed_ = thenClose;
    // Only the converter answering again at its own line settings tells that the update took.
    const ConfirmTarget station = station_;
    const std::chrono::milliseconds limit = confirmLimit_;
    StartStep(static_cast<int>(limit.count()),
              QString::fromStdString("Rebooted; looking for the converter at " +
                                     DescribeStationLine(station) + "..."));
    confirmedVersion_.clear();
    StartWorker(
        [this, station, limit](const FlashProgress& progress) -> Status {
            ConfirmProgress look;
            look.cancel = progress.cancel;
            look.looked = [this](std::chrono::milliseconds elapsed) {
                QMetaObject::invokeMethod(
                    this,
                    [this, elapsed] { progress_->setValue(static_cast<int>(elapsed.count())); },
                    Qt::QueuedConnection);
            };
            Result<std::string> version = ConfirmUpdate(station, limit, look);
            if (!version) return Error{version.error()};
            confirmedVersion_ = *version;
            return {};
        },
        &FirmwareDialog::OnConfirmFinished);
}

void FirmwareDialog::OnConfirmFinished(const Status& result) {
    // Closed at the end of every look: a device replugged meanwhile is opened afresh by the
    // next Connect instead of through a dead descriptor.
    ClosePort();
    progress_->setValue(progress_->maximum());
    const bool thenClose = closeWhenConfirmed_;
    closeWhenConfirmed_ = false;
    if (result) {
        held_ = false;
        if (thenClose) {
            QDialog::reject();
            return;
        }
    }
    if (!result) {
        lamp_->SetLed(Lamp::kRed, Lamp::kLit, 0);
        status_->setText(QString::fromStdString(result.error()));
    } else {
        lamp_->SetLed(Lamp::kGreen, Lamp::kLit, 0);
        status_->setText(QString::fromStdString(ConfirmedText(confirmedVersion_)));
    }
    status_->setToolTip(status_->text());
    ApplyEnablement();
}

void FirmwareDialog::SetAnswerWait(std::chrono::milliseconds wait) {
    session_.SetAnswerWait(wait);
}

void FirmwareDialog::SetRegion2AnswerWait(std::chrono::milliseconds wait) {
    session_.SetRegion2AnswerWait(wait);
}

QString FirmwareDialog::ImageNote(const HexLoad& load) const {
    QString names;
    for (const std::string& file : loadedFiles_)
        names += (names.isEmpty() ? "" : ", ") + QString::fromStdString(file);
    return QString("Image of %1: %2 bytes outside the flash an update programs are ignored.")
        .arg(names)
        .arg(load.ignored());
}

// ---- the worker --------------------------------------------------------------------------------

void FirmwareDialog::StartWorker(std::function<Status(const FlashProgress&)> step,
                                 void (FirmwareDialog::*onEnd)(const Status&)) {
    if (worker_.joinable()) worker_.join();  // the last run has posted its end: it is over
    cancel_ = false;
    running_ = true;
    ApplyEnablement();
    // The worker only exchanges; the bar, the status line and the buttons are set by this
    // thread from its queued calls.
    worker_ = std::thread([this, step = std::move(step), onEnd] {
        FlashProgress progress;
        progress.cancel = &cancel_;
        progress.advanced = [this](FlashStep which, int done, int total) {
            QMetaObject::invokeMethod(
                this, [this, which, done, total] { ShowProgress(which, done, total); },
                Qt::QueuedConnection);
        };
        Status result = step(progress);
        QMetaObject::invokeMethod(
            this,
            [this, onEnd, result] {
                running_ = false;
                (this->*onEnd)(result);
            },
            Qt::QueuedConnection);
    });
}

void FirmwareDialog::StopWorker() {
    cancel_ = true;
    JoinWorker(worker_, running_);
}

void FirmwareDialog::reject() {
    // Exit is off while a worker runs; Escape and the window's close box end here and are
    // refused alike. Stopping the run would leave the converter half erased or half programmed
    // in its boot loader, and its failure would go to a window nobody sees.
    if (running_) return;
    if (held_) {
        // Cancel, the cautious answer, comes last: the default and what Escape chooses.
        QString text = kHeldText;
        if (!programmed_) text += QString("\n") + kNotProgrammedText;
        const int choice =
            QuestionDialog::Choose(this, text, {kRebootNowText, kExitAnywayText, kCancelText});
        if (choice == kCancelExit) return;
        if (choice == kRebootNow) {
            // Also after Disconnect or a failed line: the boot loader still has the converter.
            // The dialog ends only when the converter answers again; otherwise the operator
            // sees why and chooses again.
            if (!OpenPort()) return;
            RebootAndLook(true);
            return;
        }
    }
    ClosePort();
    QDialog::reject();
}

}  // namespace velmora
