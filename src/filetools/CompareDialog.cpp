// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/CompareDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>

#include "filetools/file_manage.h"
#include "program/app_state.h"
#include "program/prompt.h"
#include "widgets/FileChooser.h"
#include "widgets/ReportList.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// Builds the comparison window and runs its comparisons. The constructor lays out the two file
// lists, a five-column result table, the count, Save and Close, and then either fills the lists
// from the User Database or fixes one entry in each. Once filled lists are connected, each change
// of selection calls Compare, which hands the two chosen sides to CompareParameterFiles and shows
// the rows through ShowDifferences, or empties the table through ClearDifferences on failure.
// sides_ runs parallel to the list entries, so an entry's index is its side's index, and shown_
// keeps the rows last shown for SaveAs.
constexpr DialogCaptions kCaptions{CompareDialog::kDialogNumber,
                                   true,
                                   {CompareDialog::kFirstLabelId, CompareDialog::kSecondLabelId,
                                    CompareDialog::kCountLabelId, CompareDialog::kCloseId}};

// The table's fixed width; the name column gets what the code and value columns (50 + 150 + 150 =
// kFixedColumnsWidth) leave of the client area.
constexpr int kListWidth = 720;
constexpr int kCodeWidth = 50;
constexpr int kValueWidth = 150;
// Code and the two value columns take this much of the client width; the name the rest.
constexpr int kFixedColumnsWidth = 350;

// Short conversion used for table cells and list entries.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// An empty FixedSides makes the other constructor call FillLists.
CompareDialog::CompareDialog(Database& user, QWidget* parent)
    : CompareDialog(user, FixedSides{}, parent) {}

// Only fixed.first decides the branch. With fixed sides, sides_ stays empty and Compare is never
// connected, so the rows must come through ShowDifferences.
CompareDialog::CompareDialog(Database& user, const FixedSides& fixed, QWidget* parent)
    : QDialog(parent),
      user_(user),
      first_(new QComboBox(this)),
      second_(new QComboBox(this)),
      list_(new QTableWidget(0, 5, this)),
      count_(new QLabel(this)),
      close_(new QPushButton("Close", this)),
      save_(new QPushButton(WindowText("ID_COMPARE_SAVE"), this)) {
    Build();
    if (fixed.first.isEmpty()) {
        FillLists();
    } else {
        first_->addItem(fixed.first);
        second_->addItem(fixed.second);
        first_->setEnabled(false);
        second_->setEnabled(false);
    }
}

void CompareDialog::Build() {
    setModal(true);
    setWindowTitle("File Comparer");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    SetControlId(first_, kFirstListId);
    SetControlId(second_, kSecondListId);
    SetControlId(list_, kResultListId);
    SetControlId(count_, kCountId);
    SetControlId(close_, kCloseId);

    SetUpReportList(list_, this);
    list_->setHorizontalHeaderLabels({QString(), WindowText("ID_ParaCompare_listColumn_1"),
                                      WindowText("ID_ParaCompare_listColumn_2"),
                                      WindowText("ID_ParaCompare_listColumn_3"),
                                      WindowText("ID_ParaCompare_listColumn_4")});
    // Column 0 stays hidden; ShowDifferences still gives it an empty item.
    list_->setColumnHidden(kHiddenColumn, true);
    // Fixed sections keep the widths set below summing to the client width.
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The list holds exactly kRowsShown rows, so that the scroll bar comes with the row the
    // name column narrows for.
    list_->ensurePolished();
    // Read after ensurePolished so the style's row height is used.
    const int rowHeight = list_->verticalHeader()->defaultSectionSize();
    // For example, with a 25 px header, 30 px rows and a 1 px frame: 25 + 18 × 30 + 2 = 567 px.
    list_->setFixedSize(kListWidth, list_->horizontalHeader()->sizeHint().height() +
                                        kRowsShown * rowHeight + 2 * list_->frameWidth());
    list_->setColumnWidth(kCodeColumn, kCodeWidth);
    // Full width at first: the table is empty, so no scroll bar.
    list_->setColumnWidth(kNameColumn, FullNameColumnWidth());
    list_->setColumnWidth(kFirstColumn, kValueWidth);
    list_->setColumnWidth(kSecondColumn, kValueWidth);

    // No auto-default, so Enter in a list presses neither button.
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &CompareDialog::reject);
    save_->setAutoDefault(false);
    // Enabled only while a result is shown.
    save_->setEnabled(false);
    connect(save_, &QPushButton::clicked, this, &CompareDialog::SaveAs);

    auto* sides = new QGridLayout;
    sides->addWidget(ControlLabel("Parameter file 1:", kFirstLabelId, this), 0, 0);
    sides->addWidget(first_, 0, 1);
    sides->addWidget(ControlLabel("Parameter file 2:", kSecondLabelId, this), 1, 0);
    sides->addWidget(second_, 1, 1);
    sides->setColumnStretch(1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ControlLabel("Different parameters number:", kCountLabelId, this));
    bottom->addWidget(count_);
    bottom->addStretch(1);
    bottom->addWidget(save_);
    bottom->addWidget(close_);

    layout_ = new QVBoxLayout(this);
    // The dialog takes the layout's size and cannot be resized.
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    layout_->addLayout(sides);
    layout_->addWidget(list_);
    layout_->addLayout(bottom);

    Relabel(this, kCaptions.dialog);
}

// Entry 0 of both lists and of sides_ is the default CompareSide, the factory defaults; each file
// then appends one side and one entry, keeping the indexes aligned. When listing fails, only the
// factory entry remains.
void CompareDialog::FillLists() {
    sides_.push_back(CompareSide{});
    first_->addItem(WindowText("ID_DEVICE_DEFAULT"));
    second_->addItem(WindowText("ID_DEVICE_DEFAULT"));
    Result<std::vector<ParameterFileEntry>> files = ListParameterFiles(user_);
    if (files) {
        // A name that files of several versions share says which version it is.
        std::map<std::string, int> named;
        // For example, two files named "Pump" with versions 2 and 3 show as "Pump (2)" and "Pump
        // (3)"; a lone "Pump" stays as it is.
        for (const ParameterFileEntry& f : *files)
            ++named[f.name];
        for (const ParameterFileEntry& f : *files) {
            sides_.push_back(CompareSide{f.table});
            const QString entry =
                named[f.name] > 1 ? QString("%1 (%2)").arg(Q(f.name), Q(f.version)) : Q(f.name);
            first_->addItem(entry);
            second_->addItem(entry);
        }
    } else {
        ShowError(files.error());
    }
    // Nothing selected, so Compare returns early until both lists have a choice.
    first_->setCurrentIndex(-1);
    second_->setCurrentIndex(-1);
    // The file of the selected station is what the operator compares most of the time.
    const std::string selected = AppState::Get().Selected().table;
    // Starts at 1 to skip the factory side; if several files share the table, the last one wins.
    for (std::size_t k = 1; k < sides_.size(); ++k)
        if (sides_[k].table == selected) first_->setCurrentIndex(static_cast<int>(k));
    // Connected only after the preselection, so filling the lists compares nothing.
    connect(first_, &QComboBox::currentIndexChanged, this, &CompareDialog::Compare);
    connect(second_, &QComboBox::currentIndexChanged, this, &CompareDialog::Compare);
}

// For example, with a 1 px frame: 720 − 2 − 350 = 368.
int CompareDialog::FullNameColumnWidth() const {
    return list_->width() - 2 * list_->frameWidth() - kFixedColumnsWidth;
}

void CompareDialog::Compare() {
    const int a = first_->currentIndex();
    const int b = second_->currentIndex();
    if (a < 0 || b < 0) return;
    Result<std::vector<Difference>> rows =
        CompareParameterFiles(user_, sides_.at(static_cast<std::size_t>(a)),
                              sides_.at(static_cast<std::size_t>(b)), LanguageCompareColumns());
    // The old rows are cleared so that a stale result is neither shown nor saved.
    if (!rows) {
        ClearDifferences();
        ShowError(rows.error());
        return;
    }
    ShowDifferences(*rows);
    // The value columns take the entries' display texts, which SaveAs later reads back as CSV
    // headings.
    SetValueHeadings(first_->currentText(), second_->currentText());
}

void CompareDialog::ShowDifferences(const std::vector<Difference>& rows) {
    // Dropping to zero rows first deletes the old items.
    list_->setRowCount(0);
    list_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const Difference& d = rows[static_cast<std::size_t>(r)];
        const QString texts[] = {QString(), Q(d.code), Q(d.name), Q(d.first), Q(d.second)};
        for (int c = 0; c < 5; ++c)
            list_->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
    // Narrowed when the row count brings the vertical scroll bar, as CompareNameColumnNarrowed
    // judges from the count.
    narrowed_ = CompareNameColumnNarrowed(rows.size());
    // Taken from the style, because the bar may not be visible yet; for example, 368 − 17 = 351.
    const int scrollBar = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                      list_->verticalScrollBar());
    list_->setColumnWidth(kNameColumn, FullNameColumnWidth() - (narrowed_ ? scrollBar : 0));
    count_->setText(QString::number(rows.size()));
    // A copy, so that SaveAs writes exactly the rows shown.
    shown_ = rows;
    save_->setEnabled(true);
}

void CompareDialog::ClearDifferences() {
    list_->setRowCount(0);
    // Resets the width so the next result starts from the full name column.
    narrowed_ = false;
    list_->setColumnWidth(kNameColumn, FullNameColumnWidth());
    count_->clear();
    shown_.clear();
    save_->setEnabled(false);
}

void CompareDialog::SaveAs() {
    // Named after the station compared, whichever side the factory defaults are on.
    const QString factory = WindowText("ID_DEVICE_DEFAULT");
    // If the first list is not on the factory entry, its text is used, even when both lists name
    // files.
    const QString stem =
        first_->currentText() == factory ? second_->currentText() : first_->currentText();
    const QString path = FileChooser::AskSave(this, WindowText("ID_COMPARE_SAVE"),
                                              WindowText("ID_TREND_FILES"), "csv", stem);
    // An empty path means the save question was cancelled.
    if (path.isEmpty()) return;
    // The headings are read from the table, so the CSV carries the titles currently shown.
    auto heading = [this](int column) {
        return list_->horizontalHeaderItem(column)->text().toStdString();
    };
    const CompareHeadings headings{heading(kCodeColumn), heading(kNameColumn),
                                   heading(kFirstColumn), heading(kSecondColumn)};
    if (Status saved = SaveDifferencesCsv(path.toStdString(), shown_, headings); !saved) {
        // The message's "%s" is replaced with the save error.
        ShowError(WindowText("ID_COMPARE_SAVE_FAILED")
                      .replace("%s", QString::fromStdString(saved.error()))
                      .toStdString());
        return;
    }
    ShowFileWritten(this, path);
}

void CompareDialog::SetValueHeadings(const QString& first, const QString& second) {
    // The header items exist because Build set the labels of all five columns.
    list_->horizontalHeaderItem(kFirstColumn)->setText(first);
    list_->horizontalHeaderItem(kSecondColumn)->setText(second);
}

void CompareDialog::AddBelowList(QWidget* widget) {
    // Each call puts its widget directly under the list, above the widgets added before.
    layout_->insertWidget(layout_->indexOf(list_) + 1, widget);
}

}  // namespace velmora
