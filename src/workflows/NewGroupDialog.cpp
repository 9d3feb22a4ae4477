// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/NewGroupDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/parameter_table.h"
#include "program/language.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "widgets/WindowTexts.h"
#include "workflows/customer_groups.h"

namespace velmora {

namespace {

// The captions Relabel applies to dialog 133, covering the name label, OK and Cancel by their
// control ids.
constexpr DialogCaptions kCaptions{
    NewGroupDialog::kDialogNumber,
    true,
    {NewGroupDialog::kNameLabelId, NewGroupDialog::kOkId, NewGroupDialog::kCancelId}};

}  // namespace

// The English texts given here stand only until Relabel replaces the captions at the end of the
// constructor.
NewGroupDialog::NewGroupDialog(StationContext station, QWidget* parent)
    : QDialog(parent),
      station_(std::move(station)),
      list_(new QTableWidget(this)),
      nameLabel_(new QLabel("New Group", this)),
      name_(new QLineEdit(this)),
      ok_(new QPushButton("OK", this)),
      cancel_(new QPushButton("Cancel", this)) {
    setModal(true);
    setWindowTitle("Select Parameters Need to be Set");
    SetControlId(list_, kListId);
    SetControlId(nameLabel_, kNameLabelId);
    SetControlId(name_, kNameId);
    SetControlId(ok_, kOkId);
    SetControlId(cancel_, kCancelId);

    // Three columns: the parameter index with its check box, its code, and its name.
    list_->setColumnCount(3);
    list_->setHorizontalHeaderLabels({WindowText("ID_CustGrp_listColumn_0"),
                                      WindowText("ID_CustGrp_listColumn_1"),
                                      WindowText("ID_CustGrp_listColumn_2")});
    list_->setColumnWidth(0, 50);
    list_->setColumnWidth(1, 80);
    list_->setColumnWidth(2, 232);
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    list_->setMinimumSize(400, 320);

    // The name is capped at kMaxGroupNameLength characters while it is typed.
    name_->setMaxLength(static_cast<int>(kMaxGroupNameLength));
    // OK stays disabled while the name is empty; textChanged enables it as soon as any text is
    // present.
    ok_->setEnabled(false);
    ok_->setDefault(true);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel_);
    nameRow->addWidget(name_);
    nameRow->addStretch(1);
    nameRow->addWidget(ok_);
    nameRow->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(nameRow);

    connect(name_, &QLineEdit::textChanged, this,
            [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); });
    connect(ok_, &QPushButton::clicked, this, &NewGroupDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    Relabel(this, kCaptions.dialog);
    Fill();
}

void NewGroupDialog::Fill() {
    // The list is emptied first; an invalid station or a table that cannot be read, with its error
    // shown, leaves it empty.
    list_->setRowCount(0);
    if (!station_.valid()) return;
    Result<std::vector<ParameterRecord>> records =
        ReadParameterTable(*station_.user, station_.table);
    if (!records) {
        ShowError(records.error());
        return;
    }
    // The name column for the language in use, passed to ParameterNameIn for each record.
    const std::string nameColumn = LoadText("ID_ParaName");
    list_->setRowCount(static_cast<int>(records->size()));
    int row = 0;
    for (const ParameterRecord& r : *records) {
        auto* index = new QTableWidgetItem(QString::number(r.index));
        // Only column 0 is checkable, and accept reads membership from these check states.
        index->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        index->setCheckState(Qt::Unchecked);
        list_->setItem(row, 0, index);
        list_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(r.code)));
        list_->setItem(
            row, 2, new QTableWidgetItem(QString::fromStdString(ParameterNameIn(r, nameColumn))));
        ++row;
    }
}

void NewGroupDialog::accept() {
    // With no valid station, OK does nothing and the dialog stays open.
    if (!station_.valid()) return;
    // Membership is indexed by row, in the order the parameter table was read, which is the order
    // CreateGroup receives; a row without an item counts as not a member.
    std::vector<bool> member(static_cast<std::size_t>(list_->rowCount()), false);
    for (int row = 0; row < list_->rowCount(); ++row)
        if (QTableWidgetItem* item = list_->item(row, 0))
            member[static_cast<std::size_t>(row)] = item->checkState() == Qt::Checked;

    Result<GroupCreation> created =
        CreateGroup(*station_.user, station_.table, name_->text().toStdString(), member);
    if (!created) {
        ShowError(created.error());
        return;
    }
    // A taken name shows its message and keeps the dialog open for another name.
    if (*created == GroupCreation::NameOccupied) {
        ShowMessage(kMsgGroupNameOccupied);
        return;
    }
    // Closes only after the group has been created.
    QDialog::accept();
}

}  // namespace velmora
