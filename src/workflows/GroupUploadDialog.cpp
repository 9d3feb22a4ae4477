#include "workflows/Upcust.h"

#include "app/WindowTexts.h"

namespace velmora {

namespace {

constexpr DialogCaptions kCaptions{
    Upcust::kDialogNumber, true, {Upcust::kLabelId, Upcust::kUploadId, Upcust::kCancelId}};

}  // namespace

Upcust::Upcust(StationContext station, QWidget* parent)
    : CGroupListDlg(std::move(station),
                    {"Upload parameters of customer function codes", "Upload parameters", "Cancel",
                     kListId, kLabelId, kUploadId, kCancelId, QAbstractItemView::SingleSelection},
                    parent) {
    Relabel(this, kCaptions.dialog);
    LoadGroups();
}

void Upcust::accept() {
    TransferChosenGroup(/*upload=*/true);
}

}  // namespace velmora
