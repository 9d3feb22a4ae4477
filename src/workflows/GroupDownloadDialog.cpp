// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/GroupDownloadDialog.h"

#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// Keys for the title, the label and both buttons of dialog 147; the list takes no caption.
constexpr DialogCaptions kCaptions{GroupDownloadDialog::kDialogNumber,
                                   true,
                                   {GroupDownloadDialog::kLabelId, GroupDownloadDialog::kDownloadId,
                                    GroupDownloadDialog::kCancelId}};

}  // namespace

// Several items may be selected; the first one is downloaded.
GroupDownloadDialog::GroupDownloadDialog(StationContext station, QWidget* parent)
    : GroupListDialog(
          std::move(station),
          {"Download parameters of customer function codes", "Download parameters", "Cancel",
           kListId, kLabelId, kDownloadId, kCancelId, QAbstractItemView::ExtendedSelection},
          parent) {
    // Relabel runs before LoadGroups, so the dialog is captioned even when reading the groups
    // fails.
    Relabel(this, kCaptions.dialog);
    LoadGroups();
}

void GroupDownloadDialog::accept() {
    // Goes through the base class, which returns with the dialog still open when no selected group
    // has a non-empty name.
    TransferChosenGroup(/*upload=*/false);
}

}  // namespace velmora
