// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own OK box for numbered operator messages (dialog 152).
#pragma once

#include <QDialog>

#include "program/message_catalogue.h"

class QLabel;
class QPushButton;

namespace velmora {

// Sizes a message box `width` wide and 100 high, centred over the main window (the primary
// screen when there is none), with its text area beside the icon; the caller places its
// buttons below.
void PlaceMessageBox(QDialog* box, QLabel* text, const QWidget* mainWindow, int width);

class MessageDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 152;
    static constexpr int kTextId = 1103;
    static constexpr int kOkId = 1;

    // mainWindow: the window the box centres over and stays in front of (may be nullptr).
    explicit MessageDialog(QWidget* mainWindow);

    // Sets the box up for message `number`: captions, text, width for the language in use, and
    // its place over the main window. Numbers without an entry keep the box's own layout and
    // text.
    void Prepare(int number);
    // Shows message `number` modally; returns when the operator closed the box.
    void Run(int number);
    // Shows the message whose number the caller put into MessageNumber.
    int exec() override;

    QLabel* textLabel() const { return text_; }
    QPushButton* okButton() const { return ok_; }

  private:
    void Place(int width);

    QWidget* mainWindow_;
    QLabel* icon_;
    QLabel* text_;
    QPushButton* ok_;
};

}  // namespace velmora
