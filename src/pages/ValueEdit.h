// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric parameter edit: lets only a number be typed, pasted or dropped in, and when it
// loses the focus clamps the number into its limits and writes it with the parameter's
// decimals. Enter leaves the edit (so the value is clamped first) and invokes the parent's OK.
// In frequency mode (the status page's set-point box) the limits are the station's lower and
// upper frequency limits b1.07 and b1.06, read when the focus leaves.
#pragma once

#include <QLineEdit>

#include <functional>

#include "base/result.h"
#include "pages/value_edit_rules.h"

class QMenu;

namespace velmora {

class ValueEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit ValueEdit(QWidget* parent = nullptr);

    void SetFrequencyMode(bool on) { frequencyMode_ = on; }
    bool frequencyMode() const { return frequencyMode_; }

    // Normal mode: the limits and coefficient of the parameter (set by the edit dialog).
    void SetLimits(double minimum, double maximum, int coefficient);
    // Frequency mode: where b1.07 and b1.06 come from; by default the selected station's table.
    void SetFrequencyLimitsSource(std::function<Result<EditLimits>()> source);

    // The text the edit had when it last gained the focus.
    const QString& savedText() const { return saved_; }

    // Clamps and reformats the text now, as leaving the edit does.
    void ClampNow();
    // Inserts text over the selection as if it had been typed (what paste and drop do).
    void InsertAsTyped(const QString& text);
    // The edit's context menu, whose Paste filters like typing.
    QMenu* CreateContextMenu();

  signals:
    // Enter was pressed: the value has been clamped and the parent's OK invoked.
    void okRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void PasteFromClipboard();

    bool frequencyMode_ = false;
    bool skipClamp_ = false;  // the Enter key has clamped already
    double minimum_;
    double maximum_;
    int coefficient_ = 1;
    std::function<Result<EditLimits>()> frequencySource_;
    QString saved_;
};

}  // namespace velmora
