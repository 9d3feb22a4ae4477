// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog that deletes a customer function group (dialog 134).
#pragma once

#include "workflows/GroupListDialog.h"

namespace velmora {

class DeleteGroupDialog : public GroupListDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 134;
    static constexpr int kListId = 1026;
    static constexpr int kLabelId = 1116;
    static constexpr int kDeleteId = 1;
    static constexpr int kCloseId = 2;

    explicit DeleteGroupDialog(StationContext station, QWidget* parent = nullptr);

    QPushButton* deleteButton() const { return action_; }
    QPushButton* closeButton() const { return dismiss_; }

    // Deletes the selected group, without asking.
    void accept() override;
};

}  // namespace velmora
