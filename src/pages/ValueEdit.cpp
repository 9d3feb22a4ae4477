// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/ValueEdit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QValidator>

#include <limits>

#include "pages/parameter_list.h"

namespace velmora {

namespace {

// The last line of defence for input that reaches the edit by another way than typing, pasting
// or dropping (an input method, say): nothing but a number's characters.
class NumericCharacters : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input.replace(u',', u'.');  // the decimal comma
        return IsNumericEditText(input.toStdString()) ? Acceptable : Invalid;
    }
};

// The selection (or caret) of an edit as byte positions of its UTF-8 text.
EditSelection SelectionOf(const QLineEdit* edit) {
    const QString text = edit->text();
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int length = edit->hasSelectedText() ? edit->selectedText().size() : 0;
    EditSelection s;
    s.start = static_cast<std::size_t>(text.left(start).toUtf8().size());
    s.length = static_cast<std::size_t>(text.mid(start, length).toUtf8().size());
    return s;
}

// The characters of `input` that typing them at the selection would let in.
QString AcceptedPart(const QLineEdit* edit, EditSelection selection, const QString& input) {
    const std::string text = edit->text().toStdString();
    const EditResult r = InsertFiltered(text, selection, input.toStdString());
    if (r.caret <= selection.start || r.text == text) return {};
    return QString::fromStdString(r.text.substr(selection.start, r.caret - selection.start));
}

Result<EditLimits> SelectedStationFrequencyLimits() {
    const StationContext station = CurrentStationContext();
    if (!StationSelected(station)) return Error{"No slave station is selected."};
    return FrequencyLimits(*station.user, station.table);
}

}  // namespace

ValueEdit::ValueEdit(QWidget* parent)
    : QLineEdit(parent),
      minimum_(std::numeric_limits<double>::lowest()),
      maximum_(std::numeric_limits<double>::max()) {
    setValidator(new NumericCharacters(this));
}

void ValueEdit::SetLimits(double minimum, double maximum, int coefficient) {
    minimum_ = minimum;
    maximum_ = maximum;
    coefficient_ = coefficient;
}

void ValueEdit::SetFrequencyLimitsSource(std::function<Result<EditLimits>()> source) {
    frequencySource_ = std::move(source);
}

void ValueEdit::ClampNow() {
    const std::string text = this->text().toStdString();
    const std::string saved = saved_.toStdString();
    std::string clamped;
    if (!frequencyMode_) {
        clamped = ClampOnFocusLoss(text, saved, minimum_, maximum_, coefficient_);
    } else if (text.empty()) {
        clamped = saved;
    } else {
        Result<EditLimits> limits =
            frequencySource_ ? frequencySource_() : SelectedStationFrequencyLimits();
        if (!limits) return;  // without limits the value is left as typed
        clamped = ClampFrequency(text, saved, limits->minimum, limits->maximum);
    }
    // The whole content is replaced so that the operator sees the value OK will take.
    const QString replacement = QString::fromStdString(clamped);
    if (replacement != this->text()) setText(replacement);
}

void ValueEdit::InsertAsTyped(const QString& input) {
    if (isReadOnly()) return;
    const QString part = AcceptedPart(this, SelectionOf(this), input);
    if (!part.isEmpty()) insert(part);
}

void ValueEdit::PasteFromClipboard() {
    InsertAsTyped(QGuiApplication::clipboard()->text());
}

QMenu* ValueEdit::CreateContextMenu() {
    QMenu* menu = createStandardContextMenu();
    // The standard menu's Paste, known by the text Qt gives it.
    const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction* action : menu->actions()) {
        if (!action->text().startsWith(pasteText)) continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this] { PasteFromClipboard(); });
    }
    return menu;
}

void ValueEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Leaving the edit clamps the value; it is done here once, so that OK takes the
        // clamped text even when the focus cannot move.
        ClampNow();
        skipClamp_ = true;
        if (QWidget* parent = parentWidget()) parent->setFocus(Qt::OtherFocusReason);
        skipClamp_ = false;
        event->accept();
        emit okRequested();
        if (auto* dialog = qobject_cast<QDialog*>(parentWidget())) dialog->accept();
        return;
    }
    const QString typed = event->text();
    const bool shortcut =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (typed.size() == 1 && !shortcut && (typed[0].isPrint() || typed[0] == QChar('\b'))) {
        const char16_t c = typed[0].unicode();
        const char key = c < 0x80 ? DecimalKey(static_cast<char>(c)) : '\0';
        const bool accepted =
            key != '\0' && AcceptKey(text().toStdString(), SelectionOf(this), key);
        if (!accepted) {
            event->accept();
            return;
        }
        if (key != static_cast<char>(c)) {
            // A comma goes in as the decimal point it stands for.
            insert(QString(QChar(key)));
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void ValueEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    saved_ = text();
}

void ValueEdit::focusOutEvent(QFocusEvent* event) {
    // A context menu opening over the edit does not take the value away from the operator.
    if (!skipClamp_ && event->reason() != Qt::PopupFocusReason) ClampNow();
    QLineEdit::focusOutEvent(event);
}

void ValueEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ValueEdit::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (isReadOnly() || !mime || !mime->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    const QString text = this->text();
    const int at = cursorPositionAt(event->position().toPoint());
    EditSelection caret;
    caret.start = static_cast<std::size_t>(text.left(at).toUtf8().size());
    QMimeData filtered;
    filtered.setText(AcceptedPart(this, caret, mime->text()));
    QDropEvent copy(event->position(), event->possibleActions(), &filtered, event->buttons(),
                    event->modifiers(), event->type());
    copy.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}

void ValueEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the X selection: filtered like any other paste.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly()) {
        deselect();
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        InsertAsTyped(clipboard->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

}  // namespace velmora
