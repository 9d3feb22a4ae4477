// The Line Traffic window from the main window: the Operation menu and the toolbar open it,
// connected or not, and it stays one window.
#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "app/gui/frame_fixture.h"
#include "program/commands.h"
#include "workflows/LineTrafficWindow.h"

namespace velmora::testing {
namespace {

class FrameTraffic : public FrameHome {};

TEST_F(FrameTraffic, TheOperationMenuAndTheToolbarOpenTheLineTrafficWindow) {
    AddStation("Pump", "01V03", "5");
    OpenFrame();
    QAction* action = frame_->action(kCmdLineTraffic);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Line Traffic");
    EXPECT_TRUE(frame_->menu(2)->actions().contains(action));  // Operation
    EXPECT_NE(frame_->toolBar()->widgetForAction(action), nullptr);
    EXPECT_FALSE(action->icon().isNull());

    for (bool connected : {false, true}) {
        NetworkConnected = connected;
        frame_->RefreshCommandStates();
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        LineTrafficWindow* window = frame_->trafficWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), "Line Traffic");
        window->close();
        EXPECT_FALSE(window->isVisible());
        frame_->RunCommand(kCmdLineTraffic);
        EXPECT_EQ(frame_->trafficWindow(), window) << "one window";
        EXPECT_TRUE(window->isVisible());
        window->close();
    }
    NetworkConnected = false;
}

}  // namespace
}  // namespace velmora::testing
