// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/StationNameEdit.h"

#include <QKeyEvent>

#include "data/identifier.h"

namespace velmora {

namespace {

bool Refused(QChar c) {
    return IsRefusedNameCharacter(c.unicode());
}

}  // namespace

StationNameEdit::StationNameEdit(QWidget* parent) : QLineEdit(parent) {
    // Paste, drop, undo and setText all end in a text change; clean the text there.
    connect(this, &QLineEdit::textChanged, this, &StationNameEdit::DropRefusedCharacters);
}

QString StationNameEdit::Filtered(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!Refused(c)) out.append(c);
    return out;
}

void StationNameEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Editing keys (backspace, enter) carry control characters and must pass.
    if (!typed.isEmpty() && typed.at(0).unicode() >= 0x20 && Filtered(typed).isEmpty()) {
        event->accept();  // the keystroke is swallowed, the text stays as it was
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void StationNameEdit::DropRefusedCharacters(const QString& text) {
    const QString clean = Filtered(text);
    if (clean == text) return;
    // Keep the cursor after the same characters it followed.
    const int cursor = cursorPosition();
    const int removedBefore =
        static_cast<int>(text.left(cursor).size() - Filtered(text.left(cursor)).size());
    setText(clean);  // emits textChanged again, with nothing left to drop
    setCursorPosition(cursor - removedBefore);
}

}  // namespace velmora
