// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own Yes/No box for numbered questions (dialog 153).
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;

namespace velmora {

class QuestionDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 153;
    static constexpr int kTextId = 1104;
    static constexpr int kYesId = 1;
    static constexpr int kNoId = 2;

    // mainWindow: the window the box centres over and stays in front of (may be nullptr).
    explicit QuestionDialog(QWidget* mainWindow);

    // Sets the box up for question `number`: 38 to 40 take their text and width from the
    // catalogue; any other number shows the shared message text in the box's own layout,
    // widened for its longest line.
    void Prepare(int number);
    // Asks question `number` modally; true only when the operator chose "Yes".
    bool Ask(int number);
    // Asks the question whose number the caller put into MessageNumber: Accepted for "Yes",
    // Rejected for "No" or closing the box.
    int exec() override;

    // A warning question of the caller's text with answers of its own (already in the language
    // in use), one button each in the order given. The last answer is the cautious one: the
    // default button, and what Escape or the close box choose. Returns the index of the answer.
    // A question that no longer stands (`withdrawn` turns true; looked at every tenth of a
    // second) closes by itself with the cautious answer.
    static int Choose(QWidget* parent, const QString& text, const QStringList& answers,
                      const std::function<bool()>& withdrawn = {});

    QLabel* textLabel() const { return text_; }
    QPushButton* yesButton() const { return yes_; }
    QPushButton* noButton() const { return no_; }

  private:
    void Place(int width);

    QWidget* mainWindow_;
    QLabel* icon_;
    QLabel* text_;
    QPushButton* yes_;
    QPushButton* no_;
};

}  // namespace velmora
