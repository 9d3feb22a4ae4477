// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter list page (130) offscreen: tabs and rows from the notifications, editing by
// double-click through the real dialogs, the cascade in the list, the fault-record button and
// the group buttons.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <functional>

#include "pages/ParameterPage.h"
#include "pages/ValueDialog.h"
#include "pages/ValueEdit.h"
#include "pages/station_fixture.h"
#include "program/app_state.h"
#include "program/databases.h"
#include "stations/offline_edits.h"
#include "support/gui/box_answers.h"
#include "workflows/DeleteGroupDialog.h"
#include "workflows/NewGroupDialog.h"
#include "workflows/customer_groups.h"

namespace velmora {
namespace {

using testing::WhenModal;

using StationFixtureForPage = test::StationFixture;

// Each test gets a page shown at 700 by 500. Through the source callback, the page reads the
// fixture's station, and the test waits until the page has handled a selection change.
class ParameterPageTest : public test::StationFixture {
  protected:
    void SetUp() override {
        StationFixture::SetUp();
        page_ = std::make_unique<ParameterPage>();
        // The page calls back into the fixture for its station, so the fixture must outlive the
        // page.
        page_->SetStationSource([this] { return station_; });
        page_->resize(700, 500);
        page_->show();
        // The station tree selects the station; timer 4 builds the tabs and loads the rows.
        StationSelectionChanged = true;
        // The test fails if the page has not cleared the flag before qWaitFor's timeout.
        ASSERT_TRUE(QTest::qWaitFor([] { return !StationSelectionChanged; }));
    }
    void TearDown() override {
        // Destroys the page before the fixture tears down, because the page's source callback
        // reads `station_`.
        page_.reset();
        StationFixture::TearDown();
    }

    // Searches for the code in column 1 and returns -1 when no row has it.
    int RowOf(const QString& code) const {
        QTableWidget* list = page_->list();
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 1)->text() == code) return r;
        return -1;
    }
    // Column 5 holds the current value, shown with its unit.
    QString Column5(const QString& code) const {
        int r = RowOf(code);
        return r < 0 ? "(not listed)" : page_->list()->item(r, 5)->text();
    }
    // Double-clicks a row and, once its dialog is open, runs `inDialog`.
    void DoubleClick(const QString& code, std::function<void(QWidget*)> inDialog) {
        const int row = RowOf(code);
        ASSERT_GE(row, 0) << code.toStdString();
        QTableWidget* list = page_->list();
        // Scrolls the row into view first, so the computed cell rectangle lies inside the viewport
        // and the clicks land on it.
        list->scrollToItem(list->item(row, 1));
        const QRect cell = list->visualItemRect(list->item(row, 1));
        // Set up the dialog handler before the clicks, since the double-click opens the modal
        // dialog.
        WhenModal(std::move(inDialog));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    static void TypeAndEnter(QWidget* dialog, const QString& keys) {
        auto* edit = dialog->findChild<ValueEdit*>();
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, keys);
        // Return accepts the dialog with the typed value.
        QTest::keyClick(edit, Qt::Key_Return);
    }

    std::unique_ptr<ParameterPage> page_;
};

TEST_F(ParameterPageTest, TabsFollowTheGroupsAndRowsFollowTheTab) {
    QTabBar* tabs = page_->tabs();
    // Starting from the station's own tabs, 0 is b0, 2 is S0 and 9 is E4.
    ASSERT_EQ(tabs->count(), 11);
    EXPECT_EQ(tabs->tabText(0), "b0 Group");
    EXPECT_EQ(tabs->tabText(9), "E4 Group");
    EXPECT_EQ(page_->list()->horizontalHeaderItem(5)->text(), "Current value");

    tabs->setCurrentIndex(2);  // S0: exactly its rows, in table order
    std::vector<std::string> listed, expected;
    for (int r = 0; r < page_->list()->rowCount(); ++r)
        listed.push_back(page_->list()->item(r, 1)->text().toStdString());
    for (const ParameterRecord& r : template_)
        if (r.code.rfind("S0", 0) == 0) expected.push_back(r.code);
    EXPECT_EQ(listed, expected);

    // A new group through its dialog adds a tab at the end.
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<NewGroupDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Checking row 3 makes template_[3] the new group's only member, so the group's tab later
        // lists exactly that one row.
        dialog->list()->item(3, 0)->setCheckState(Qt::Checked);
        QTest::keyClicks(dialog->nameEdit(), "A");
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    QTest::mouseClick(page_->button(ParameterPage::kAddGroupId), Qt::LeftButton);
    ASSERT_EQ(tabs->count(), 12);
    EXPECT_EQ(tabs->tabText(11), "A Group");
    EXPECT_EQ(tabs->currentIndex(), 2);  // the group shown stays
    tabs->setCurrentIndex(11);
    ASSERT_EQ(page_->list()->rowCount(), 1);
    EXPECT_EQ(page_->list()->item(0, 1)->text().toStdString(), template_[3].code);

    // Deleting it through the page's own dialog drops the tab at once.
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<DeleteGroupDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->list()->count(), 1);
        dialog->list()->item(0)->setSelected(true);
        QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    });
    QTest::mouseClick(page_->button(ParameterPage::kDeleteGroupId), Qt::LeftButton);
    EXPECT_EQ(tabs->count(), 11);
    // Deleting the group also removes it from the stored groups for this table, not only from the
    // tab bar.
    EXPECT_TRUE(GroupColumns(*user_, kTable)->empty());
}

// Rebuilt tabs keep the group shown by its name, wherever its tab now is; a group that is gone
// gives the first tab.
TEST_F(ParameterPageTest, RebuiltTabsKeepTheGroupByName) {
    // Creates groups A, B and C, each holding only template row k. After the reselection they
    // become tabs 11, 12 and 13 of 14.
    for (std::size_t k = 0; k < 3; ++k) {
        std::vector<bool> member(template_.size(), false);
        member[k] = true;
        Result<GroupCreation> made = CreateGroup(*user_, kTable, std::string(1, "ABC"[k]), member);
        ASSERT_TRUE(made.ok() && *made == GroupCreation::Created);
    }
    // Setting the flag makes the page rebuild its tabs so they include the new groups.
    StationSelectionChanged = true;
    ASSERT_TRUE(QTest::qWaitFor([] { return !StationSelectionChanged; }));
    QTabBar* tabs = page_->tabs();
    ASSERT_EQ(tabs->count(), 14);
    tabs->setCurrentIndex(12);
    ASSERT_EQ(tabs->tabText(12), "B Group");

    auto deleteGroup = [&](const QString& name) {
        WhenModal([name](QWidget* modal) {
            auto* dialog = qobject_cast<DeleteGroupDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            const QList<QListWidgetItem*> items =
                dialog->list()->findItems(name, Qt::MatchStartsWith);
            ASSERT_EQ(items.size(), 1);
            items.front()->setSelected(true);
            QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
        });
        QTest::mouseClick(page_->button(ParameterPage::kDeleteGroupId), Qt::LeftButton);
    };
    // Removing A shifts B from tab 12 to tab 11. The page follows B by name, so its single row,
    // template_[1], stays listed.
    deleteGroup("A");
    ASSERT_EQ(tabs->count(), 13);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "B Group");
    ASSERT_EQ(page_->list()->rowCount(), 1);
    EXPECT_EQ(page_->list()->item(0, 1)->text().toStdString(), template_[1].code);

    // The shown group itself is gone, so the page falls back to tab 0, the b0 group.
    deleteGroup("B");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(page_->list()->item(0, 1)->text().left(2), "b0");
}

TEST_F(ParameterPageTest, OffLineEditRunsTheCascadeInTheList) {
    // A lower maximum frequency pulls the upper limit and, through it, the lower limit down.
    SetValue("b1.05", "50.00");
    SetValue("b1.06", "50.00");
    SetValue("b1.07", "45.00");
    page_->tabs()->setCurrentIndex(1);
    EXPECT_EQ(Column5("b1.07"), "45.00 Hz");
    QString title;
    DoubleClick("b1.05", [&](QWidget* dialog) {
        title = dialog->windowTitle();
        TypeAndEnter(dialog, "40");
    });
    EXPECT_EQ(title, "b1.05: Maximum frequency");
    EXPECT_EQ(Column5("b1.05"), "40.00 Hz");
    EXPECT_EQ(Column5("b1.06"), "40.00 Hz");
    EXPECT_EQ(Column5("b1.07"), "40.00 Hz");
    // Value reads the stored value without its unit, while the list shows the unit.
    EXPECT_EQ(Value("b1.06"), "40.00");
    EXPECT_EQ(Value("b1.07"), "40.00");
    EXPECT_TRUE(prompts_.messages.empty());  // off line: nothing sent

    // The dialog holds b1.06 above its lower limit b1.07.
    DoubleClick("b1.06", [](QWidget* dialog) { TypeAndEnter(dialog, "30"); });
    EXPECT_EQ(Value("b1.06"), "40.00");
}

// The firmware version reads the same way in the current and the default column.
TEST_F(ParameterPageTest, FirmwareVersionReadsAsAVersionInBothValueColumns) {
    page_->tabs()->setCurrentIndex(0);
    const int row = RowOf("b0.14");
    ASSERT_GE(row, 0);
    EXPECT_EQ(page_->list()->horizontalHeaderItem(6)->text(), "Default value");
    EXPECT_EQ(Column5("b0.14"), "01V03");
    // Column 6 is the default value.
    EXPECT_EQ(page_->list()->item(row, 6)->text(), "01V03");
}

// A value changed off line is recorded for the station and its row stands out, also after the
// rows are loaded again; the dependents the cascade moved count as changed too.
TEST_F(ParameterPageTest, OffLineEditsAreRecordedAndMarked) {
    SetValue("b1.05", "50.00");
    SetValue("b1.06", "50.00");
    // The lower limit of 10 stays below the new upper limit of 40, so the cascade leaves it alone
    // and it is not recorded.
    SetValue("b1.07", "10.00");
    page_->tabs()->setCurrentIndex(1);
    auto marked = [this](const QString& code) {
        const int row = RowOf(code);
        return row >= 0 && page_->list()->item(row, 5)->font().bold();
    };
    EXPECT_FALSE(marked("b1.08"));
    DoubleClick("b1.08", [](QWidget* dialog) { TypeAndEnter(dialog, "5"); });
    DoubleClick("b1.05", [](QWidget* dialog) { TypeAndEnter(dialog, "40"); });
    // The edits are recorded in the order they were made: b1.08 first, then b1.05, then the
    // dependents that b1.05 moved.
    const std::vector<std::string> edits = *OfflineEdits(*user_, kTable);
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits[0], "b1.08");
    EXPECT_EQ(edits[1], "b1.05");
    EXPECT_NE(std::find(edits.begin(), edits.end(), "b1.06"), edits.end());
    EXPECT_EQ(std::find(edits.begin(), edits.end(), "b1.07"), edits.end());
    EXPECT_TRUE(marked("b1.08"));
    EXPECT_TRUE(marked("b1.06"));
    EXPECT_FALSE(marked("b1.07"));  // above the new limit: untouched
    EXPECT_EQ(page_->list()->item(RowOf("b1.08"), 5)->toolTip(),
              "Changed off line since the last transfer");

    // Switching away and back reloads the rows, which shows the mark comes from the recorded edits
    // and not from the row widgets alone.
    page_->tabs()->setCurrentIndex(0);
    page_->tabs()->setCurrentIndex(1);
    EXPECT_TRUE(marked("b1.08"));
    EXPECT_FALSE(marked("b1.09"));
}

TEST_F(ParameterPageTest, EnterEditsTheSelectedRow) {
    page_->tabs()->setCurrentIndex(1);
    QTableWidget* list = page_->list();
    const int row = RowOf("b1.06");
    ASSERT_GE(row, 0);
    list->setFocus();
    list->selectRow(row);
    QString title;
    WhenModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        TypeAndEnter(dialog, "33");
    });
    // Return on the list opens the dialog for the selected row, as a double-click does.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(title, "b1.06: Upper frequency limit");
    EXPECT_EQ(Value("b1.06"), "33.00");
}

TEST_F(ParameterPageTest, OnLineEditWritesTheConverter) {
    GoOnLine();
    // The register holds 1000 and the dialog shows 10.00, so the value is stored as hundredths:
    // 12.5 is written as 1250.
    Sim("set b1.07 1000");
    page_->tabs()->setCurrentIndex(1);
    QString opened;
    DoubleClick("b1.07", [&](QWidget* dialog) {
        opened = dialog->findChild<ValueEdit*>()->text();
        TypeAndEnter(dialog, "12.5");
    });
    EXPECT_EQ(opened, "10.00");  // read from the converter before the dialog opened
    EXPECT_EQ(SimRegister("b1.07"), 1250);
    EXPECT_EQ(Value("b1.07"), "12.50");
    EXPECT_EQ(Column5("b1.07"), "12.50 Hz");
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(ParameterPageTest, ButtonsFollowTheLineAndTheTab) {
    QPushButton* fault = page_->button(ParameterPage::kFaultRecordId);
    QPushButton* download = page_->button(ParameterPage::kDownloadGroupId);
    QPushButton* upload = page_->button(ParameterPage::kUploadGroupId);
    ASSERT_TRUE(fault && download && upload);
    EXPECT_EQ(fault->text(), "Refresh Fault  Record");
    // Polls until the buttons reach the wanted state, since they change after the flags and not
    // within this call.
    auto settled = [&](bool faultOn, bool transferOn) {
        return QTest::qWaitFor([&] {
            return fault->isEnabled() == faultOn && download->isEnabled() == transferOn &&
                   upload->isEnabled() == transferOn;
        });
    };
    page_->tabs()->setCurrentIndex(9);
    EXPECT_TRUE(settled(false, false));  // off line
    NetworkConnected = true;
    StationOnline = true;
    EXPECT_TRUE(settled(true, true));
    // While the converter runs, group download and upload turn off, and the fault-record button
    // stays on.
    ConverterRunning = true;
    EXPECT_TRUE(settled(true, false));
    // Tab 8 is not E4, so the fault-record button turns off there as well.
    page_->tabs()->setCurrentIndex(8);
    EXPECT_TRUE(settled(false, false));
    EXPECT_TRUE(page_->button(ParameterPage::kAddGroupId)->isEnabled());
    EXPECT_TRUE(page_->button(ParameterPage::kDeleteGroupId)->isEnabled());
}

TEST_F(ParameterPageTest, FaultRecordButtonRefreshesTheE4Rows) {
    GoOnLine();
    Sim("set E4.20 21");
    Sim("set E4.21 4");
    Sim("set E4.22 9");
    page_->tabs()->setCurrentIndex(9);
    QPushButton* fault = page_->button(ParameterPage::kFaultRecordId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fault->isEnabled(); }));
    QTest::mouseClick(fault, Qt::LeftButton);
    // Each value read from the converter shows with a trailing space in this column.
    EXPECT_EQ(Column5("E4.20"), "21 ");
    EXPECT_EQ(Column5("E4.21"), "4 ");
    EXPECT_EQ(Column5("E4.22"), "9 ");
}

TEST_F(ParameterPageTest, ResizeKeepsTheEdgesAndCentresTheButtons) {
    page_->resize(800, 600);
    QTableWidget* list = page_->list();
    QPushButton* fault = page_->button(ParameterPage::kFaultRecordId);
    const QRect before = fault->geometry();
    // The list's right edge stays 8 pixels from the page's right edge at every size.
    EXPECT_EQ(page_->width() - list->geometry().right() - 1, 8);
    page_->resize(900, 700);
    EXPECT_EQ(page_->width() - list->geometry().right() - 1, 8);
    EXPECT_EQ(page_->tabs()->geometry().bottom(), list->geometry().bottom() + 24);
    EXPECT_EQ(fault->geometry().size(), before.size());
    // The page grew by 100 in both directions. The button moves right by half of that, staying
    // centred, and down by all of it, keeping its distance from the bottom.
    EXPECT_EQ(fault->geometry().x(), before.x() + 50);
    EXPECT_EQ(fault->geometry().y(), before.y() + 100);
    // Gives the page time to recompute the column widths after the resize.
    QTest::qWait(20);
    const int rowWidth = list->viewport()->width();
    // Column widths are shares of the viewport width, rounded down by integer division: 8 percent
    // for the code and 20 percent for the current value.
    EXPECT_EQ(list->columnWidth(1), rowWidth * 8 / 100);
    EXPECT_EQ(list->columnWidth(5), rowWidth * 20 / 100);
}

// Uses the plain station fixture, without a page from SetUp, so this page must take its station
// from AppState and the opened databases.
TEST_F(StationFixtureForPage, TheTreesSelectionWithTheProgramsDatabases) {
    // Without a source of its own the page works on the selected station of the running program.
    AppPaths paths;
    paths.defaultDb = (dir_ / "Default Database.db").string();
    paths.userDb = (dir_ / "User Database.db").string();
    Status opened = OpenDatabases(paths);
    ASSERT_TRUE(opened.ok()) << opened.error();
    SelectedStation selected;
    selected.node = "Pump";
    selected.table = kTable;
    selected.address = "1";
    selected.version = kVersion;
    AppState::Get().SetSelected(selected);
    SetValue("b1.07", "7.25");
    {
        ParameterPage page;
        page.show();
        StationSelectionChanged = true;
        ASSERT_TRUE(QTest::qWaitFor([] { return !StationSelectionChanged; }));
        EXPECT_EQ(page.tabs()->count(), 11);
        page.tabs()->setCurrentIndex(1);
        EXPECT_EQ(page.model().station().table, kTable);
        // The address given as the text "1" reaches the model as the number 1.
        EXPECT_EQ(page.model().station().address, 1);
        bool listed = false;
        for (const PageRow& row : page.model().rows())
            listed = listed || (row.code == "b1.07" && row.current == "7.25 Hz");
        EXPECT_TRUE(listed);

        // The tree's root selected: a changed selection waits.
        selected.table = "Slave Info";
        AppState::Get().SetSelected(selected);
        StationSelectionChanged = true;
        QTest::qWait(50);
        EXPECT_TRUE(StationSelectionChanged);
    }
    // The page is destroyed at the end of the block above, before the selection is cleared and the
    // databases are closed.
    AppState::Get().SetSelected({});
    CloseDatabases();
}

}  // namespace
}  // namespace velmora
