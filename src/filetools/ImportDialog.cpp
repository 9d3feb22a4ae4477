// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/ImportDialog.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "base/text.h"
#include "program/app_state.h"
#include "program/language.h"
#include "program/prompt.h"
#include "stations/StationNameEdit.h"
#include "widgets/FileChooser.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

constexpr DialogCaptions kCaptions{
    ImportDialog::kDialogNumber,
    true,
    {ImportDialog::kNameLabelId, ImportDialog::kAddressLabelId, ImportDialog::kCommentLabelId,
     ImportDialog::kOkId, ImportDialog::kCancelId}};

constexpr int kNameLength = 20;
constexpr int kAddressLength = 3;
constexpr int kCommentLength = 120;
constexpr int kLowestAddress = 1;
constexpr int kHighestAddress = 247;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Refuses a text of more characters (code points) than the limit.
class CharacterLimit : public QValidator {
  public:
    CharacterLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    State validate(QString& input, int&) const override {
        return input.toUcs4().size() <= limit_ ? Acceptable : Invalid;
    }

  private:
    int limit_;
};

bool AddressInRange(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long long address = LeadingInt(text);
    return address >= kLowestAddress && address <= kHighestAddress;
}

// The values the rules refuse, and the operator's choice: their factory defaults, or no import.
bool ImportWithFactoryDefaults(const ImportPlan& plan, QWidget* parent) {
    QString lines;
    for (const InvalidValue& v : plan.invalid)
        lines += "\n" + Q(InLanguage({v.reason}));
    QMessageBox box(QMessageBox::Warning, kAppTitle,
                    WindowText("ID_IMPORT_INVALID").replace("%s", lines), QMessageBox::NoButton,
                    parent);
    QPushButton* defaults =
        box.addButton(WindowText("ID_IMPORT_USE_DEFAULTS"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(WindowText("IDD112_2"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == defaults;
}

}  // namespace

bool ImportDialog::ImportFile(StationRegistry& registry, Database& defaultDb, QWidget* parent,
                              const std::function<void()>& added) {
    // As Add Slave: beyond the limit, message 39 before the operator picks a file.
    if (!registry.CheckStationLimit()) return false;
    FileQuestion question;
    question.kind = FileQuestion::Kind::Open;
    question.title = WindowText("ID_IMPORT_FILE_TITLE");
    question.filter = WindowText("ID_KVP_FILES");
    question.defaultSuffix = "kvp";
    const QString path = FileChooser::Ask(parent, question);
    if (path.isEmpty()) return false;

    Checked<ImportPlan> plan = PrepareImport(defaultDb, path.toStdString());
    if (!plan) {
        ShowError(plan.shown());
        return false;
    }
    // Defaults that the file's own values put out of bounds stop the import whatever the
    // operator would choose: there is nothing to ask.
    if (!plan->conflicts.empty()) {
        ShowError(InLanguage(ImportRefusal(*plan, InvalidValues::UseFactoryDefaults)));
        return false;
    }
    ImportDialog dialog(registry, *plan, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    ImportChoices choices = dialog.choices();
    if (!plan->invalid.empty()) {
        if (!ImportWithFactoryDefaults(*plan, parent)) return false;
        choices.invalid = InvalidValues::UseFactoryDefaults;
    }

    Checked<ImportReport> report = ImportStation(registry, *plan, choices);
    if (!report) {
        ShowError(report.shown());
        return false;
    }
    if (added) added();
    ShowStatusNote(parent, WindowText("ID_IMPORT_MADE")
                               .replace("%s", QString::fromStdString(report->name))
                               .replace("%f", QDir::toNativeSeparators(path)));
    if (std::vector<KeyedText> notes = ImportNotes(*report); !notes.empty())
        ShowInfo(InLanguage(notes));
    return true;
}

ImportDialog::ImportDialog(StationRegistry& registry, const ImportPlan& plan, QWidget* parent)
    : QDialog(parent),
      registry_(registry),
      plan_(plan),
      name_(new StationNameEdit(this)),
      address_(new QLineEdit(this)),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)),
      comment_(new QLineEdit(this)),
      ok_(new QPushButton("OK", this)),
      cancel_(new QPushButton("Cancel", this)) {
    setModal(true);
    setWindowTitle("File Information");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    name_->setMaxLength(kNameLength);
    SetControlId(name_, kNameId);
    address_->setMaxLength(kAddressLength);
    address_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), address_));
    SetControlId(address_, kAddressId);
    address_->installEventFilter(this);
    // Characters, as the station keeps them, not the edit's UTF-16 units: 120 characters beyond
    // the Basic Multilingual Plane take 240 units.
    comment_->setMaxLength(2 * kCommentLength);
    comment_->setValidator(new CharacterLimit(kCommentLength, comment_));
    SetControlId(comment_, kCommentId);
    SetControlId(ok_, kOkId);
    SetControlId(cancel_, kCancelId);
    ok_->setDefault(true);

    // The address edit with its up-down buttons, which step the number it holds.
    auto* spin = new QWidget(this);
    SetControlId(spin, kSpinId);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    auto* spinLayout = new QVBoxLayout(spin);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->setSpacing(0);
    for (QToolButton* b : {up_, down_}) {
        b->setParent(spin);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(18, 11);
        spinLayout->addWidget(b);
    }
    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(0);
    addressRow->addWidget(address_);
    addressRow->addWidget(spin);
    addressRow->addStretch(1);

    auto* fields = new QGridLayout;
    fields->addWidget(ControlLabel("Name", kNameLabelId, this), 0, 0);
    fields->addWidget(name_, 0, 1);
    fields->addWidget(ControlLabel("Address", kAddressLabelId, this), 1, 0);
    fields->addLayout(addressRow, 1, 1);
    fields->addWidget(ControlLabel("Comment", kCommentLabelId, this), 2, 0);
    fields->addWidget(comment_, 2, 1);
    fields->setColumnMinimumWidth(1, 260);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(separator);
    layout->addLayout(buttons);

    Relabel(this, kCaptions.dialog);

    // The edit's own clean-up may have changed the text since the change was signalled, so the
    // name as it stands decides.
    connect(name_, &QLineEdit::textChanged, this,
            [this] { ok_->setEnabled(!EnteredName().empty()); });
    connect(up_, &QToolButton::clicked, this, [this] { StepAddress(1); });
    connect(down_, &QToolButton::clicked, this, [this] { StepAddress(-1); });
    connect(ok_, &QPushButton::clicked, this, &ImportDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &ImportDialog::reject);

    name_->setText(Q(plan.name));
    // An address the file names that is longer than the edit's three digits is shown whole,
    // for OK to refuse as out of range: cut, "1000" would pass as 100.
    address_->setMaxLength(std::max<int>(kAddressLength, Q(plan.address).size()));
    address_->setText(Q(plan.address));
    comment_->setText(Q(plan.comment));
    ok_->setEnabled(!EnteredName().empty());
    name_->setFocus();
    name_->selectAll();
}

std::string ImportDialog::EnteredName() const {
    return TrimStationName(name_->text().toStdString());
}

ImportChoices ImportDialog::choices() const {
    ImportChoices c;
    c.name = EnteredName();
    c.address = address_->text().toStdString();
    c.comment = comment_->text().toStdString();
    return c;
}

void ImportDialog::StepAddress(int delta) {
    const long long value = std::clamp<long long>(
        LeadingInt(address_->text().toStdString()) + delta, kLowestAddress, kHighestAddress);
    address_->setText(QString::number(value));
}

bool ImportDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == address_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepAddress(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ImportDialog::accept() {
    // Blanks alone are no name; around a name they are dropped, as in Add Slave.
    if (EnteredName().empty()) return;
    const ImportChoices c = choices();
    if (Checked<Done> free = CheckImportName(registry_, c.name); !free) {
        ShowError(free.shown());
        name_->setFocus();
        name_->selectAll();
        return;
    }
    if (!AddressInRange(c.address)) {
        ShowError(LoadText("ID_MESBOX_3"));
        address_->setFocus();
        address_->selectAll();
        return;
    }
    // What the registry would still refuse (a table of the same name in another letter case) is
    // told while the operator's entries are there to change.
    NewStation station{c.name,
                       plan_.file.version,
                       plan_.file.power,
                       ImportAddress(c.address),
                       ImportComment(c.comment),
                       {},
                       std::nullopt};
    if (Status valid = registry_.ValidateNewStation(station); !valid) {
        ShowError(valid.error());
        name_->setFocus();
        name_->selectAll();
        return;
    }
    QDialog::accept();
}

}  // namespace velmora
