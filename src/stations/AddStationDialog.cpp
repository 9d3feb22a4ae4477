// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/AddStationDialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "base/text.h"
#include "comm/com_settings.h"
#include "comm/port_map.h"
#include "program/app_state.h"
#include "program/language.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "stations/StationNameEdit.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// The dialog number and the ids of its labels and buttons; the constructor's last step passes the
// number to Relabel.
constexpr DialogCaptions kCaptions{
    AddStationDialog::kDialogNumber,
    true,
    {AddStationDialog::kNameLabelId, AddStationDialog::kVersionLabelId,
     AddStationDialog::kPowerLabelId, AddStationDialog::kParameterFileLabelId,
     AddStationDialog::kAddressLabelId, AddStationDialog::kCommentLabelId,
     AddStationDialog::kLineLabelId, AddStationDialog::kOkId, AddStationDialog::kCancelId}};

// Both lengths are enforced through setMaxLength in the constructor, so typing or pasting stops at
// 20 name and 120 comment characters.
constexpr int kNameLength = 20;
constexpr int kCommentLength = 120;
// The Modbus address range: CorrectAddress pulls a typed value back into it, and StepAddress never
// leaves it. The edit starts at the lowest address.
constexpr int kLowestAddress = 1;
constexpr int kHighestAddress = 247;
constexpr int kPowerListRows = 5;

// Converts the registry's and catalogue's std::string texts for Qt widgets.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Builds every control and lays them out, then fills the lists and leaves OK disabled until the
// name holds more than blanks.
AddStationDialog::AddStationDialog(StationRegistry& doc, QWidget* parent)
    : QDialog(parent),
      registry_(doc),
      name_(new StationNameEdit(this)),
      version_(new QComboBox(this)),
      power_(new QComboBox(this)),
      file_(new QComboBox(this)),
      address_(new QLineEdit(this)),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)),
      comment_(new QLineEdit(this)),
      linePort_(new QComboBox(this)),
      lineBaud_(new QComboBox(this)),
      lineFormat_(new QComboBox(this)),
      ok_(new QPushButton("OK", this)),
      cancel_(new QPushButton("Cancel", this)) {
    setWindowTitle("Add Slave");
    setModal(true);

    auto* pictureFrame = new QGroupBox(this);
    auto* picture = new QLabel(pictureFrame);
    // Icon themes may offer the picture only small; it is drawn at one size whatever they hold.
    picture->setPixmap(style()
                           ->standardIcon(QStyle::SP_ComputerIcon)
                           .pixmap(48, 48)
                           .scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);
    auto* pictureLayout = new QVBoxLayout(pictureFrame);
    pictureLayout->addWidget(picture);

    name_->setMaxLength(kNameLength);
    SetControlId(name_, kNameId);
    SetControlId(version_, kVersionId);
    SetControlId(power_, kPowerId);
    SetControlId(file_, kParameterFileId);
    power_->setMaxVisibleItems(kPowerListRows);

    // The address edit with its up-down buttons, which step the number the edit holds.
    address_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), address_));
    SetControlId(address_, kAddressId);
    // The spin widget stacks the two arrow buttons with no margins or spacing, so they sit flush
    // against the right end of the address edit.
    auto* spin = new QWidget(this);
    SetControlId(spin, kSpinId);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    // Auto-repeat keeps stepping while a button is held. NoFocus keeps a click from taking the
    // focus, so the address edit gets no FocusOut and CorrectAddress is not run by the click.
    for (QToolButton* b : {up_, down_}) {
        b->setParent(spin);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(18, 11);
    }
    auto* spinLayout = new QVBoxLayout(spin);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->setSpacing(0);
    spinLayout->addWidget(up_);
    spinLayout->addWidget(down_);
    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(0);
    addressRow->addWidget(address_);
    addressRow->addWidget(spin);
    // The filter corrects the address when the edit loses focus and turns the Up and Down keys
    // into steps.
    address_->installEventFilter(this);

    comment_->setMaxLength(kCommentLength);
    SetControlId(comment_, kCommentId);
    SetControlId(ok_, kOkId);
    SetControlId(cancel_, kCancelId);
    // As the default button, OK is what Enter presses anywhere in the dialog.
    ok_->setDefault(true);

    SetControlId(linePort_, kLinePortId);
    SetControlId(lineBaud_, kLineBaudId);
    SetControlId(lineFormat_, kLineFormatId);
    // The port can be typed as well as picked. NoInsert keeps a typed port out of the list, and
    // EnteredLine reads it from currentText.
    linePort_->setEditable(true);
    linePort_->setInsertPolicy(QComboBox::NoInsert);
    auto* lineRow = new QHBoxLayout;
    // The port takes the spare width; the baud and format lists keep their natural size.
    lineRow->addWidget(linePort_, 1);
    lineRow->addWidget(lineBaud_);
    lineRow->addWidget(lineFormat_);

    auto* fields = new QGridLayout;
    fields->addWidget(ControlLabel("Name", kNameLabelId, this), 0, 0);
    fields->addWidget(name_, 0, 1);
    fields->addWidget(ControlLabel("Firmware version", kVersionLabelId, this), 1, 0);
    fields->addWidget(version_, 1, 1);
    fields->addWidget(ControlLabel("Power capacity", kPowerLabelId, this), 2, 0);
    fields->addWidget(power_, 2, 1);
    fields->addWidget(ControlLabel("Parameter file", kParameterFileLabelId, this), 3, 0);
    fields->addWidget(file_, 3, 1);
    fields->addWidget(ControlLabel("Modbus address", kAddressLabelId, this), 4, 0);
    fields->addLayout(addressRow, 4, 1);
    fields->addWidget(ControlLabel("Comment", kCommentLabelId, this), 5, 0);
    fields->addWidget(comment_, 5, 1);
    fields->addWidget(ControlLabel("Line", kLineLabelId, this), 6, 0);
    fields->addLayout(lineRow, 6, 1);
    fields->setColumnMinimumWidth(1, 180);

    auto* top = new QHBoxLayout;
    top->addWidget(pictureFrame);
    top->addLayout(fields, 1);

    // The etched line above the buttons.
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(separator);
    layout->addLayout(buttons);

    // With no versions the version list gets index -1, and FillParameterFiles then offers only the
    // default entry.
    for (const std::string& v : AppState::Get().Versions())
        version_->addItem(Q(v));
    for (const std::string& p : kPowerCapacities)
        power_->addItem(Q(p));
    version_->setCurrentIndex(version_->count() > 0 ? 0 : -1);
    power_->setCurrentIndex(0);
    // The version signal is connected only further down, so the first file list is filled here by
    // an explicit call.
    FillParameterFiles();
    address_->setText(QString::number(kLowestAddress));
    FillLine();
    ok_->setEnabled(false);
    Relabel(this, kCaptions.dialog);

    // The edit's own clean-up may have changed the text since this change was signalled, so
    // the name as it stands now decides.
    connect(name_, &QLineEdit::textChanged, this,
            [this] { ok_->setEnabled(!EnteredName().empty()); });
    // Every version change rebuilds the file list and selects the default entry again, so a file
    // is never kept from another version.
    connect(version_, &QComboBox::currentIndexChanged, this, [this] { FillParameterFiles(); });
    connect(up_, &QToolButton::clicked, this, [this] { StepAddress(1); });
    connect(down_, &QToolButton::clicked, this, [this] { StepAddress(-1); });
    connect(ok_, &QPushButton::clicked, this, &AddStationDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &AddStationDialog::reject);
}

// Entry 0 is always the device default, and accept reads index 0 as the factory template. If the
// registry cannot list files, an error box is shown and only the default stays.
void AddStationDialog::FillParameterFiles() {
    file_->clear();
    file_->addItem(WindowText("ID_DEVICE_DEFAULT"));
    if (version_->currentIndex() >= 0) {
        Result<std::vector<std::string>> files =
            registry_.ParameterFiles(version_->currentText().toStdString());
        if (files) {
            for (const std::string& f : *files)
                file_->addItem(Q(f));
        } else {
            ShowError(files.error());
        }
    }
    file_->setCurrentIndex(0);
}

void AddStationDialog::FillLine() {
    for (const PortEntry& port : ListPorts())
        linePort_->addItem(Q(port.name));
    for (int baud : kBaudRates)
        lineBaud_->addItem(QString::number(baud));
    // The formats are listed by index until FormatLabel returns an empty label.
    for (int f = 0; !FormatLabel(f).empty(); ++f)
        lineFormat_->addItem(Q(std::string(FormatLabel(f))));
    // If the line in force cannot be read, the lists stay filled but keep their first entries
    // instead of the saved settings.
    Result<StationLine> inForce = LineInForce(registry_.userDb());
    if (!inForce) {
        ShowError(inForce.error());
        return;
    }
    linePort_->setCurrentText(Q(inForce->port));
    lineBaud_->setCurrentIndex(BaudIndexOf(inForce->baudRate));
    // A stored format is kept inside the list: with three formats, a stored 7 selects index 2.
    // EnteredLine stores the index back as the format.
    lineFormat_->setCurrentIndex(std::clamp(inForce->format, 0, lineFormat_->count() - 1));
}

StationLine AddStationDialog::EnteredLine() const {
    StationLine line;
    // Blanks typed around the port are dropped before it reaches the station.
    line.port = linePort_->currentText().trimmed().toStdString();
    line.baudRate = BaudRateOfIndex(lineBaud_->currentIndex());
    line.format = lineFormat_->currentIndex();
    return line;
}

// Only an out-of-range value is rewritten. With "0" the edit shows 1 and with "300" it shows 247,
// while "012" is in range and stays as typed.
void AddStationDialog::CorrectAddress() {
    long long value = LeadingInt(address_->text().toStdString());
    if (value < kLowestAddress)
        address_->setText(QString::number(kLowestAddress));
    else if (value > kHighestAddress)
        address_->setText(QString::number(kHighestAddress));
}

// Steps the leading number of the text and writes it back plainly. With "5", down gives 4; with
// "247", up gives 248, which is clamped to 247.
void AddStationDialog::StepAddress(int delta) {
    long long value = LeadingInt(address_->text().toStdString()) + delta;
    value = std::clamp<long long>(value, kLowestAddress, kHighestAddress);
    address_->setText(QString::number(value));
}

bool AddStationDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == address_) {
        if (event->type() == QEvent::FocusOut) {
            CorrectAddress();
        } else if (event->type() == QEvent::KeyPress) {
            int key = static_cast<QKeyEvent*>(event)->key();
            // Returning true swallows the arrow key, so the line edit does not act on it as well.
            // Every other key and event goes on to QDialog.
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                StepAddress(key == Qt::Key_Up ? 1 : -1);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::string AddStationDialog::EnteredName() const {
    return TrimStationName(name_->text().toStdString());
}

// The checks run in this order: blank name, name in use, registry validation, then a full line.
// Each refusal shows a message and returns without closing.
void AddStationDialog::accept() {
    // Blanks alone are no name (an invisible tree item); around a name they are dropped.
    if (EnteredName().empty()) return;
    // Enter in the address edit accepts without the edit losing the focus; correct it here too.
    CorrectAddress();

    // The new station is built before the checks, but it is stored in station_ only once every
    // check passes. After a refusal, station() still holds what it held before.
    NewStation s;
    s.name = EnteredName();
    s.version = version_->currentText().toStdString();
    s.power = power_->currentText().toStdString();
    s.address = address_->text().toStdString();
    s.comment = comment_->text().toStdString();
    // The default entry leaves parameterFile as NewStation starts it, which is the factory
    // template the header describes.
    if (file_->currentIndex() > 0) s.source.parameterFile = file_->currentText().toStdString();
    s.line = EnteredLine();

    // A failed lookup is reported as its own error, which is separate from a name that is really
    // taken.
    Result<bool> inUse = registry_.StationNameInUse(s.name);
    if (!inUse) {
        ShowError(inUse.error());
        return;
    }
    if (*inUse) {
        // The focus goes back to the name first, so the operator can edit it as soon as the box
        // closes.
        name_->setFocus();
        ShowError(LoadText("ID_MESBOX_6"));
        return;
    }
    // What the registry would still refuse (a table of the same name in another letter case)
    // is told now, while the operator's entries are still there to change.
    if (Status valid = registry_.ValidateNewStation(s); !valid) {
        ShowError(valid.error());
        return;
    }
    // The line chosen may already carry its 31 stations, whatever the line in force holds.
    Result<bool> full = StationLimitReached(registry_.userDb(), s.line);
    if (!full) {
        ShowError(full.error());
        return;
    }
    if (*full) {
        // The focus moves to the port so another line can be chosen.
        linePort_->setFocus();
        ShowMessage(kMsgStationLimit);
        return;
    }
    // Only here is the result stored; QDialog::accept then closes the dialog with Accepted.
    station_ = std::move(s);
    QDialog::accept();
}

}  // namespace velmora
