// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/GroupListDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/prompt.h"
#include "program/shared_flags.h"
#include "widgets/WindowTexts.h"
#include "workflows/TransferDialog.h"
#include "workflows/customer_groups.h"

namespace velmora {

// Widgets are created in the order label, list, action, dismiss; Relabel and FindControl walk
// descendants in this creation order.
GroupListDialog::GroupListDialog(StationContext station, const Controls& controls, QWidget* parent)
    : QDialog(parent),
      station_(std::move(station)),
      label_(new QLabel("Customer Function Group", this)),
      list_(new QListWidget(this)),
      action_(new QPushButton(controls.action, this)),
      dismiss_(new QPushButton(controls.dismiss, this)) {
    setModal(true);
    setWindowTitle(controls.title);
    SetControlId(label_, controls.labelId);
    SetControlId(list_, controls.listId);
    SetControlId(action_, controls.actionId);
    SetControlId(dismiss_, controls.dismissId);
    list_->setSelectionMode(controls.selection);
    // The list keeps 130 pixels in every language, so wider captions widen the button column
    // rather than the list.
    list_->setFixedWidth(130);
    action_->setEnabled(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(action_);
    buttons->addWidget(dismiss_);
    buttons->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(list_);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(body);

    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { action_->setEnabled(!list_->selectedItems().isEmpty()); });
    // The connection names QDialog::accept, but the call dispatches virtually, so the subclass's
    // accept override is what runs.
    connect(action_, &QPushButton::clicked, this, &QDialog::accept);
    connect(dismiss_, &QPushButton::clicked, this, &QDialog::reject);
}

void GroupListDialog::LoadGroups() {
    // An invalid station leaves the list empty and shows no message.
    if (!station_.valid()) return;
    Result<std::vector<std::string>> groups = GroupColumns(*station_.user, station_.table);
    if (!groups) {
        ShowError(groups.error());
        return;
    }
    for (const std::string& group : *groups) {
        auto* item = new QListWidgetItem(QString::fromStdString(GroupListItem(group)), list_);
        item->setTextAlignment(Qt::AlignCenter);
    }
}

// For example, with extended selection, picking row 3 and then row 1 gives row 1's group.
// GroupNameOfItem maps the item text back to the name.
std::optional<std::string> GroupListDialog::ChosenGroup() const {
    // In list order, whatever order the items were selected in.
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected())
            return GroupNameOfItem(list_->item(row)->text().toStdString());
    return std::nullopt;
}

void GroupListDialog::TransferChosenGroup(bool upload) {
    const std::optional<std::string> group = ChosenGroup();
    // An empty group name would make this a transfer of the whole parameter file.
    if (!group || group->empty() || !station_.valid() || !station_.factory) return;
    // Raised before the modal transfer starts, so the flag is set while the transfer runs.
    TransferRunning = true;
    TransferDialog transfer(*station_.user, *station_.factory,
                            TransferDialog::StationTransfer(station_, upload, *group), this);
    transfer.exec();
    // QDialog::accept is called, not accept(): the subclasses' accept calls this method, so a
    // virtual call would recurse. The transfer's own result is not read.
    QDialog::accept();
}

}  // namespace velmora
