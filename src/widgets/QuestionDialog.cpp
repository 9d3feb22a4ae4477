// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/QuestionDialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>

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
    // The two buttons sit 6 pixels either side of the centre: width 250 puts "Yes" at 71 and "No"
    // at 131.
    yes_->setGeometry(width / 2 - 54, 44, 48, 20);
    no_->setGeometry(width / 2 + 6, 44, 48, 20);
}

void QuestionDialog::Prepare(int number) {
    setWindowTitle(kTitle);
    yes_->setText("Yes");
    no_->setText("No");
    Relabel(this, kCaptions.dialog);
    // The shared text is shown first; a catalogue question replaces it below.
    text_->setText(QString::fromStdString(AppState::Get().SharedMessageText()));

    std::optional<MessageEntry> entry = YesNoMessage(number);
    if (!entry) {
        // A text of the caller's making has no width of its own: the box grows to its longest
        // line (a station's name, say), up to a width where it wraps.
        int widest = 0;
        // Each line is measured in the label's font; a longest line of 300 pixels gives 356, one
        // of 100 is raised to 250 and one of 700 is held at 600 and wraps.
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
    // Closing the box rejects it, so only "Yes" returns true.
    return QDialog::exec() == QDialog::Accepted;
}

int QuestionDialog::Choose(QWidget* parent, const QString& text, const QStringList& answers,
                           const std::function<bool()>& withdrawn) {
    QMessageBox box(QMessageBox::Warning, kTitle, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton*> buttons;
    // Only the last answer gets the reject role, which makes it what Escape and the close box
    // pick; the others take the action role.
    for (qsizetype k = 0; k < answers.size(); ++k)
        buttons.append(box.addButton(answers[k], k + 1 == answers.size()
                                                     ? QMessageBox::RejectRole
                                                     : QMessageBox::ActionRole));
    // With no answers the box is never shown and -1 is returned.
    if (buttons.isEmpty()) return -1;
    box.setDefaultButton(buttons.last());
    box.setEscapeButton(buttons.last());
    // The watch timer and its captured references live on this stack frame, which stays alive
    // while exec() blocks.
    QTimer watch;
    if (withdrawn) {
        QObject::connect(&watch, &QTimer::timeout, &box, [&] {
            // Rejecting from the timer leaves no button clicked, so the result below falls to the
            // last answer.
            if (withdrawn()) box.reject();
        });
        watch.start(100);
    }
    box.exec();
    const qsizetype chosen = buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    // A box closed without a click returns the last index: with three answers, 2.
    return static_cast<int>(chosen < 0 ? buttons.size() - 1 : chosen);
}

int QuestionDialog::exec() {
    // As in MessageDialog, the shared MessageNumber chooses the question.
    Prepare(MessageNumber);
    return QDialog::exec();
}

}  // namespace velmora
