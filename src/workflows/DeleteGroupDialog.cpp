// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/DeleteGroupDialog.h"

#include "program/prompt.h"
#include "widgets/WindowTexts.h"
#include "workflows/customer_groups.h"

namespace velmora {

namespace {

// Keys for the title, the label and both buttons of dialog 134; the list has no caption.
constexpr DialogCaptions kCaptions{
    DeleteGroupDialog::kDialogNumber,
    true,
    {DeleteGroupDialog::kLabelId, DeleteGroupDialog::kDeleteId, DeleteGroupDialog::kCloseId}};

}  // namespace

DeleteGroupDialog::DeleteGroupDialog(StationContext station, QWidget* parent)
    : GroupListDialog(std::move(station),
                      {"Delete Customer Function Group", "Delete", "Close", kListId, kLabelId,
                       kDeleteId, kCloseId, QAbstractItemView::SingleSelection},
                      parent) {
    Relabel(this, kCaptions.dialog);
    LoadGroups();
}

void DeleteGroupDialog::accept() {
    const std::optional<std::string> name = ChosenGroup();
    if (!name || !station_.valid()) return;
    if (Status s = DeleteGroup(*station_.user, station_.table, *name); !s) {
        ShowError(s.error());
        return;
    }
    // QDialog::accept is called rather than accept(), which would run this override again. It is
    // reached only after a successful deletion, so a failure leaves the dialog open.
    QDialog::accept();
}

}  // namespace velmora
