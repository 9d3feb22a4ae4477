// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "program/commands.h"

namespace velmora {
namespace {

// Enabled collects every command that CommandEnabled allows. Comparing whole sets also catches a
// command that is enabled when it should not be.
std::set<int> Enabled(const CommandState& s) {
    std::set<int> on;
    for (int c : kAllCommands)
        if (CommandEnabled(c, s)) on.insert(c);
    return on;
}

// These commands are enabled in every case of the table, including while a transfer is running.
const std::set<int> kAlways = {kCmdManagement, kCmdHelpContents, kCmdAbout,       kCmdToolbar,
                               kCmdStatusBar,  kCmdExit,         kCmdLineTraffic, kCmdLanguage};

// The extra set is taken by value and returned with the always-on commands added.
std::set<int> With(std::set<int> extra) {
    extra.insert(kAlways.begin(), kAlways.end());
    return extra;
}

// Each state is built by copying an earlier one and setting one flag, so neighbouring cases differ
// by a single condition. Note that statusPage and transfer both derive from online, not from
// running.
TEST(CommandEnabled, FollowsTheStateTable) {
    struct Case {
        const char* name;
        CommandState state;
        std::set<int> enabled;
    };
    // A default-constructed CommandState stands for nothing connected, the root selected and no
    // station in the list.
    CommandState root;  // nothing connected, root selected, no station yet
    CommandState rootWithStations = root;
    rootWithStations.stationListEmpty = false;
    CommandState station = rootWithStations;
    station.stationSelected = true;
    CommandState connected = station;
    connected.connected = true;
    CommandState online = connected;
    online.stationOnline = true;
    CommandState running = online;
    running.converterRunning = true;
    CommandState statusPage = online;
    statusPage.statusPageActive = true;
    CommandState transfer = online;
    transfer.transferRunning = true;

    // Adding a station enables the plant backup. Selecting one swaps the root commands for the
    // station commands. Once connected, only Disconnection, Compare and Report remain until the
    // station answers. A running converter disables upload and download.
    const Case cases[] = {
        {"root, offline", root,
         With({kCmdAddSlave, kCmdConnectAndUpload, kCmdImport, kCmdFirmwareUpdate, kCmdCompare})},
        {"root with stations", rootWithStations,
         With({kCmdAddSlave, kCmdConnectAndUpload, kCmdImport, kCmdFirmwareUpdate, kCmdCompare,
               kCmdPlantBackup})},
        {"station selected, offline", station,
         With({kCmdDeleteSlave, kCmdConnection, kCmdFirmwareUpdate, kCmdCompare, kCmdExport,
               kCmdReport, kCmdPlantBackup, kCmdRestoreBackup})},
        {"connected, station not yet online", connected,
         With({kCmdDisconnection, kCmdCompare, kCmdReport})},
        {"online", online,
         With({kCmdDisconnection, kCmdUpload, kCmdDownload, kCmdCompare, kCmdCompareConverter,
               kCmdReport})},
        {"online, converter running", running,
         With({kCmdDisconnection, kCmdCompare, kCmdCompareConverter, kCmdReport})},
        // The report is made from what was kept; the window reads no converter then.
        {"online, status page active", statusPage, With({kCmdDisconnection, kCmdReport})},
        {"transfer running", transfer, With({kCmdCompare})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Enabled(c.state), c.enabled) << c.name;
}

// A greyed command says what it lacks, and only that.
TEST(CommandEnabled, MissingNeedsNameWhatWouldEnableACommand) {
    // The station state is offline with a station selected. statusPage and transfer both build on
    // it.
    CommandState station;
    station.stationListEmpty = false;
    station.stationSelected = true;
    CommandState statusPage = station;
    statusPage.connected = statusPage.stationOnline = statusPage.statusPageActive = true;
    CommandState transfer = statusPage;
    transfer.statusPageActive = false;
    transfer.transferRunning = true;
    struct Case {
        int command;
        CommandState state;
        unsigned missing;
    };
    // MissingNeeds returns a bit mask of unmet conditions. For example, Export while the status
    // page is open lacks both a closed line and a closed status page, giving kNeedLineClosed |
    // kNeedStatusPageClosed.
    const Case cases[] = {
        {kCmdExport, statusPage, kNeedLineClosed | kNeedStatusPageClosed},
        {kCmdExport, station, 0},
        {kCmdUpload, station, kNeedLineConnected | kNeedStationOnline},
        {kCmdAddSlave, transfer, kNeedNoTransfer | kNeedLineClosed | kNeedRootSelected},
        {kCmdConnection, CommandState{}, kNeedStations | kNeedStationSelected},
        {kCmdDownload, transfer, kNeedNoTransfer},
        {kCmdAbout, transfer, 0},
        {12345, station, 0},  // no command: nothing to say
    };
    // For known commands, a command is enabled exactly when its mask is 0. The unknown number
    // 12345 also has mask 0, but CommandEnabled refuses it.
    for (const Case& c : cases) {
        EXPECT_EQ(MissingNeeds(c.command, c.state), c.missing) << c.command;
        EXPECT_EQ(CommandEnabled(c.command, c.state), c.missing == 0 && c.command != 12345)
            << c.command;
    }
}

}  // namespace
}  // namespace velmora
