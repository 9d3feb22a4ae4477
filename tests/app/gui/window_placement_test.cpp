// SPDX-License-Identifier: GPL-3.0-or-later
// The main window at start: the station tree wide enough for its names, and the window's place
// and splitter as the operator left them, kept in setting.ini beside the language entry.
#include <gtest/gtest.h>

#include <QSplitter>

#include "data/ini_file.h"
#include "main_window_fixture.h"
#include "program/window_placement.h"

namespace velmora::testing {
namespace {

using PlacementTest = MainWindowFixture;

TEST_F(PlacementTest, TheTreeShowsItsLongestNameWhole) {
    AddStation("KVD7700_000", "01V03", "1");
    AddStation("KVD7700_001", "01V03", "2");
    AddStation("Kühlwasserpumpe_Nord", "01V03", "3");
    OpenMainWindow();
    for (QTreeWidgetItem* item : tree()->stationItems()) {
        const QRect row = tree()->visualItemRect(item);
        // The right end of the name's text is the row's left edge, then the icon, then an 8-pixel
        // gap the test allows between icon and text, then the text's width in the tree's font; it
        // must lie inside the viewport, which would not happen if the tree were too narrow for its
        // longest name.
        const int textEnd = row.left() + tree()->iconSize().width() + 8 +
                            tree()->fontMetrics().horizontalAdvance(item->text(0));
        EXPECT_LE(textEnd, tree()->viewport()->width()) << item->text(0).toStdString();
    }
}

TEST_F(PlacementTest, TheWindowOpensWhereItWasLeft) {
    // Binary mode keeps the CRLF line endings as written; the file starts with only the language
    // entry, so the later read shows the placement was added beside it without disturbing it.
    std::ofstream(paths_.settingsFile, std::ios::binary) << "[Setting]\r\nLanguage=English\r\n";
    AddStation("Pump", "01V03", "1");
    OpenMainWindow();
    mainWindow_->setGeometry(30, 20, 700, 500);
    mainWindow_->splitter()->setSizes({230, 470});
    // The short wait lets the splitter apply the new sizes; the assertion makes sure 230 really
    // took effect, so the stored tree width checked below means something.
    QTest::qWait(20);
    const int tree = mainWindow_->splitter()->sizes().value(0);
    ASSERT_EQ(tree, 230);
    // Closing is the step after which the test expects the placement to be in the settings file.
    mainWindow_->close();

    // A section of its own; the language entry stays as it was.
    EXPECT_EQ(IniRead(paths_.settingsFile, "Setting", "Language"), "English");
    std::optional<WindowPlacement> stored = ReadWindowPlacement(paths_.settingsFile);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(QRect(stored->left, stored->top, stored->width, stored->height),
              QRect(30, 20, 700, 500));
    EXPECT_EQ(stored->treeWidth, 230);
    EXPECT_FALSE(stored->maximised);

    // A second window built on the same registry must come back at the stored place and splitter
    // width, not maximised.
    mainWindow_ = std::make_unique<MainWindow>();
    mainWindow_->SetRegistry(registry_.get());
    mainWindow_->ShowAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow_.get()));
    EXPECT_EQ(mainWindow_->geometry(), QRect(30, 20, 700, 500));
    EXPECT_EQ(mainWindow_->splitter()->sizes().value(0), 230);
    EXPECT_FALSE(mainWindow_->isMaximized());
}

TEST_F(PlacementTest, WithoutAStoredPlaceTheWindowFillsTheScreen) {
    // The stored place at -90000 lies on no screen, so it counts as no stored place.
    std::ofstream(paths_.settingsFile, std::ios::binary)
        << "[Setting]\r\nLanguage=English\r\n[Window]\r\nLeft=-90000\r\nTop=-90000\r\n"
           "Width=900\r\nHeight=600\r\nTreeWidth=200\r\nMaximized=0\r\n";  // on no screen
    registry_ = std::make_unique<StationRegistry>(UserDb(), DefaultDb());
    mainWindow_ = std::make_unique<MainWindow>();
    mainWindow_->SetRegistry(registry_.get());
    mainWindow_->ShowAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow_.get()));
    EXPECT_TRUE(mainWindow_->isMaximized());
    // The maximised window must lie on a real screen.
    EXPECT_TRUE(mainWindow_->screen()->availableGeometry().intersects(mainWindow_->geometry()));
}

}  // namespace
}  // namespace velmora::testing
