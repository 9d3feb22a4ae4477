/*
 * Lists the selected station's customer function groups and uploads the chosen group's parameters
 * from the converter. The constructor reads the group columns of the station's table into the list
 * and keeps Upload enabled only while an item is selected. accept() turns the chosen item back
 * into a group name, runs a CDownload transfer restricted to that group, and then closes the
 * dialog.
 */
#include "workflows/Upcust.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/WindowTexts.h"
#include "app/prompt.h"
#include "app/shared_flags.h"
#include "workflows/CDownload.h"
#include "workflows/customer_groups.h"

namespace velmora {

namespace {

// Captions for dialog 149 cover the label and both buttons; the list has no caption.
constexpr DialogCaptions kCaptions{
    Upcust::kDialogNumber, true, {Upcust::kLabelId, Upcust::kUploadId, Upcust::kCancelId}};

}  // namespace

Upcust::Upcust(StationContext station, QWidget* parent)
    : QDialog(parent),
      station_(std::move(station)),
      label_(new QLabel("Customer Function Group", this)),
      list_(new QListWidget(this)),
      upload_(new QPushButton("Upload parameters", this)),
      cancel_(new QPushButton("Cancel", this)) {
    setModal(true);
    setWindowTitle("Upload parameters of customer function codes");
    SetControlId(label_, kLabelId);
    SetControlId(list_, kListId);
    SetControlId(upload_, kUploadId);
    SetControlId(cancel_, kCancelId);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFixedWidth(130);
    // Upload starts disabled; the selection handler below enables it once an item is picked.
    upload_->setEnabled(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(upload_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(list_);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(body);

    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { upload_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(upload_, &QPushButton::clicked, this, &Upcust::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    Relabel(this, kCaptions.dialog);
    // With an invalid station the list stays empty, so Upload can never be enabled.
    if (!station_.valid()) return;
    Result<std::vector<std::string>> groups = GroupColumns(*station_.user, station_.table);
    // The error is shown, but the dialog still opens with an empty list.
    if (!groups) {
        ShowError(groups.error());
        return;
    }
    for (const std::string& group : *groups) {
        auto* item = new QListWidgetItem(QString::fromStdString(GroupListItem(group)), list_);
        item->setTextAlignment(Qt::AlignCenter);
    }
}

void Upcust::accept() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    QListWidgetItem* chosen = selected.isEmpty() ? nullptr : selected.front();
    // Without a chosen item, a valid station and its factory database, nothing happens and the
    // dialog stays open.
    if (!chosen || !station_.valid() || !station_.factory) return;
    // Turns the item text back into the group name, e.g. "Pump Group" gives "Pump".
    const std::string group = GroupNameOfItem(chosen->text().toStdString());
    TransferRunning = true;
    CDownload transfer(*station_.user, *station_.factory,
                       CDownload::StationTransfer(station_, /*upload=*/true, group), this);
    transfer.exec();
    // The dialog closes whatever the transfer's outcome.
    QDialog::accept();
}

}  // namespace velmora
