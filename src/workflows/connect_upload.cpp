// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/connect_upload.h"

#include <algorithm>

#include "base/text.h"
#include "comm/connection.h"
#include "comm/serial_port.h"
#include "data/value_text.h"
#include "program/app_state.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"

namespace velmora {

namespace {

// Shown here, so that the command never ends without a word.
Error Reported(std::string text) {
    ShowError(text);
    return Error{std::move(text)};
}

}  // namespace

Result<std::string> NextAutoStationName(Database& userDb, const std::optional<StationLine>& line) {
    Result<TableData> nodes = userDb.ReadTable(kNodeTable);
    if (!nodes) return Reported(nodes.error());
    // A found converter is a new station like any other: beyond the limit of its line (the
    // line in force before a search), message 39 first, as Add Slave and an import say it.
    Result<bool> full = StationLimitReached(userDb, line);
    if (!full) return Reported(full.error());
    if (*full) {
        ShowMessage(kMsgStationLimit);
        return Error{OkMessageText(kMsgStationLimit)};
    }
    if (nodes->rows.size() > static_cast<std::size_t>(kMaxAutoStationRows))
        return Reported(kAutoStationLimitText);
    const int nodeAt = nodes->ColumnIndex("Node");
    std::vector<std::string> nodeNames;
    if (nodeAt >= 0)
        for (const Row& row : nodes->rows)
            nodeNames.push_back(DatabaseValueToText(row.cells[static_cast<std::size_t>(nodeAt)]));
    for (int i = 0; i < kAutoStationNames; ++i) {
        std::string name = kAutoStationPrefix + Format("%.3d", i);
        // The converter's version is not known before the search, so the name must be free
        // under every version and in every letter case, as adding the station will demand.
        const bool listed = std::any_of(nodeNames.begin(), nodeNames.end(),
                                        [&](const auto& n) { return EqualsIgnoreCase(n, name); });
        if (listed) continue;
        Result<bool> free = StationNameFreeInAnyVersion(userDb, name);
        if (!free) return Reported(free.error());
        if (*free) return name;
    }
    return Reported(kAutoStationLimitText);
}

Result<std::string> CreateConnectedStation(StationRegistry& doc, const std::string& name,
                                           const ConnectedConverter& converter,
                                           const std::optional<StationLine>& line) {
    NewStation station;
    station.name = name;
    station.version = converter.version;
    station.power = converter.power;
    station.address = std::to_string(converter.foundAddress);
    station.comment = "";
    station.line = line;
    if (Status s = doc.AddStation(station, ModuleValues::CurrentOnly); !s) return Error{s.error()};
    return name + "_" + converter.version;
}

Status OpenFoundLine() {
    if (SerialPort().Open(PortNumber.load(), BaudRate.load())) {
        PortOpen = 1;
        return Status::Ok();
    }
    PortOpen = 0;
    std::string text = OpenFailureText(SerialPort::LastOpenError());
    ShowError(text);
    return Error{text};
}

TransferSettings ConnectedUploadSettings(const std::string& nodeName,
                                         const ConnectedConverter& converter) {
    TransferSettings settings;
    settings.upload = true;
    settings.groupScope = false;
    settings.table = nodeName;
    settings.address = converter.foundAddress;
    settings.gapHandling = false;
    settings.options = ReadTransferOptions(AppState::Get().Paths().settingsFile);
    return settings;
}

}  // namespace velmora
