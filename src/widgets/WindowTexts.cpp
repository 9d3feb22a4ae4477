#include "widgets/WindowTexts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QVariant>
#include <QWidget>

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

}  // namespace

void SetControlId(QWidget* widget, int controlId) {
    widget->setProperty(kControlIdProperty, controlId);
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
    WalkControls(window, [dialog](QWidget* widget) {
        int id = ControlId(widget);
        if (id >= 0) SetCaption(widget, LoadControlCaption(dialog, id));
        return false;
    });
}

QString WindowText(const char* key) {
    return QString::fromStdString(LoadText(key));
}

}  // namespace velmora
