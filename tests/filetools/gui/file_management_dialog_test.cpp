// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter file management: Delete for unused files only, the row selected after a deletion,
// and the station column giving the scroll bar room while there are more than 16 rows.
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>

#include <cstdio>

#include "filetools/FileManagementDialog.h"
#include "filetools/gui/file_tools_fixture.h"

namespace velmora::testing {
namespace {

// Each test gets its own copied user database with a station registry on it, from the fixture. The
// helpers read the dialog's table and query the database directly, so checks do not depend on what
// the dialog reports about itself.
class FileManagementDialogTest : public FileToolsWindowTest {
  protected:
    // Reads a cell's shown text through the column constants the dialog exposes, so the tests keep
    // working if the column order changes.
    static QString Cell(QTableWidget* list, int row, int column) {
        return list->item(row, column)->text();
    }
    // A selection can cover several cells of one row, so only the first selected item's row is
    // used. No selection gives an empty QString, which the step tables below use to mean "nothing
    // selected".
    static QString SelectedFile(QTableWidget* list) {
        const QList<QTableWidgetItem*> selected = list->selectedItems();
        return selected.isEmpty()
                   ? QString()
                   : Cell(list, selected.first()->row(), FileManagementDialog::kFileColumn);
    }
    // A failed query and a missing table both give false.
    bool TableExists(const std::string& table) {
        Result<bool> has = UserDb().HasTable(table);
        return has.ok() && *has;
    }
};

// AddStation makes a station whose file is Pump_01V03, and AddUnusedFile makes Spare_01V03 with no
// station. The list splits each table name into a file column and a version column.
TEST_F(FileManagementDialogTest, DeleteIsOfferedForTheFilesNoStationUses) {
    AddStation("Pump");
    AddUnusedFile("Spare_01V03");
    FileManagementDialog dialog(UserDb());
    // Key clicks and the focus checks below need the dialog exposed and active, so both waits must
    // pass first.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTableWidget* list = dialog.fileList();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(Cell(list, 0, FileManagementDialog::kFileColumn), "Pump");
    EXPECT_EQ(Cell(list, 0, FileManagementDialog::kVersionColumn), "01V03");
    EXPECT_EQ(Cell(list, 0, FileManagementDialog::kStationColumn), "Pump");
    EXPECT_EQ(Cell(list, 1, FileManagementDialog::kStationColumn), "-");
    EXPECT_EQ(list->item(1, FileManagementDialog::kStationColumn)->textAlignment(),
              Qt::AlignCenter);
    // Each heading is readable whole.
    for (int c : {FileManagementDialog::kFileColumn, FileManagementDialog::kVersionColumn,
                  FileManagementDialog::kStationColumn})
        EXPECT_GE(list->columnWidth(c), list->horizontalHeader()->sectionSizeHint(c)) << c;

    // The first row is selected and its file is in use.
    EXPECT_EQ(SelectedFile(list), "Pump");
    // The list takes the focus on opening, so the arrow keys move its selection straight away.
    EXPECT_TRUE(list->hasFocus());
    // Delete follows the selection: it is off for a file a station uses and on for an unused one.
    // Moving down and back up checks both directions.
    EXPECT_FALSE(dialog.deleteButton()->isEnabled());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(SelectedFile(list), "Spare");
    EXPECT_TRUE(dialog.deleteButton()->isEnabled());
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_FALSE(dialog.deleteButton()->isEnabled());

    QTest::keyClick(list, Qt::Key_Down);
    // The deletion drops Spare_01V03 from the user database, not only its row, and leaves the
    // station's table alone. With the last row gone, the row above is selected; that is the used
    // file, so Delete turns off again.
    QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(TableExists("Spare_01V03"));
    EXPECT_TRUE(TableExists("Pump_01V03"));
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(SelectedFile(list), "Pump");
    EXPECT_FALSE(dialog.deleteButton()->isEnabled());
}

// Seventeen unused files are one row more than fit without a scroll bar. So the station column
// starts narrowed by the bar's width, and it widens as soon as a deletion leaves 16 rows.
TEST_F(FileManagementDialogTest, SelectsTheRowThatTookTheDeletedOnesPlaceOrTheNewLastRow) {
    std::vector<std::string> names;
    // The zero-padded names F01..F17 fit in the buffer: three characters plus the terminator. The
    // steps below rely on the list showing them in that order.
    for (int i = 1; i <= 17; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "F%02d", i);
        names.push_back(name);
        AddUnusedFile(names.back() + "_01V03");
    }
    FileManagementDialog dialog(UserDb());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTableWidget* list = dialog.fileList();
    // The narrowed station column is expected to be exactly this full width minus the style's
    // scroll bar extent.
    const int full = dialog.FullStationColumnWidth();
    const int scrollBar =
        list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
    // The click goes through the button itself, so a disabled Delete does nothing, as it would for
    // the operator.
    auto deleteSelected = [&] { QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton); };

    struct Step {
        const char* what;
        std::function<void()> select;
        QString selectedAfter;  // empty: nothing
        int rowsAfter;
    };
    // Traced: deleting F17 leaves 16 rows with the new last row, F16, selected. Then Home and five
    // Downs reach the sixth row, F06; F07 takes its place, leaving 15. Finally, deleting F01 at
    // the top selects F02, leaving 14.
    const Step steps[] = {
        {"the last of 17", [&] { QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier); }, "F16",
         16},
        {"a middle row",
         [&] {
             QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
             for (int i = 0; i < 5; ++i)
                 QTest::keyClick(list, Qt::Key_Down);
         },
         "F07", 15},
        {"the first row", [&] { QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier); }, "F02",
         14},
    };
    // Before any deletion all 17 rows are listed, so the column is narrowed and the bar is shown.
    EXPECT_TRUE(dialog.stationColumnNarrowed());
    EXPECT_EQ(list->columnWidth(FileManagementDialog::kStationColumn), full - scrollBar);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        list->setFocus();
        s.select();
        // The name is read before the deletion, because afterwards the selection has already moved
        // to another row.
        const QString gone = SelectedFile(list);
        deleteSelected();
        EXPECT_FALSE(TableExists(gone.toStdString() + "_01V03"));
        EXPECT_EQ(list->rowCount(), s.rowsAfter);
        EXPECT_EQ(SelectedFile(list), s.selectedAfter);
        EXPECT_TRUE(list->hasFocus());
        // Delete stays on after each step because every file here is unused.
        EXPECT_TRUE(dialog.deleteButton()->isEnabled());
        // 16 rows or fewer fit without a scroll bar.
        EXPECT_FALSE(dialog.stationColumnNarrowed());
        EXPECT_EQ(list->columnWidth(FileManagementDialog::kStationColumn), full);
        // The column width changes at once, but the bar's visibility only follows on the next
        // layout, so pending events are processed first.
        QApplication::processEvents();  // the scroll bar follows the rows on the next layout
        EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    }

    // Down to the only row, which leaves an empty list and Delete disabled.
    while (list->rowCount() > 1)
        deleteSelected();
    // The loop deletes whatever row the dialog selects after each deletion; one file must remain
    // before the last deletion.
    EXPECT_EQ(dialog.files().size(), 1u);
    deleteSelected();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(dialog.files().empty());
    EXPECT_FALSE(dialog.deleteButton()->isEnabled());
    // None of the 17 tables is left in the user database.
    for (const std::string& name : names)
        EXPECT_FALSE(TableExists(name + "_01V03")) << name;
}

// A deletion the store refuses (another connection holds the write lock) is reported, and the
// row stays listed and selected.
TEST_F(FileManagementDialogTest, ARefusedDeletionIsReportedAndTheRowStays) {
    AddUnusedFile("Spare_01V03");
    FileManagementDialog dialog(UserDb());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* list = dialog.fileList();
    ASSERT_EQ(SelectedFile(list), "Spare");

    // A second connection on the same database file writes a row inside an open transaction. This
    // makes the dialog's deletion fail while the block below lasts.
    Result<Database> other = Database::Open(UserDb().path(), DatabaseKind::User);
    ASSERT_TRUE(other.ok()) << other.error();
    std::vector<std::string> boxes;
    {
        Result<Transaction> holding = Transaction::Begin(*other);
        ASSERT_TRUE(holding.ok());
        ASSERT_TRUE(other->InsertRow(kNodeTable, {{"Node", Cell::Text("x")}}).ok());
        // Each box that appears during the click is recorded and answered with OK. The answers and
        // the transaction object are destroyed at the closing brace, right after the click.
        BoxAnswers answers([&](QWidget* box) {
            boxes.push_back(WindowText(box));
            PressButton(box, "OK");
        });
        QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton);
    }
    ASSERT_EQ(boxes.size(), 1u);
    // The refusal names the table that could not be dropped. The table, the row, the selection and
    // the enabled Delete are all as they were before.
    EXPECT_NE(boxes[0].find("Spare_01V03"), std::string::npos) << boxes[0];
    EXPECT_TRUE(TableExists("Spare_01V03"));
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(SelectedFile(list), "Spare");
    EXPECT_TRUE(dialog.deleteButton()->isEnabled());
}

}  // namespace
}  // namespace velmora::testing
