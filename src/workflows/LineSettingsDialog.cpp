// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/LineSettingsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "comm/usb_adapter.h"
#include "program/app_state.h"
#include "program/prompt.h"
#include "widgets/WindowTexts.h"
#include "workflows/transfer.h"

namespace velmora {

namespace {

// The ids are written out as numbers rather than as the class constants. The key-coverage test
// reads this declaration, so any control given a caption key must be listed here as well.
constexpr DialogCaptions kCaptions{
    LineSettingsDialog::kDialogNumber,
    true,
    {1112, 1113, 1114, 1163, 1166, 1164, 1165, 1200, 1202, 1203, 1204, 1206, 1, 2}};

// Fallback captions indexed by format number 0 to 3; the same index is used for formats_,
// kFormatIds and the button-group ids.
const char* const kFormatTexts[4] = {"None(N,8,1)", "Even(E,8,1)", "Odd(O,8,1)", "None(N,8,2)"};

}  // namespace

// Looks up "IDD<kDialogNumber>_<kFormatIds[format]>" and falls back to the text above when that
// key is missing or empty. For example, format 2 without a language text gives "Odd(O,8,1)". A
// format out of range gives an empty string.
QString LineSettingsDialog::FormatCaption(int format) {
    if (format < 0 || format > 3) return {};
    const QString key = QString("IDD%1_%2").arg(kDialogNumber).arg(kFormatIds[format]);
    // The QByteArray made by toUtf8 lives until the end of this statement, so the pointer passed
    // to WindowText stays valid for the whole call.
    const QString text = WindowText(key.toUtf8().constData());
    return text.isEmpty() ? QString(kFormatTexts[format]) : text;
}

LineSettingsDialog::LineSettingsDialog(Database& userDb, std::vector<PortEntry> ports,
                                       const ComOption& stored, QWidget* parent)
    : QDialog(parent),
      userDb_(userDb),
      edit_(std::move(ports), stored),
      portList_(new QComboBox(this)),
      baudList_(new QComboBox(this)),
      blockReads_(new QCheckBox("Read parameters in blocks", this)),
      adapterNote_(new QLabel(this)),
      rs485_(new QCheckBox("Switch the transceiver with RTS while sending", this)),
      rs485Before_(new QSpinBox(this)),
      rs485After_(new QSpinBox(this)),
      rs485Reason_(new QLabel(this)),
      ok_(new QPushButton("OK", this)),
      cancel_(new QPushButton("Cancel", this)) {
    setModal(true);
    setWindowTitle("Communication Parameter Setting");

    auto* portLabel = new QLabel("Serial Port", this);
    auto* baudLabel = new QLabel("Baud Rate", this);
    auto* parityLabel = new QLabel("Parity", this);
    SetControlId(portLabel, kPortLabelId);
    SetControlId(portList_, kPortListId);
    SetControlId(baudLabel, kBaudLabelId);
    SetControlId(baudList_, kBaudListId);
    SetControlId(parityLabel, kParityLabelId);
    SetControlId(ok_, kOkId);
    SetControlId(cancel_, kCancelId);

    // Each port by its COM name with the device behind it, so that the operator knows which
    // adapter or gateway a number stands for; a USB adapter also by the name it keeps when
    // plugged in again (maker, product, serial number).
    for (const PortEntry& port : edit_.ports())
        portList_->addItem(QString::fromStdString(PortListText(port)));
    // Both combo boxes are filled before their signals are connected below, so filling them and
    // setting the stored indexes does not call SelectPort or SelectBaud.
    portList_->setCurrentIndex(edit_.portIndex());
    for (int baud : kBaudRates)
        baudList_->addItem(QString::number(baud));
    baudList_->setCurrentIndex(edit_.baudIndex());

    // The button ids equal the format numbers, so idClicked hands SelectFormat the index directly.
    // A QButtonGroup is exclusive by default, so one format stays checked.
    auto* group = new QButtonGroup(this);
    for (int f = 0; f < 4; ++f) {
        formats_[f] = new QRadioButton(kFormatTexts[f], this);
        SetControlId(formats_[f], kFormatIds[f]);
        group->addButton(formats_[f], f);
    }
    // setChecked does not emit idClicked, so showing the stored format leaves edit_ unchanged.
    formats_[edit_.format()]->setChecked(true);
    SetControlId(blockReads_, kBlockReadsId);
    blockReads_->setChecked(ReadTransferOptions(AppState::Get().Paths().settingsFile).blockReads);

    SetControlId(adapterNote_, kAdapterNoteId);
    adapterNote_->setWordWrap(true);
    ShowAdapterNote();
    auto* rs485Group = new QGroupBox("RS-485 direction control", this);
    SetControlId(rs485Group, kRs485GroupId);
    SetControlId(rs485_, kRs485BoxId);
    SetControlId(rs485Before_, kRs485BeforeId);
    SetControlId(rs485After_, kRs485AfterId);
    SetControlId(rs485Reason_, kRs485ReasonId);
    auto* beforeLabel = ControlLabel("Delay before sending (ms)", kRs485BeforeLabelId, rs485Group);
    auto* afterLabel = ControlLabel("Delay after sending (ms)", kRs485AfterLabelId, rs485Group);
    const Rs485Settings rs485 = ReadRs485Settings(AppState::Get().Paths().settingsFile);
    // The range is set before the values because a QSpinBox starts at 0 to 99; without this, a
    // stored 250 ms would be cut to 99. Values above kRs485DelayMaxMs are still clamped.
    for (QSpinBox* delay : {rs485Before_, rs485After_})
        delay->setRange(0, kRs485DelayMaxMs);
    rs485Before_->setValue(rs485.delayBeforeMs);
    rs485After_->setValue(rs485.delayAfterMs);
    rs485_->setChecked(rs485.enabled);
    rs485Reason_->setWordWrap(true);
    auto* rs485Grid = new QGridLayout(rs485Group);
    rs485Grid->addWidget(rs485_, 0, 0, 1, 2);
    rs485Grid->addWidget(beforeLabel, 1, 0);
    rs485Grid->addWidget(rs485Before_, 1, 1);
    rs485Grid->addWidget(afterLabel, 2, 0);
    rs485Grid->addWidget(rs485After_, 2, 1);
    rs485Grid->addWidget(rs485Reason_, 3, 0, 1, 2);
    // Called after the check box gets its stored state, because it reads isChecked to decide
    // whether the delay boxes are enabled.
    ShowRs485Support();
    // Toggling the box probes the port again and enables or disables the two delays with it.
    connect(rs485_, &QCheckBox::toggled, this, [this] { ShowRs485Support(); });

    // edit_ takes the new port first; both notes then read edit_.portIndex(), so this order
    // matters.
    connect(portList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        edit_.SelectPort(index);
        ShowAdapterNote();
        ShowRs485Support();
    });
    connect(baudList_, &QComboBox::currentIndexChanged, this,
            [this](int index) { edit_.SelectBaud(index); });
    // A format takes effect at once, as the line's format, until the dialog is cancelled.
    connect(group, &QButtonGroup::idClicked, this, [this](int f) { edit_.SelectFormat(f); });
    connect(ok_, &QPushButton::clicked, this, &LineSettingsDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &LineSettingsDialog::reject);
    ok_->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(portList_, 0, 1);
    grid->addWidget(baudLabel, 1, 0);
    auto* baudRow = new QHBoxLayout;
    baudRow->addWidget(baudList_, 1);
    // This unit label has no control id, so Relabel leaves it as it is.
    baudRow->addWidget(new QLabel("bps", this));
    grid->addLayout(baudRow, 1, 1);
    grid->addWidget(parityLabel, 2, 0, Qt::AlignTop);
    auto* radios = new QVBoxLayout;
    for (QRadioButton* radio : formats_)
        radios->addWidget(radio, 0, Qt::AlignLeft);  // a click beside the text is no choice
    grid->addLayout(radios, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(adapterNote_);
    layout->addWidget(rs485Group);
    layout->addWidget(blockReads_);
    layout->addLayout(buttons);

    // Called last, once every captioned control exists and sits in its layout. The walk then
    // reaches all of them, the group box's labels included, and sizes the dialog from the finished
    // layout.
    Relabel(this, kCaptions.dialog);
}

void LineSettingsDialog::ShowAdapterNote() {
    // The figure as the driver holds it now. Opening the port asks for low-latency mode, which
    // most drivers show here as 1 ms from then on; one still above the limit after an open
    // costs every exchange.
    const int index = edit_.portIndex();
    std::optional<int> timer;
    // An index outside the port list, such as -1, leaves timer empty, and the note is hidden.
    if (index >= 0 && index < static_cast<int>(edit_.ports().size()))
        timer = AdapterLatencyTimerMs(edit_.ports()[index].device);
    if (!timer || *timer <= kLatencyTimerLimitMs) {
        adapterNote_->clear();
        adapterNote_->hide();
        return;
    }
    const PortEntry& port = edit_.ports()[index];
    // QString::arg fills the lowest-numbered placeholder left, so the text holds %1 to %5 for port
    // name, device, timer, cost and kernel tty name, in that order. The cost is exchanges times
    // the timer, divided by 1000, with one decimal: were kUploadExchangesForCost 2000, a 16 ms
    // timer would give "32.0".
    adapterNote_->setText(
        WindowText("ID_ADAPTER_LATENCY")
            .arg(QString::fromStdString(port.name), QString::fromStdString(port.device))
            .arg(*timer)
            .arg(kUploadExchangesForCost * *timer / 1000.0, 0, 'f', 1)
            .arg(QString::fromStdString(KernelTtyName(port.device))));
    adapterNote_->show();
}

// Probes the selected port on each call and keeps the answer in rs485Offered_ for ChosenRs485. The
// delay boxes are enabled only when the mode is offered and the box is checked.
void LineSettingsDialog::ShowRs485Support() {
    const int index = edit_.portIndex();
    Rs485Support support = Rs485Support::kNotPresent;
    if (index >= 0 && index < static_cast<int>(edit_.ports().size()))
        support = ProbeRs485(edit_.ports()[index].device);
    rs485Offered_ = support == Rs485Support::kSupported;
    rs485_->setEnabled(rs485Offered_);
    rs485Before_->setEnabled(rs485Offered_ && rs485_->isChecked());
    rs485After_->setEnabled(rs485Offered_ && rs485_->isChecked());
    // Stays null only for kSupported, and a null key hides the reason label.
    const char* key = nullptr;
    switch (support) {
        case Rs485Support::kSupported:
            break;
        case Rs485Support::kNoDriverSupport:
            key = "ID_RS485_NO_DRIVER_SUPPORT";
            break;
        case Rs485Support::kNetwork:
            key = "ID_RS485_NETWORK";
            break;
        case Rs485Support::kNotPresent:
            key = "ID_RS485_NOT_PRESENT";
            break;
        case Rs485Support::kInUse:
            key = "ID_RS485_IN_USE";
            break;
        case Rs485Support::kNoPermission:
            key = "ID_RS485_NO_PERMISSION";
            break;
    }
    rs485Reason_->setText(key ? WindowText(key) : QString());
    rs485Reason_->setVisible(key != nullptr);
}

Rs485Settings LineSettingsDialog::ChosenRs485() const {
    // A port without the mode gets none: the line would not open with it.
    Rs485Settings chosen;
    chosen.enabled = rs485Offered_ && rs485_->isChecked();
    // The delays are kept as shown even when their boxes are disabled, so they are stored even
    // while the mode is off.
    chosen.delayBeforeMs = rs485Before_->value();
    chosen.delayAfterMs = rs485After_->value();
    return chosen;
}

QRadioButton* LineSettingsDialog::formatButton(int format) const {
    // Returns nullptr for any format outside 0 to 3.
    return format >= 0 && format < 4 ? formats_[format] : nullptr;
}

void LineSettingsDialog::accept() {
    // All or nothing: the setting.ini keys go first, as they alone can be put back when
    // COMOption cannot be stored.
    const std::string& settingsFile = AppState::Get().Paths().settingsFile;
    // The old values are read first so that putBack can restore them.
    const bool before = ReadTransferOptions(settingsFile).blockReads;
    const bool wanted = blockReads_->isChecked();
    const Rs485Settings rs485Before = ReadRs485Settings(settingsFile);
    const Rs485Settings rs485Wanted = ChosenRs485();
    const bool rs485Changed = rs485Wanted.enabled != rs485Before.enabled ||
                              rs485Wanted.delayBeforeMs != rs485Before.delayBeforeMs ||
                              rs485Wanted.delayAfterMs != rs485Before.delayAfterMs;
    // Restores each settings key that this call changes and appends each failed restore to the
    // message. Keys are written only when their values change, so an untouched key never needs
    // restoring.
    auto putBack = [&](std::string text) {
        if (wanted != before) {
            if (Status restored = WriteBlockReads(settingsFile, before); !restored)
                text += "\n" + restored.error();
        }
        if (rs485Changed) {
            if (Status restored = WriteRs485Settings(settingsFile, rs485Before); !restored)
                text += "\n" + restored.error();
        }
        ShowError(text);
    };
    if (wanted != before) {
        // Nothing has been written yet at this point, so a failure here needs no restore.
        if (Status stored = WriteBlockReads(settingsFile, wanted); !stored) {
            ShowError(stored.error());
            return;
        }
    }
    if (rs485Changed) {
        if (Status stored = WriteRs485Settings(settingsFile, rs485Wanted); !stored) {
            // The block-read key may already have been written, so putBack restores it.
            putBack(stored.error());
            return;
        }
    }
    // Stores the line choice in the user database; on failure, putBack undoes the settings-file
    // changes.
    Result<ComSettingsEdit::Chosen> chosen = edit_.Accept(userDb_);
    if (!chosen) {
        putBack(chosen.error());
        return;
    }
    // Stored before closing, so it is set whenever the dialog ends as accepted.
    chosen_ = *chosen;
    QDialog::accept();
}

// Escape and the window's close button also reach reject(), so edit_.Cancel runs on every way out
// except OK.
void LineSettingsDialog::reject() {
    edit_.Cancel();
    QDialog::reject();
}

}  // namespace velmora
