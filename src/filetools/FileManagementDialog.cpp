// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/FileManagementDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "program/prompt.h"
#include "widgets/ReportList.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// Relabel receives only the dialog field of this; the id list names the Delete and Close buttons.
constexpr DialogCaptions kCaptions{
    FileManagementDialog::kDialogNumber,
    true,
    {FileManagementDialog::kDeleteId, FileManagementDialog::kCloseId}};

// The list's fixed width. The station column gets what is left after the file and version columns,
// so widening either of those narrows it.
constexpr int kListWidth = 520;
constexpr int kNameWidth = 100;
constexpr int kVersionWidth = 100;

// Auto-default is off so that Enter never presses a button that merely has the focus; this matters
// because Delete acts without asking.
QPushButton* Button(const char* text, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    SetControlId(button, id);
    return button;
}

// The table takes ownership of the item once it is passed to setItem.
QTableWidgetItem* CentredItem(const std::string& text) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

FileManagementDialog::FileManagementDialog(Database& user, QWidget* parent)
    : QDialog(parent),
      user_(user),
      list_(new QTableWidget(0, 4, this)),
      delete_(Button("Delete", kDeleteId, this)),
      close_(Button("Close", kCloseId, this)) {
    setModal(true);
    setWindowTitle("Parameter file management");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    SetControlId(list_, kListId);

    SetUpReportList(list_, this);
    list_->setHorizontalHeaderLabels({QString(), WindowText("ID_ParaTable_listColumn_1"),
                                      WindowText("ID_ParaTable_listColumn_2"),
                                      WindowText("ID_ParaTable_listColumn_3")});
    // This column only ever holds an empty item for each row (see Fill).
    list_->setColumnHidden(kHiddenColumn, true);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Polishing first applies the style's row height and frame width before they are read for the
    // sizes below.
    list_->ensurePolished();
    const int rowHeight = list_->verticalHeader()->defaultSectionSize();
    // Height is the header, plus kRowsShown rows, plus the frame on both sides. For example, a
    // 20-pixel header, 16 rows of 22 and a 1-pixel frame give 20 + 352 + 2 = 374.
    list_->setFixedSize(kListWidth, list_->horizontalHeader()->sizeHint().height() +
                                        kRowsShown * rowHeight + 2 * list_->frameWidth());
    // At least wide enough for its heading, which the program's font may not fit into 100.
    list_->setColumnWidth(
        kFileColumn, std::max(kNameWidth, list_->horizontalHeader()->sectionSizeHint(kFileColumn)));
    list_->setColumnWidth(
        kVersionColumn,
        std::max(kVersionWidth, list_->horizontalHeader()->sectionSizeHint(kVersionColumn)));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(delete_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    // The dialog takes its layout's size hint and cannot be resized, so the widths computed here
    // stay valid.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(list_);
    layout->addLayout(buttons);

    // Every selection change re-decides whether Delete is enabled.
    connect(list_, &QTableWidget::itemSelectionChanged, this, &FileManagementDialog::OnRowChanged);
    connect(delete_, &QPushButton::clicked, this, &FileManagementDialog::OnDelete);
    connect(close_, &QPushButton::clicked, this, &FileManagementDialog::reject);

    // Fill can show an error box while the dialog is still being built. On failure the dialog
    // still opens, with an empty list.
    Fill();
    Relabel(this, kCaptions.dialog);
}

// Hidden columns take no width, so only the two visible fixed columns are subtracted. With 520, a
// 1-pixel frame and 100 per column: 520 - 2 - 100 - 100 = 318.
int FileManagementDialog::FullStationColumnWidth() const {
    return list_->width() - 2 * list_->frameWidth() - list_->columnWidth(kFileColumn) -
           list_->columnWidth(kVersionColumn);
}

// Rerun after every change in the row count. Once StationColumnNarrowed says the vertical scroll
// bar shows, the station column gives up its width so that nothing needs the horizontal bar, which
// is kept off.
void FileManagementDialog::FitStationColumn() {
    narrowed_ = StationColumnNarrowed(files_.size());
    // The metric is read for the list's own vertical scroll bar, so a style applied to that bar is
    // taken into account.
    const int scrollBar = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                      list_->verticalScrollBar());
    list_->setColumnWidth(kStationColumn, FullStationColumnWidth() - (narrowed_ ? scrollBar : 0));
}

void FileManagementDialog::Fill() {
    Result<std::vector<ParameterFileEntry>> files = ListParameterFiles(user_);
    if (!files) ShowError(files.error());
    files_ = files ? std::move(*files) : std::vector<ParameterFileEntry>{};
    list_->setRowCount(static_cast<int>(files_.size()));
    for (int r = 0; r < static_cast<int>(files_.size()); ++r) {
        const ParameterFileEntry& f = files_[static_cast<std::size_t>(r)];
        // Every row gets an item in the hidden column as well as in the three shown ones.
        list_->setItem(r, kHiddenColumn, new QTableWidgetItem);
        list_->setItem(r, kFileColumn, CentredItem(f.name));
        list_->setItem(r, kVersionColumn, CentredItem(f.version));
        list_->setItem(r, kStationColumn, CentredItem(f.station));
    }
    FitStationColumn();
    // With no files there is no selection and Delete stays disabled for good, since nothing can be
    // added while the dialog is open.
    if (files_.empty()) {
        delete_->setEnabled(false);
        return;
    }
    list_->setFocus();
    // OnRowChanged is also called directly, so Delete's state does not depend on whether selecting
    // row 0 signalled a change.
    list_->selectRow(0);
    OnRowChanged();
}

void FileManagementDialog::OnRowChanged() {
    const int row = list_->currentRow();
    // currentRow can stay set after the selection is cleared, so the row must be both in range and
    // actually selected.
    const bool selected = row >= 0 && row < static_cast<int>(files_.size()) &&
                          list_->selectionModel()->isRowSelected(row, {});
    delete_->setEnabled(selected && !files_[static_cast<std::size_t>(row)].InUse());
}

void FileManagementDialog::OnDelete() {
    const int row = list_->currentRow();
    // Same range check as OnRowChanged; the in-use check below repeats the rule that keeps Delete
    // disabled.
    if (row < 0 || row >= static_cast<int>(files_.size())) return;
    const std::size_t at = static_cast<std::size_t>(row);
    if (files_[at].InUse()) return;
    // The file is deleted from the database first. Only on success are files_ and the list
    // changed, and they are changed together so they stay row-for-row alike.
    if (Status deleted = DeleteParameterFile(user_, files_[at].table); !deleted) {
        ShowError(deleted.error());
        return;
    }
    // The count before erasing lets RowAfterDeletion choose the row to select next, or none once
    // the list is empty.
    const std::size_t before = files_.size();
    files_.erase(files_.begin() + row);
    list_->removeRow(row);
    // One row fewer may hide the scroll bar and give the station column its full width back.
    FitStationColumn();
    const std::optional<std::size_t> next = RowAfterDeletion(at, before);
    if (!next) {
        list_->clearSelection();
        delete_->setEnabled(false);
        return;
    }
    list_->setFocus();
    list_->selectRow(static_cast<int>(*next));
    OnRowChanged();
}

}  // namespace velmora
