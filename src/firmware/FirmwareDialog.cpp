// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmware/FirmwareDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "comm/serial_port.h"
#include "firmware/boot_frames.h"
#include "firmware/hex_file.h"
#include "program/prompt.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/Lamp.h"
#include "widgets/ReportList.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

constexpr int kFileColumnWidth = 2000;
constexpr int kEraseFrames = 71;
constexpr int kProgramFrames = 2272;

QPushButton* Button(const char* text, int controlId, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    SetControlId(button, controlId);
    return button;
}

}  // namespace

FirmwareDialog::FirmwareDialog(QWidget* parent)
    : QDialog(parent),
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
      status_(new QLabel(this)) {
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
    // A long failure text must not widen the window; the whole text is in the tooltip.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_->setMinimumHeight(status_->fontMetrics().height() + 4);

    auto* link = new QGroupBox("Connect", this);
    auto* linkRow = new QHBoxLayout(link);
    linkRow->addWidget(new QLabel("Status", link));
    lamp_->setFixedSize(20, 20);
    linkRow->addWidget(lamp_);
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
}

FirmwareDialog::~FirmwareDialog() {
    StopWorker();
}

// ---- the link ----------------------------------------------------------------------------------

void FirmwareDialog::OnConnect() {
    BaudRate = kBootBaudRate;
    if (!PortOpen || !SerialPort::IsOpen()) {
        if (!SerialPort().Open(PortNumber, kBootBaudRate)) {
            PortOpen = 0;
            // The dialog's own line, then why: unknown COMn, no such device, in use, refused,
            // permission; "config the serial port" alone would send the operator guessing.
            std::string text = kCantOpenPortText;
            if (const PortOpenError error = SerialPort::LastOpenError(); !error.text.empty())
                text += "\n" + error.text;
            ShowError(text);
            return;
        }
        PortOpen = 1;
    }
    // The port stays open when the boot loader does not answer: Connect may be tried again.
    Status connected = session_.Connect();
    if (!connected && session_.lineFailed()) ClosePort();
    ShowLinkState(connected.ok());
    if (!connected) status_->setText(QString::fromStdString(connected.error()));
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
    connect_->setEnabled(idle && connectAllowed_);
    disconnect_->setEnabled(idle && disconnectAllowed_);
    erase_->setEnabled(idle && eraseAllowed_);
    program_->setEnabled(idle && programAllowed_);
    reboot_->setEnabled(idle && rebootAllowed_);
    exit_->setEnabled(idle);
}

void FirmwareDialog::ClosePort() {
    SerialPort().Close();
    PortOpen = 0;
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
    files_->insertRow(0);
    files_->setItem(0, 0, new QTableWidgetItem(QFileInfo(path).absoluteFilePath()));
    status_->setText(kOpenFileSuccessText);
}

void FirmwareDialog::OnRemove() {
    const int row = files_->currentRow();
    if (row < 0 || files_->selectedItems().isEmpty()) return;
    files_->removeRow(row);
}

// ---- erase, program, reboot ------------------------------------------------------------------

void FirmwareDialog::OnErase() {
    eraseAllowed_ = false;
    progress_->setRange(0, kEraseFrames);
    progress_->setValue(0);
    status_->setText(kErasingText);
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
    const int row = files_->currentRow();
    if (row < 0 || files_->selectedItems().isEmpty()) {
        ShowError(kSelectFileText);
        return;
    }
    const std::string path = files_->item(row, 0)->text().toStdString();
    // A file that cannot be read, has a bad record or holds nothing for the flash leaves the
    // image as it was and nothing is sent: programming the image then would put firmware
    // nobody chose into the converter.
    Result<HexLoad> load = LoadFirmwareFile(path, image_);
    if (!load) {
        ShowError(load.error());
        return;
    }
    const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    std::erase(loadedFiles_, name);
    loadedFiles_.push_back(name);

    programAllowed_ = false;  // until the next complete erase
    progress_->setRange(0, kProgramFrames);
    progress_->setValue(0);
    status_->setText(kProgrammingText + ImageNote());
    StartWorker([this, image = image_](
                    const FlashProgress& progress) { return session_.Program(image, progress); },
                &FirmwareDialog::OnProgramFinished);
}

void FirmwareDialog::OnProgramFinished(const Status& result) {
    if (!result) {
        ShowFailure(result);
        return;
    }
    status_->setText(kProgramSuccessText + ImageNote());
    progress_->setValue(kProgramFrames);
    ApplyEnablement();
}

void FirmwareDialog::OnReboot() {
    Status rebooted = session_.Reboot();
    if (!rebooted) {
        ShowFailure(rebooted);
        return;
    }
    status_->clear();
    // The converter runs its firmware: no boot loader is on the line any more. The port stays
    // open, as after a connect that got no answer, for a Connect to call the boot loader again.
    ShowLinkState(false);
}

void FirmwareDialog::SetAnswerWait(std::chrono::milliseconds wait) {
    session_.SetAnswerWait(wait);
}

QString FirmwareDialog::ImageNote() const {
    QString names;
    for (const std::string& file : loadedFiles_)
        names += (names.isEmpty() ? "" : ", ") + QString::fromStdString(file);
    return " (image of " + names + ")";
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
        progress.advanced = [this](FlashStep, int done, int) {
            QMetaObject::invokeMethod(
                this, [this, done] { progress_->setValue(done); }, Qt::QueuedConnection);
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
    ClosePort();
    QDialog::reject();
}

}  // namespace velmora
