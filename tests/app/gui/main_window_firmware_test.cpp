// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's Firmware Update against the simulator: not while the network is
// connected, the line closed before the Flash Update dialog opens, and the converter back on
// Modbus after the dialog rebooted it, found by the dialog at the selected station.
#include <QPushButton>
#include <QTest>

#include "app/gui/main_window_fixture.h"
#include "comm/connection.h"
#include "firmware/FirmwareDialog.h"
#include "program/commands.h"
#include "support/sim_process.h"
#include "widgets/Lamp.h"

namespace velmora::testing {
namespace {

TEST_F(MainWindowOnLine, FirmwareUpdateClosesTheLineFirstAndRunsTheFlashUpdateDialog) {
    AddStation("Pump", "01V03", "1");
    OpenMainWindow();
    auto sim = test::StartQuietSim({"--baud", "9600", "--boot-no-pacing"});
    ASSERT_TRUE(sim->ok());
    MapPorts({{1, sim->slavePath()}});
    Select(StationItem("Pump"));

    // Connected: the command can be started in no way.
    ASSERT_TRUE(Connection(1, 9600).ok());
    ASSERT_TRUE(Eventually([&] { return StationOnline.load(); }));
    mainWindow_->RefreshCommandStates();
    EXPECT_FALSE(mainWindow_->action(kCmdFirmwareUpdate)->isEnabled());
    int dialogs = 0;
    {
        BoxAnswers boxes([&](QWidget* w) {
            ++dialogs;
            w->close();
        });
        mainWindow_->action(kCmdFirmwareUpdate)->trigger();
        mainWindow_->RunCommand(kCmdFirmwareUpdate);
        Settle();
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(NetworkConnected);

    // The network flag clear but the port still open: the command closes the port before the
    // dialog has the line. In the dialog: connect to the boot loader, reboot, exit.
    NetworkConnected = false;
    ASSERT_TRUE(Eventually([&] { return mainWindow_->action(kCmdFirmwareUpdate)->isEnabled(); }));
    ASSERT_TRUE(SerialPort::IsOpen());
    bool portOpenAtStart = true;
    bool stationOnlineAtStart = true;
    int lampAfterConnect = -1;
    std::string statusAfterReboot = "-";
    bool confirmEnded = false;
    int shown = 0;
    WhenModal<FirmwareDialog>([&](FirmwareDialog* dialog) {
        ++shown;
        portOpenAtStart = SerialPort::IsOpen() || PortOpen != 0;
        stationOnlineAtStart = StationOnline;
        dialog->connectButton()->click();
        lampAfterConnect = dialog->lamp()->rowOffset();
        dialog->rebootButton()->click();
        confirmEnded = QTest::qWaitFor([&] { return !dialog->busy(); }, 30000);
        statusAfterReboot = dialog->statusLine()->text().toStdString();
        dialog->exitButton()->click();
    });
    mainWindow_->RunCommand(kCmdFirmwareUpdate);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(portOpenAtStart);
    EXPECT_FALSE(stationOnlineAtStart);
    EXPECT_EQ(lampAfterConnect, Lamp::kGreen);
    EXPECT_TRUE(confirmEnded);
    EXPECT_EQ(statusAfterReboot.rfind("The converter answers again with firmware ", 0), 0u)
        << statusAfterReboot;
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_EQ(PortOpen.load(), 0);
    EXPECT_FALSE(NetworkConnected);
    EXPECT_TRUE(
        Eventually([&] { return mainWindow_->PaneText(MainWindow::kPaneLine) == "Disconnected"; }));

    // Rebooted, the converter answers Modbus again at its own speed.
    ASSERT_TRUE(Connection(1, 9600).ok());
    EXPECT_TRUE(Eventually([&] { return StationOnline.load(); }));
}

}  // namespace
}  // namespace velmora::testing
