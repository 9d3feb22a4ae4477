#include "app/CCmesbox1.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "app/CCmesbox.h"
#include "app/WindowTexts.h"
#include "app/app_state.h"
#include "app/message_catalogue.h"
#include "app/shared_flags.h"

namespace velmora {

namespace {

constexpr DialogCaptions kCaptions{
    CCmesbox1::kDialogNumber, false, {CCmesbox1::kYesId, CCmesbox1::kNoId}};

constexpr const char* kTitle = kAppTitle;
constexpr int kResourceWidth = 250;

}  // namespace

CCmesbox1::CCmesbox1(QWidget* mainWindow)
    : QDialog(mainWindow),
      mainWindow_(mainWindow),
      icon_(new QLabel(this)),
      text_(new QLabel(this)),
      yes_(new QPushButton("Yes", this)),
      no_(new QPushButton("No", this)) {
    setWindowTitle(kTitle);
    setModal(true);
    icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    icon_->setGeometry(10, 6, 32, 32);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->setTextFormat(Qt::PlainText);
    SetControlId(text_, kTextId);
    SetControlId(yes_, kYesId);
    SetControlId(no_, kNoId);
    yes_->setDefault(true);
    connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
    connect(no_, &QPushButton::clicked, this, &QDialog::reject);
    Place(kResourceWidth);
}

void CCmesbox1::Place(int width) {
    PlaceMessageBox(this, text_, mainWindow_, width);
    yes_->setGeometry(width / 2 - 54, 44, 48, 20);
    no_->setGeometry(width / 2 + 6, 44, 48, 20);
}

void CCmesbox1::Prepare(int number) {
    setWindowTitle(kTitle);
    yes_->setText("Yes");
    no_->setText("No");
    Relabel(this, kCaptions.dialog);
    text_->setText(QString::fromStdString(AppState::Get().SharedMessageText()));

    std::optional<MessageEntry> entry = YesNoMessage(number);
    if (!entry) {
        Place(kResourceWidth);
        return;
    }
    text_->setText(QString::fromStdString(YesNoMessageText(number)));
    Place(MessageWidth(*entry, LanguageIndex));
}

bool CCmesbox1::Ask(int number) {
    Prepare(number);
    return QDialog::exec() == QDialog::Accepted;
}

int CCmesbox1::exec() {
    Prepare(MessageNumber);
    return QDialog::exec();
}

}  // namespace velmora
