// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog that uploads one customer function group from the converter (dialog 149): the
// station's groups in a list; the chosen group's parameters go through the transfer dialog.
#pragma once

#include "workflows/GroupListDialog.h"

namespace velmora {

class GroupUploadDialog : public GroupListDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 149;
    static constexpr int kListId = 1026;
    static constexpr int kLabelId = 1148;
    static constexpr int kUploadId = 1;
    static constexpr int kCancelId = 2;

    explicit GroupUploadDialog(StationContext station, QWidget* parent = nullptr);

    QPushButton* actionButton() const { return action_; }
    QPushButton* cancelButton() const { return dismiss_; }

    // Uploads the selected group through the transfer dialog, then closes.
    void accept() override;
};

}  // namespace velmora
