#include "workflows/connect_upload.h"

#include <set>

#include "base/text.h"
#include "comm/connection.h"
#include "comm/serial_port.h"
#include "data/value_text.h"
#include "program/app_state.h"
#include "program/prompt.h"

namespace velmora {

Result<std::string> NextAutoStationName(Database& userDb) {
    Result<TableData> nodes = userDb.ReadTable(kNodeTable);
    if (!nodes) return Error{nodes.error()};
    if (nodes->rows.size() > static_cast<std::size_t>(kMaxAutoStationRows)) {
        ShowError(kAutoStationLimitText);
        return Error{kAutoStationLimitText};
    }
    const int nodeAt = nodes->ColumnIndex("Node");
    const std::string prefix = kAutoStationPrefix;
    std::set<std::string> used;
    if (nodeAt >= 0) {
        for (const Row& row : nodes->rows) {
            std::string node = DatabaseValueToText(row.cells[static_cast<std::size_t>(nodeAt)]);
            if (node.compare(0, prefix.size(), prefix) == 0) used.insert(std::move(node));
        }
    }
    for (int i = 0; i < kAutoStationNames; ++i) {
        std::string name = prefix + Format("%.3d", i);
        if (!used.count(name)) return name;
    }
    // Not reached with at most 99 rows; kept so that a changed limit cannot loop or overflow.
    ShowError(kAutoStationLimitText);
    return Error{kAutoStationLimitText};
}

Result<std::string> CreateConnectedStation(StationRegistry& doc, const std::string& name,
                                           const ConnectedConverter& converter) {
    NewStation station;
    station.name = name;
    station.version = converter.version;
    station.power = converter.power;
    station.address = std::to_string(converter.foundAddress);
    station.comment = "";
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
