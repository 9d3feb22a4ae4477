// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/commands.h"

#include "program/shared_flags.h"

namespace velmora {

bool CommandEnabled(int command, const CommandState& s) {
    // While a transfer runs, nothing else may touch the line or the station tables.
    const bool idle = !s.transferRunning;
    const bool rootSelected = !s.stationSelected;
    switch (command) {
        case kCmdAddSlave:
        case kCmdConnectAndUpload:
        case kCmdImport:
            return idle && !s.connected && rootSelected;
        case kCmdDeleteSlave:
            return idle && !s.connected && s.stationSelected;
        case kCmdConnection:
            return idle && !s.connected && !s.stationListEmpty && s.stationSelected;
        case kCmdDisconnection:
            return idle && s.connected;
        case kCmdUpload:
        case kCmdDownload:
            return idle && s.stationOnline && !s.statusPageActive && s.stationSelected &&
                   !s.converterRunning;
        case kCmdFirmwareUpdate:
            return idle && !s.connected;
        case kCmdCompare:
            return !s.statusPageActive;
        case kCmdCompareConverter:
            // Reads the converter: the line must be free of the status page's poll.
            return idle && s.connected && s.stationOnline && s.stationSelected &&
                   !s.statusPageActive;
        case kCmdExport:
            return idle && !s.connected && s.stationSelected && !s.statusPageActive;
        case kCmdManagement:
        case kCmdLanguage:  // only written to setting.ini, for the next start
        case kCmdHelpContents:
        case kCmdAbout:
        case kCmdToolbar:
        case kCmdStatusBar:
        case kCmdExit:
        case kCmdLineTraffic:  // it only reads what the line recorded
            return true;
        default:
            return false;
    }
}

CommandState CurrentCommandState(bool stationSelected, bool stationListEmpty) {
    CommandState s;
    s.connected = NetworkConnected;
    s.stationSelected = stationSelected;
    s.stationListEmpty = stationListEmpty;
    s.stationOnline = StationOnline;
    s.converterRunning = ConverterRunning;
    s.statusPageActive = StatusPageActive;
    s.transferRunning = TransferRunning;
    return s;
}

}  // namespace velmora
