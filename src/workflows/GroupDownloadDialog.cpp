#include "workflows/Downcust.h"

#include "app/WindowTexts.h"

namespace velmora {

namespace {

constexpr DialogCaptions kCaptions{
    Downcust::kDialogNumber,
    true,
    {Downcust::kLabelId, Downcust::kDownloadId, Downcust::kCancelId}};

}  // namespace

// Several items may be selected; the first one is downloaded.
Downcust::Downcust(StationContext station, QWidget* parent)
    : CGroupListDlg(
          std::move(station),
          {"Download parameters of customer function codes", "Download parameters", "Cancel",
           kListId, kLabelId, kDownloadId, kCancelId, QAbstractItemView::ExtendedSelection},
          parent) {
    Relabel(this, kCaptions.dialog);
    LoadGroups();
}

void Downcust::accept() {
    TransferChosenGroup(/*upload=*/false);
}

}  // namespace velmora
