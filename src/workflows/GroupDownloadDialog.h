// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog that downloads one customer function group to the converter (dialog 147): the
// station's groups in a list; the chosen group's parameters go through the transfer dialog.
#pragma once

#include "workflows/GroupListDialog.h"

namespace velmora {

class GroupDownloadDialog : public GroupListDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 147;
    static constexpr int kListId = 1027;
    static constexpr int kLabelId = 1117;
    static constexpr int kDownloadId = 1;
    static constexpr int kCancelId = 2;

    explicit GroupDownloadDialog(StationContext station, QWidget* parent = nullptr);

    QPushButton* actionButton() const { return action_; }
    QPushButton* cancelButton() const { return dismiss_; }

    // Downloads the first selected group through the transfer dialog, then closes.
    void accept() override;
};

}  // namespace velmora
