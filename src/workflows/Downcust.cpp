/*
 * Builds a modal dialog that lists the station's customer function groups and downloads one of
 * them to the converter. The constructor creates and tags the label, list and buttons, lays them
 * out, applies the language captions and fills the list. The download button is enabled only while
 * some row is selected. accept() takes the first selected row, raises the shared transfer flag and
 * runs the transfer dialog modally for that group, then closes.
 */
#include "workflows/Downcust.h"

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

constexpr DialogCaptions kCaptions{
    Downcust::kDialogNumber,
    true,
    {Downcust::kLabelId, Downcust::kDownloadId, Downcust::kCancelId}};

}  // namespace

Downcust::Downcust(StationContext station, QWidget* parent)
    : QDialog(parent),
      station_(std::move(station)),
      label_(new QLabel("Customer Function Group", this)),
      list_(new QListWidget(this)),
      download_(new QPushButton("Download parameters", this)),
      cancel_(new QPushButton("Cancel", this)) {
    setModal(true);
    setWindowTitle("Download parameters of customer function codes");
    SetControlId(label_, kLabelId);
    SetControlId(list_, kListId);
    SetControlId(download_, kDownloadId);
    SetControlId(cancel_, kCancelId);
    // Several items may be selected; the first one is downloaded.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setFixedWidth(130);
    download_->setEnabled(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(download_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(list_);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(body);

    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { download_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(download_, &QPushButton::clicked, this, &Downcust::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    Relabel(this, kCaptions.dialog);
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

void Downcust::accept() {
    // The first selected item in list order, as the list reports its selection.
    QListWidgetItem* chosen = nullptr;
    for (int row = 0; row < list_->count() && !chosen; ++row)
        if (list_->item(row)->isSelected()) chosen = list_->item(row);
    // Returns without closing when nothing is selected, or when the station lacks its databases or
    // its factory; the factory is needed to build the transfer.
    if (!chosen || !station_.valid() || !station_.factory) return;
    const std::string group = GroupNameOfItem(chosen->text().toStdString());
    // Set before the transfer dialog starts, so the flag is already raised while the transfer
    // runs.
    TransferRunning = true;
    CDownload transfer(*station_.user, *station_.factory,
                       CDownload::StationTransfer(station_, /*upload=*/false, group), this);
    // exec blocks until the transfer dialog closes. Its result is not read, so this dialog closes
    // as accepted either way.
    transfer.exec();
    QDialog::accept();
}

}  // namespace velmora
