// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/MessageDialog.h"
#include "program/app_state.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "program/shared_flags.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

constexpr DialogCaptions kCaptions{MessageDialog::kDialogNumber, false, {MessageDialog::kOkId}};

constexpr const char* kTitle = kAppTitle;
// The box as it is built, before a message sizes it.
constexpr int kResourceWidth = 250;
// The text the box shows when a message number has no catalogue entry.
constexpr char kResourceText[] = "Message";

// Screen rectangle of the main window the boxes centre over; the primary screen's when there
// is no main window.
BoxRect MainWindowRect(const QWidget* mainWindow) {
    QRect r;
    if (!mainWindow) {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen, a fixed 1024 x 768 area stands in.
        r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    } else if (mainWindow->isWindow()) {
        // A top-level window is measured with its frame; a child widget by its client area in
        // screen coordinates.
        r = mainWindow->frameGeometry();
    } else {
        r = QRect(mainWindow->mapToGlobal(QPoint(0, 0)), mainWindow->size());
    }
    return {r.left(), r.top(), r.width(), r.height()};
}

}  // namespace

void PlaceMessageBox(QDialog* box, QLabel* text, const QWidget* mainWindow, int width) {
    // MessageBoxPlacement works out the box rectangle from the main window's rectangle and this
    // width.
    BoxRect r = MessageBoxPlacement(MainWindowRect(mainWindow), width);
    box->setFixedSize(r.width, r.height);
    box->setGeometry(r.left, r.top, r.width, r.height);
    // The text starts right of the 32-pixel icon at x 10 and keeps 52 pixels of the width for its
    // left offset and right margin; std::max stops a negative width for a narrow box.
    text->setGeometry(46, 6, std::max(0, width - 52), 36);
}

MessageDialog::MessageDialog(QWidget* mainWindow)
    : QDialog(mainWindow),
      mainWindow_(mainWindow),
      icon_(new QLabel(this)),
      text_(new QLabel(kResourceText, this)),
      ok_(new QPushButton("OK", this)) {
    setWindowTitle(kTitle);
    setModal(true);
    icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon_->setGeometry(10, 6, 32, 32);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->setTextFormat(Qt::PlainText);
    SetControlId(text_, kTextId);
    SetControlId(ok_, kOkId);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    Place(kResourceWidth);
}

void MessageDialog::Place(int width) {
    PlaceMessageBox(this, text_, mainWindow_, width);
    // The 48-pixel OK button is placed from the width: width 250 puts it at x 106.
    ok_->setGeometry((width - 37) / 2, 44, 48, 20);
}

void MessageDialog::Prepare(int number) {
    // A box is reused for every message of its owner: start from its own layout each time.
    setWindowTitle(kTitle);
    ok_->setText("OK");
    text_->setText(kResourceText);
    // Relabel puts the language's captions on the controls by their ids before the message text
    // below replaces the label's.
    Relabel(this, kCaptions.dialog);

    std::optional<MessageEntry> entry = OkMessage(number);
    if (!entry) {
        Place(kResourceWidth);
        return;
    }
    text_->setText(QString::fromStdString(OkMessageText(number)));
    // The catalogue entry gives the box width for the language in use.
    Place(MessageWidth(*entry, LanguageIndex));
}

void MessageDialog::Run(int number) {
    Prepare(number);
    QDialog::exec();
}

int MessageDialog::exec() {
    // The number comes from the shared MessageNumber, set by the caller before exec().
    Prepare(MessageNumber);
    return QDialog::exec();
}

}  // namespace velmora
