#include "workflows/CDelCustGrpDlg.h"

#include "app/WindowTexts.h"
#include "app/prompt.h"
#include "workflows/customer_groups.h"

namespace velmora {

namespace {

constexpr DialogCaptions kCaptions{
    CDelCustGrpDlg::kDialogNumber,
    true,
    {CDelCustGrpDlg::kLabelId, CDelCustGrpDlg::kDeleteId, CDelCustGrpDlg::kCloseId}};

}  // namespace

CDelCustGrpDlg::CDelCustGrpDlg(StationContext station, QWidget* parent)
    : CGroupListDlg(std::move(station),
                    {"Delete Customer Function Group", "Delete", "Close", kListId, kLabelId,
                     kDeleteId, kCloseId, QAbstractItemView::SingleSelection},
                    parent) {
    Relabel(this, kCaptions.dialog);
    LoadGroups();
}

void CDelCustGrpDlg::accept() {
    const std::optional<std::string> name = ChosenGroup();
    if (!name || !station_.valid()) return;
    if (Status s = DeleteGroup(*station_.user, station_.table, *name); !s) {
        ShowError(s.error());
        return;
    }
    QDialog::accept();
}

}  // namespace velmora
