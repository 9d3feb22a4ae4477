// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/WindowTexts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "program/language.h"

namespace velmora {

namespace {

void SetCaption(QWidget* widget, const std::string& caption) {
    if (caption.empty()) return;
    QString text = QString::fromStdString(caption);
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(text);
}

// Child widgets in creation order, without the windows of their own.
template <class Visit>
bool WalkControls(QWidget* parent, const Visit& visit) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow()) continue;
        if (visit(widget) || WalkControls(widget, visit)) return true;
    }
    return false;
}

// The title bar's icon and its minimise, maximise and close buttons, with their margins.
constexpr int kTitleBarFurniture = 130;
// The frame and margins a group box keeps around its title.
constexpr int kGroupTitleMargin = 24;

int WidestAdvance(const QFontMetrics& metrics, const std::vector<std::string>& texts) {
    int widest = 0;
    for (const std::string& t : texts)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(t)));
    return widest;
}

// The width a control needs for the longest of these captions, with the room its kind of
// control keeps around the text; 0 for a control whose width the text does not decide.
int NeededWidth(const QWidget* widget, const std::vector<std::string>& captions) {
    if (captions.empty()) return 0;
    const QFontMetrics metrics = widget->fontMetrics();
    const int widest = WidestAdvance(metrics, captions);
    // Check boxes and radio buttons are left to their own text: they answer a click on the text
    // only, so a width of their own would leave a dead strip beside it.
    if (auto* button = qobject_cast<const QPushButton*>(widget))
        return button->sizeHint().width() - metrics.horizontalAdvance(button->text()) + widest;
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->wordWrap()) return 0;  // a wrapped text takes the width it is given
        // The label's own room around its text (frame, margins, indent), as it measures it.
        return label->sizeHint().width() - metrics.horizontalAdvance(label->text()) + widest;
    }
    if (qobject_cast<const QGroupBox*>(widget)) return widest + kGroupTitleMargin;
    return 0;
}

void FitCaption(QWidget* widget, const std::vector<std::string>& captions) {
    // A minimum width of its own would stand in for what a group box's layout needs for its
    // contents and squeeze them; laid out, the box is as wide as its title already.
    if (qobject_cast<const QGroupBox*>(widget) && widget->layout()) return;
    const int needed = NeededWidth(widget, captions);
    if (needed > widget->minimumWidth()) widget->setMinimumWidth(needed);
}

}  // namespace

void SetControlId(QWidget* widget, int controlId) {
    widget->setProperty(kControlIdProperty, controlId);
}

QLabel* ControlLabel(const char* text, int controlId, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    SetControlId(label, controlId);
    return label;
}

int ControlId(const QWidget* widget) {
    QVariant id = widget->property(kControlIdProperty);
    bool ok = false;
    int value = id.toInt(&ok);
    return id.isValid() && ok ? value : -1;
}

QWidget* FindControl(QWidget* window, int controlId) {
    QWidget* found = nullptr;
    WalkControls(window, [&](QWidget* widget) {
        if (ControlId(widget) != controlId) return false;
        found = widget;
        return true;
    });
    return found;
}

void Relabel(QWidget* window, int dialog) {
    if (!window) return;
    std::string title = LoadDialogTitle(dialog);
    if (!title.empty()) window->setWindowTitle(QString::fromStdString(title));
    // Only a dialog has a title bar of its own: a page is created without a parent too, but
    // takes its place in a window that lays it out.
    const bool laidOut = qobject_cast<QDialog*>(window) && window->layout();
    WalkControls(window, [dialog, laidOut](QWidget* widget) {
        int id = ControlId(widget);
        if (id < 0) return false;
        SetCaption(widget, LoadControlCaption(dialog, id));
        if (laidOut) FitCaption(widget, ControlCaptionInEveryLanguage(dialog, id));
        return false;
    });
    if (!laidOut) return;
    for (const std::string& t : DialogTitleInEveryLanguage(dialog))
        FitTitle(window, QString::fromStdString(t));
}

int CaptionWidthInEveryLanguage(const QWidget* control, int dialog) {
    const int id = ControlId(control);
    if (id < 0) return 0;
    return NeededWidth(control, ControlCaptionInEveryLanguage(dialog, id));
}

int TitleBarWidth(const QWidget* window, const QString& title) {
    QFont bold = window->font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarFurniture;
}

void FitTitle(QWidget* window, const QString& title) {
    const int needed = TitleBarWidth(window, title);
    if (needed > window->minimumWidth()) window->setMinimumWidth(needed);
}

QString WindowText(const char* key) {
    return QString::fromStdString(LoadText(key));
}

}  // namespace velmora
