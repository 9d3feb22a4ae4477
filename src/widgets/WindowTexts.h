// SPDX-License-Identifier: GPL-3.0-or-later
// Captions of windows from the language files.
//
// Control ids: every widget that has a control id carries it as the dynamic property
// "controlId" (an int); SetControlId sets it. Relabel(window, dialog) sets the window title from
// "IDD<dialog>_Title" and then walks the window's descendants in creation order: each one that
// carries a control id gets its caption from "IDD<dialog>_<id>" (the text of a QLabel or of a
// QAbstractButton such as a push button, check box or radio button; the title of a QGroupBox;
// other widgets have no caption and are left alone). A missing key or an empty value keeps the
// caption the window was built with; "\n" is not turned into a line break here. Widgets that
// are windows of their own (dialogs opened from this one) are not entered.
//
// A dialog laid out by a layout keeps one size whatever the language: Relabel makes it wide
// enough for the longest of its titles in every language file beside the one in use, and each
// captioned button and one-line label wide enough for its longest caption (a group box laid out
// by its own layout fits its title in the language in use; a window placed by hand, such as the
// message boxes, keeps its own geometry; a page is laid out by the window it is placed in).
//
// Declaring the keys: a window that calls Relabel declares in its source file which controls
// take their caption from the language files, and passes the declared number to Relabel:
//
//     constexpr DialogCaptions kCaptions{135, true, {1112, 1113, 1114, 1163, 1166, 1164, 1165,
//                                                    1, 2}};
//     ...
//     Relabel(this, kCaptions.dialog);
//
// The key-coverage test reads these declarations from the sources and checks that every
// language file holds "IDD<dialog>_Title" (when the second member is true) and
// "IDD<dialog>_<id>" for each listed id; it also checks that each Relabel call names a dialog
// number that the same file declares.
#pragma once

#include <initializer_list>

class QString;
class QLabel;
class QWidget;

namespace velmora {

inline constexpr char kControlIdProperty[] = "controlId";

struct DialogCaptions {
    int dialog;
    bool title;  // the window takes its title from "IDD<dialog>_Title"
    std::initializer_list<int> controls;
};

void SetControlId(QWidget* widget, int controlId);
// A label that carries a control id, so that Relabel gives it its caption in every language.
QLabel* ControlLabel(const char* text, int controlId, QWidget* parent);
// The control id of a widget, or -1 when it has none.
int ControlId(const QWidget* widget);
// The first descendant of window (in creation order) with that control id, or nullptr.
QWidget* FindControl(QWidget* window, int controlId);

void Relabel(QWidget* window, int dialog);

// The width a control with a control id needs for its longest caption of dialog `dialog` in any
// language (for windows placed by hand); 0 when it has none.
int CaptionWidthInEveryLanguage(const QWidget* control, int dialog);

// The width a window needs to show a title whole in its title bar: the text in the bold font of
// title bars and room for the window's icon and buttons beside it.
int TitleBarWidth(const QWidget* window, const QString& title);
// Makes the window at least that wide for the title.
void FitTitle(QWidget* window, const QString& title);

// The language text of a key (LoadText) for a widget.
QString WindowText(const char* key);

}  // namespace velmora
