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
class QWidget;

namespace velmora {

inline constexpr char kControlIdProperty[] = "controlId";

struct DialogCaptions {
    int dialog;
    bool title;  // the window takes its title from "IDD<dialog>_Title"
    std::initializer_list<int> controls;
};

void SetControlId(QWidget* widget, int controlId);
// The control id of a widget, or -1 when it has none.
int ControlId(const QWidget* widget);
// The first descendant of window (in creation order) with that control id, or nullptr.
QWidget* FindControl(QWidget* window, int controlId);

void Relabel(QWidget* window, int dialog);

// The language text of a key (LoadText) for a widget.
QString WindowText(const char* key);

}  // namespace velmora
