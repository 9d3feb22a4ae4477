// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands: their ids, and which of them may run in a given state.
// Menu, toolbar, context menu and shortcuts all ask CommandEnabled, so a disabled command
// cannot be started in any way.
#pragma once

namespace velmora {

enum CommandId : int {
    kCmdAddSlave = 32773,
    kCmdDeleteSlave = 32774,
    kCmdConnectAndUpload = 32827,
    kCmdConnection = 32777,
    kCmdDisconnection = 32789,
    kCmdUpload = 32780,
    kCmdDownload = 32797,
    kCmdFirmwareUpdate = 32813,
    kCmdManagement = 32799,
    kCmdCompare = 32809,
    kCmdImport = 32817,
    kCmdExport = 32818,
    kCmdCompareConverter = 32831,
    kCmdLanguage = 32784,
    kCmdHelpContents = 32815,
    kCmdAbout = 57664,
    kCmdToolbar = 59392,
    kCmdStatusBar = 59393,
    kCmdExit = 57665,
    kCmdLineTraffic = 32840,
    kCmdReport = 32841,
    kCmdPlantBackup = 32842,
    kCmdRestoreBackup = 32843,
};

inline constexpr int kAllCommands[] = {
    kCmdAddSlave,         kCmdDeleteSlave,    kCmdConnectAndUpload,
    kCmdConnection,       kCmdDisconnection,  kCmdUpload,
    kCmdDownload,         kCmdFirmwareUpdate, kCmdManagement,
    kCmdCompare,          kCmdImport,         kCmdExport,
    kCmdLanguage,         kCmdHelpContents,   kCmdAbout,
    kCmdToolbar,          kCmdStatusBar,      kCmdExit,
    kCmdCompareConverter, kCmdLineTraffic,    kCmdReport,
    kCmdPlantBackup,      kCmdRestoreBackup};

// What the enablement depends on, read afresh at every check.
struct CommandState {
    bool connected = false;        // the converter network is connected
    bool stationSelected = false;  // a station, not the tree's root, is selected
    bool stationListEmpty = true;  // no station exists
    bool stationOnline = false;
    bool converterRunning = false;
    bool statusPageActive = false;
    bool transferRunning = false;  // a transfer dialog is running
};

bool CommandEnabled(int command, const CommandState& state);

// What a command needs that the state lacks, one bit each, so that the prompt of a greyed
// command can say what would enable it.
enum CommandNeed : unsigned {
    kNeedNoTransfer = 1u << 0,        // no transfer running
    kNeedLineClosed = 1u << 1,        // the line not connected
    kNeedLineConnected = 1u << 2,     // the line connected
    kNeedStationSelected = 1u << 3,   // a station selected in the tree
    kNeedRootSelected = 1u << 4,      // the tree's root selected
    kNeedStationOnline = 1u << 5,     // the selected station answering
    kNeedStatusPageClosed = 1u << 6,  // the status page not in use
    kNeedMotorStopped = 1u << 7,      // the converter not running
    kNeedStations = 1u << 8,          // at least one station
};
inline constexpr unsigned kAllCommandNeeds = (1u << 9) - 1;
// The needs the state does not meet; 0 for an enabled command (and for an unknown one, which is
// never enabled).
unsigned MissingNeeds(int command, const CommandState& state);

// The state as the shared flags hold it now; the caller supplies what the views know.
CommandState CurrentCommandState(bool stationSelected, bool stationListEmpty);

}  // namespace velmora
