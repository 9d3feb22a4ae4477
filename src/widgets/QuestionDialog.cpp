// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/QuestionDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <vector>

#include "program/app_state.h"
#include "program/message_catalogue.h"
#include "program/shared_flags.h"
#include "widgets/MessageDialog.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

constexpr DialogCaptions kCaptions{
    QuestionDialog::kDialogNumber, false, {QuestionDialog::kYesId, QuestionDialog::kNoId}};

constexpr const char* kTitle = kAppTitle;
constexpr int kResourceWidth = 250;
// Left of the text the icon, right of it a margin; the widest box a shared text gets.
constexpr int kTextMargins = 56;
constexpr int kWidestSharedBox = 600;

}  // namespace

QuestionDialog::QuestionDialog(QWidget* mainWindow)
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

void QuestionDialog::Place(int width) {
    PlaceMessageBox(this, text_, mainWindow_, width);
    yes_->setGeometry(width / 2 - 54, 44, 48, 20);
    no_->setGeometry(width / 2 + 6, 44, 48, 20);
}

void QuestionDialog::Prepare(int number) {
    setWindowTitle(kTitle);
    yes_->setText("Yes");
    no_->setText("No");
    Relabel(this, kCaptions.dialog);
    text_->setText(QString::fromStdString(AppState::Get().SharedMessageText()));

    std::optional<MessageEntry> entry = YesNoMessage(number);
    if (!entry) {
        // A text of the caller's making has no width of its own: the box grows to its longest
        // line (a station's name, say), up to a width where it wraps.
        int widest = 0;
        for (const QString& line : text_->text().split('\n'))
            widest = std::max(widest, text_->fontMetrics().horizontalAdvance(line));
        Place(std::clamp(widest + kTextMargins, kResourceWidth, kWidestSharedBox));
        return;
    }
    text_->setText(QString::fromStdString(YesNoMessageText(number)));
    Place(MessageWidth(*entry, LanguageIndex));
}

bool QuestionDialog::Ask(int number) {
    Prepare(number);
    return QDialog::exec() == QDialog::Accepted;
}

int QuestionDialog::Choose(const QString& text, const QStringList& choices, int defaultChoice,
                           int escapeChoice) {
    constexpr int kButtonGap = 6;
    constexpr int kButtonPadding = 16;
    setWindowTitle(kTitle);
    text_->setText(text);
    yes_->hide();
    no_->hide();
    yes_->setDefault(false);

    int chosen = escapeChoice;
    std::vector<QPushButton*> buttons;
    int rowWidth = -kButtonGap;
    for (int i = 0; i < choices.size(); ++i) {
        auto* button = new QPushButton(choices[i], this);
        button->setAutoDefault(false);
        button->setDefault(i == defaultChoice);
        connect(button, &QPushButton::clicked, this, [this, &chosen, i] {
            chosen = i;
            accept();
        });
        buttons.push_back(button);
        rowWidth +=
            std::max(48, button->fontMetrics().horizontalAdvance(choices[i]) + kButtonPadding) +
            kButtonGap;
    }
    // As wide as the text on one line and the row of buttons, within the widest box.
    int widest = rowWidth + 2 * kButtonGap;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, text_->fontMetrics().horizontalAdvance(line) + kTextMargins);
    const int width = std::clamp(widest, kResourceWidth, kWidestSharedBox);
    PlaceMessageBox(this, text_, mainWindow_, width);
    int left = (width - rowWidth) / 2;
    for (QPushButton* button : buttons) {
        const int w =
            std::max(48, button->fontMetrics().horizontalAdvance(button->text()) + kButtonPadding);
        button->setGeometry(left, 44, w, 24);
        left += w + kButtonGap;
    }
    if (defaultChoice >= 0 && defaultChoice < static_cast<int>(buttons.size()))
        buttons[static_cast<std::size_t>(defaultChoice)]->setFocus();

    QDialog::exec();

    for (QPushButton* button : buttons)
        delete button;
    yes_->show();
    no_->show();
    yes_->setDefault(true);
    return chosen;
}

int QuestionDialog::exec() {
    Prepare(MessageNumber);
    return QDialog::exec();
}

}  // namespace velmora
