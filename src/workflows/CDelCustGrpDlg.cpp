/*
 * Builds a modal dialog that lists the station's customer function groups and deletes the selected
 * one. The constructor creates the label, list and two buttons, tags each with its control id and
 * lays them out. It then applies the language captions and fills the list from the station's user
 * database. The delete button stays disabled until a row is selected. Pressing it runs accept(),
 * which maps the item text back to a group name and deletes that group; the dialog closes only
 * when the deletion succeeds.
 */
#include "workflows/CDelCustGrpDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/WindowTexts.h"
#include "app/prompt.h"
#include "workflows/customer_groups.h"

namespace velmora {

namespace {

// The list id is left out because a list widget has no caption for Relabel to set.
constexpr DialogCaptions kCaptions{
    CDelCustGrpDlg::kDialogNumber,
    true,
    {CDelCustGrpDlg::kLabelId, CDelCustGrpDlg::kDeleteId, CDelCustGrpDlg::kCloseId}};

}  // namespace

CDelCustGrpDlg::CDelCustGrpDlg(StationContext station, QWidget* parent)
    : QDialog(parent),
      station_(std::move(station)),
      label_(new QLabel("Customer Function Group", this)),
      list_(new QListWidget(this)),
      delete_(new QPushButton("Delete", this)),
      close_(new QPushButton("Close", this)) {
    setModal(true);
    setWindowTitle("Delete Customer Function Group");
    SetControlId(label_, kLabelId);
    SetControlId(list_, kListId);
    SetControlId(delete_, kDeleteId);
    SetControlId(close_, kCloseId);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFixedWidth(130);
    delete_->setEnabled(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(delete_);
    buttons->addWidget(close_);
    buttons->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(list_);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(body);

    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { delete_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(delete_, &QPushButton::clicked, this, &CDelCustGrpDlg::accept);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    // Relabel runs before the station check, so the captions are in place even when the list stays
    // empty or the groups cannot be read.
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

void CDelCustGrpDlg::accept() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty() || !station_.valid()) return;
    const std::string name = GroupNameOfItem(selected.front()->text().toStdString());
    if (Status s = DeleteGroup(*station_.user, station_.table, name); !s) {
        ShowError(s.error());
        return;
    }
    QDialog::accept();
}

}  // namespace velmora
