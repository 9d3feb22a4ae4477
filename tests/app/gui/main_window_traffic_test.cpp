// SPDX-License-Identifier: GPL-3.0-or-later
// The Line Traffic window from the main window: the Operation menu and the toolbar open it,
// connected or not, and it stays one window.
#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "app/gui/main_window_fixture.h"
#include "program/commands.h"
#include "workflows/LineTrafficWindow.h"

namespace velmora::testing {
namespace {

class MainWindowTraffic : public MainWindowFixture {};

TEST_F(MainWindowTraffic, TheOperationMenuAndTheToolbarOpenTheLineTrafficWindow) {
    AddStation("Pump", "01V03", "5");
    OpenMainWindow();
    QAction* action = mainWindow_->action(kCmdLineTraffic);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Line Traffic");
    EXPECT_TRUE(mainWindow_->menu(2)->actions().contains(action));  // Operation
    EXPECT_NE(mainWindow_->toolBar()->widgetForAction(action), nullptr);
    EXPECT_FALSE(action->icon().isNull());

    for (bool connected : {false, true}) {
        NetworkConnected = connected;
        mainWindow_->RefreshCommandStates();
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        LineTrafficWindow* window = mainWindow_->trafficWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), "Line Traffic");
        window->close();
        EXPECT_FALSE(window->isVisible());
        mainWindow_->RunCommand(kCmdLineTraffic);
        EXPECT_EQ(mainWindow_->trafficWindow(), window) << "one window";
        EXPECT_TRUE(window->isVisible());
        window->close();
    }
    NetworkConnected = false;
}

}  // namespace
}  // namespace velmora::testing
