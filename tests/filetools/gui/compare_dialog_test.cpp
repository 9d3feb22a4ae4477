// SPDX-License-Identifier: GPL-3.0-or-later
// File Comparer: the lists, the count, and the name column giving the scroll bar room from the
// 19th row on.
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>

#include "filetools/CompareDialog.h"
#include "filetools/gui/file_tools_fixture.h"
#include "program/app_state.h"
#include "widgets/FileChooser.h"

namespace velmora::testing {
namespace {

// Every test starts with the station "Pump" and the unused file "Spare_01V03", so both lists read
// "Factory default", "Pump", "Spare" and the indices 0, 1 and 2 used below stand for them in that
// order.
class CompareDialogTest : public FileToolsWindowTest {
  protected:
    void SetUp() override {
        FileToolsWindowTest::SetUp();
        // Adding the station and file is skipped once the base SetUp has failed fatally, since the
        // database would not be ready for them.
        if (HasFatalFailure()) return;
        AddStation("Pump");
        AddUnusedFile("Spare_01V03");
    }

    static QStringList Entries(QComboBox* list) {
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        return entries;
    }
    // Reads the cells from kCodeColumn through kSecondColumn in index order, so it expects those
    // columns to be adjacent and every cell of the row to hold an item.
    static QStringList Row(QTableWidget* list, int row) {
        QStringList cells;
        for (int c = CompareDialog::kCodeColumn; c <= CompareDialog::kSecondColumn; ++c)
            cells << list->item(row, c)->text();
        return cells;
    }
    // The columns the operator sees fit the list's visible width.
    static int ShownColumnsWidth(QTableWidget* list) {
        int width = 0;
        // Hidden columns are left out of the sum, so the result is the width the operator actually
        // sees.
        for (int c = 0; c < list->columnCount(); ++c)
            if (!list->isColumnHidden(c)) width += list->columnWidth(c);
        return width;
    }
};

TEST_F(CompareDialogTest, FilesOfOneNameAndSeveralVersionsShowTheirVersion) {
    // A second version of Spare makes its name ambiguous, so each Spare entry carries its version
    // in parentheses, while Pump, which has one version, stays bare.
    AddUnusedFile("Spare_02V01", "02V01");
    CompareDialog dialog(UserDb());
    EXPECT_EQ(Entries(dialog.firstList()),
              (QStringList{"Factory default", "Pump", "Spare (01V03)", "Spare (02V01)"}));
}

TEST_F(CompareDialogTest, OffersTheFactoryDefaultsAndEveryFileWithNothingChosen) {
    CompareDialog dialog(UserDb());
    const QStringList expected = {"Factory default", "Pump", "Spare"};
    EXPECT_EQ(Entries(dialog.firstList()), expected);
    EXPECT_EQ(Entries(dialog.secondList()), expected);
    // An index of -1 means no entry is chosen, so no comparison runs and the count label stays
    // empty.
    EXPECT_EQ(dialog.firstList()->currentIndex(), -1);
    EXPECT_EQ(dialog.secondList()->currentIndex(), -1);
    EXPECT_EQ(dialog.countText()->text(), "");
    EXPECT_EQ(dialog.windowTitle(), "File Comparer");
    EXPECT_EQ(dialog.resultList()->horizontalHeaderItem(CompareDialog::kFirstColumn)->text(),
              "Parameter file 1");

    // One list chosen is no comparison yet.
    dialog.firstList()->setCurrentIndex(1);
    EXPECT_EQ(dialog.resultList()->rowCount(), 0);
    EXPECT_EQ(dialog.countText()->text(), "");
}

TEST_F(CompareDialogTest, CountsTheDifferencesAndNarrowsTheNameColumnFromTheNineteenthRow) {
    // Pump gets 19 changed values and Spare 18 of the same changes, so defaults against Pump gives
    // 19 rows, defaults against Spare 18, and Pump against Spare only the 19th row.
    ChangeValues("Pump_01V03", 19);
    ChangeValues("Spare_01V03", 18);
    const std::vector<ParameterRecord> pump = Rows("Pump_01V03");
    CompareDialog dialog(UserDb());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* list = dialog.resultList();
    // When narrowed, the name column is expected to be exactly this width less the style's scroll
    // bar extent.
    const int full = dialog.FullNameColumnWidth();
    const int scrollBar =
        list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());

    struct Step {
        const char* what;
        int first;
        int second;
        int rows;
        bool narrowed;
    };
    const Step steps[] = {
        {"defaults against Pump", 0, 1, 19, true}, {"defaults against Spare", 0, 2, 18, false},
        {"Pump against Spare", 1, 2, 1, false},    {"Pump against Pump", 1, 1, 0, false},
        {"Pump against defaults", 1, 0, 19, true}, {"defaults against defaults", 0, 0, 0, false},
    };
    // The list changes under trace labels, and processEvents lets the pending updates run before
    // the rows, count, width and scroll bar are checked.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        dialog.firstList()->setCurrentIndex(s.first);
        dialog.secondList()->setCurrentIndex(s.second);
        QApplication::processEvents();
        EXPECT_EQ(list->rowCount(), s.rows);
        EXPECT_EQ(dialog.countText()->text(), QString::number(s.rows));
        EXPECT_EQ(dialog.nameColumnNarrowed(), s.narrowed);
        EXPECT_EQ(list->columnWidth(CompareDialog::kNameColumn),
                  s.narrowed ? full - scrollBar : full);
        // The scroll bar comes with the narrowing, and the columns fit beside it.
        EXPECT_EQ(list->verticalScrollBar()->isVisible(), s.narrowed);
        // Narrowing by the scroll bar's width is what keeps the visible columns inside the
        // viewport once the bar appears at 19 rows.
        EXPECT_LE(ShownColumnsWidth(list), list->viewport()->width());
    }

    // Each side's value in its own column: the factory default first, the file's second.
    dialog.firstList()->setCurrentIndex(0);
    dialog.secondList()->setCurrentIndex(1);
    const ParameterRecord& r = pump[0];
    // A unit stored as the text "NULL" adds nothing; any other unit follows the value after one
    // space.
    const QString unit = r.unit == "NULL" ? "" : " " + QString::fromStdString(r.unit);
    EXPECT_EQ(Row(list, 0),
              (QStringList{QString::fromStdString(r.code), QString::fromStdString(r.nameEN),
                           QString::fromStdString(r.defaultValue) + unit, "12345" + unit}));
    // File against file: only the 19th row differs.
    dialog.firstList()->setCurrentIndex(2);
    // Spare first and Pump second, so the single remaining difference is Pump's 19th changed
    // parameter.
    dialog.secondList()->setCurrentIndex(1);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, CompareDialog::kCodeColumn)->text(),
              QString::fromStdString(pump[18].code));
}

TEST_F(CompareDialogTest, StartsAtTheSelectedStationNamesTheValueColumnsAndSavesAsCsv) {
    SelectedStation pump;
    pump.node = "Pump";
    pump.table = "Pump_01V03";
    // The dialog reads the selected station only when it is built, as the first list still showing
    // Pump after the selection is cleared proves.
    AppState::Get().SetSelected(pump);
    ChangeValues("Pump_01V03", 2);
    CompareDialog dialog(UserDb());
    AppState::Get().SetSelected({});
    EXPECT_EQ(dialog.firstList()->currentText(), "Pump");
    EXPECT_EQ(dialog.secondList()->currentIndex(), -1);
    EXPECT_FALSE(dialog.saveButton()->isEnabled());  // nothing compared yet

    // Against the factory defaults, the two changed values of Pump give two rows, and Save becomes
    // enabled.
    dialog.secondList()->setCurrentIndex(0);
    QTableWidget* list = dialog.resultList();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(CompareDialog::kFirstColumn)->text(), "Pump");
    EXPECT_EQ(list->horizontalHeaderItem(CompareDialog::kSecondColumn)->text(), "Factory default");

    // Saved under a name typed without its suffix, each row as the list shows it.
    answers_.push_back(QString::fromStdString(Path("pump vs factory")));
    ASSERT_TRUE(dialog.saveButton()->isEnabled());
    dialog.saveButton()->click();
    ASSERT_EQ(questions_.size(), 1u);
    // The proposed file name is built from the first list's entry, "Pump", and the csv suffix.
    EXPECT_EQ(QFileInfo(questions_[0].proposed).fileName(),
              FileChooser::ProposedName("Pump", "csv"));
    const std::string csv = test::ReadBytes(Path("pump vs factory.csv"));
    // Empty parts are skipped so a trailing newline adds no line: one header and the two rows make
    // three.
    const QStringList lines = QString::fromStdString(csv).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << csv;
    // The header starts with the UTF-8 byte order mark, then the code and name headings and the
    // two value column titles as the list shows them.
    EXPECT_EQ(lines[0], QString::fromUtf8("\xEF\xBB\xBF") + "Code,Name,Pump,Factory default");
    const QStringList first = Row(list, 0);
    // Only the code at the start and the two values at the end are compared; the name between them
    // is not checked.
    EXPECT_TRUE(lines[1].startsWith(first[0] + ",")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("," + first[2] + "," + first[3])) << lines[1].toStdString();
}

}  // namespace
}  // namespace velmora::testing
