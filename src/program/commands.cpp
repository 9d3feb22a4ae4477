// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/commands.h"

#include <utility>

#include "program/shared_flags.h"

namespace velmora {

namespace {

constexpr unsigned kUnknown = ~0u;

// What each command needs; kUnknown for an id that is no command.
unsigned NeedsOf(int command) {
    // While a transfer runs, nothing else may touch the line or the station tables.
    switch (command) {
        case kCmdAddSlave:
        case kCmdConnectAndUpload:
        case kCmdImport:
            return kNeedNoTransfer | kNeedLineClosed | kNeedRootSelected;
        case kCmdDeleteSlave:
            return kNeedNoTransfer | kNeedLineClosed | kNeedStationSelected;
        case kCmdConnection:
            return kNeedNoTransfer | kNeedLineClosed | kNeedStations | kNeedStationSelected;
        case kCmdDisconnection:
            return kNeedNoTransfer | kNeedLineConnected;
        case kCmdUpload:
        case kCmdDownload:
            return kNeedNoTransfer | kNeedLineConnected | kNeedStationOnline |
                   kNeedStatusPageClosed | kNeedStationSelected | kNeedMotorStopped;
        case kCmdFirmwareUpdate:
            return kNeedNoTransfer | kNeedLineClosed;
        case kCmdCompare:
            return kNeedStatusPageClosed;
        case kCmdPlantBackup:
            // Each line is opened by the backup itself, the program's line among them.
            return kNeedNoTransfer | kNeedLineClosed | kNeedStations;
        case kCmdRestoreBackup:
            return kNeedNoTransfer | kNeedLineClosed | kNeedStationSelected | kNeedStatusPageClosed;
        case kCmdCompareConverter:
            // Reads the converter: the line must be free of the status page's poll.
            return kNeedNoTransfer | kNeedLineConnected | kNeedStationOnline |
                   kNeedStationSelected | kNeedStatusPageClosed;
        case kCmdExport:
            return kNeedNoTransfer | kNeedLineClosed | kNeedStationSelected | kNeedStatusPageClosed;
        case kCmdReport:
            // Made from what the program keeps; reading the converter is the dialog's choice.
            return kNeedNoTransfer | kNeedStationSelected;
        case kCmdManagement:
        case kCmdLanguage:  // only written to setting.ini, for the next start
        case kCmdHelpContents:
        case kCmdAbout:
        case kCmdToolbar:
        case kCmdStatusBar:
        case kCmdExit:
        case kCmdLineTraffic:  // it only reads what the line recorded
            return 0;
        default:
            return kUnknown;
    }
}

unsigned Unmet(unsigned needs, const CommandState& s) {
    const std::pair<unsigned, bool> met[] = {
        {kNeedNoTransfer, !s.transferRunning},
        {kNeedLineClosed, !s.connected},
        {kNeedLineConnected, s.connected},
        {kNeedStationSelected, s.stationSelected},
        {kNeedRootSelected, !s.stationSelected},
        {kNeedStationOnline, s.stationOnline},
        {kNeedStatusPageClosed, !s.statusPageActive},
        {kNeedMotorStopped, !s.converterRunning},
        {kNeedStations, !s.stationListEmpty},
    };
    unsigned unmet = 0;
    for (const auto& [need, ok] : met)
        if ((needs & need) && !ok) unmet |= need;
    return unmet;
}

}  // namespace

bool CommandEnabled(int command, const CommandState& s) {
    const unsigned needs = NeedsOf(command);
    return needs != kUnknown && Unmet(needs, s) == 0;
}

unsigned MissingNeeds(int command, const CommandState& s) {
    const unsigned needs = NeedsOf(command);
    return needs == kUnknown ? 0 : Unmet(needs, s);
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
