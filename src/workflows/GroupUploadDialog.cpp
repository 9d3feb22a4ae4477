// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/GroupUploadDialog.h"

#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// Keys for dialog 149. The label uses id 1148 here, so its key is "IDD149_1148".
constexpr DialogCaptions kCaptions{
    GroupUploadDialog::kDialogNumber,
    true,
    {GroupUploadDialog::kLabelId, GroupUploadDialog::kUploadId, GroupUploadDialog::kCancelId}};

}  // namespace

GroupUploadDialog::GroupUploadDialog(StationContext station, QWidget* parent)
    : GroupListDialog(
          std::move(station),
          {"Upload parameters of customer function codes", "Upload parameters", "Cancel", kListId,
           kLabelId, kUploadId, kCancelId, QAbstractItemView::SingleSelection},
          parent) {
    Relabel(this, kCaptions.dialog);
    LoadGroups();
}

void GroupUploadDialog::accept() {
    // Upload direction. With single selection, ChosenGroup returns the one selected row, and
    // nothing happens without a selection.
    TransferChosenGroup(/*upload=*/true);
}

}  // namespace velmora
