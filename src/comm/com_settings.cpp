// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/com_settings.h"

#include <algorithm>
#include <filesystem>

#include "base/text.h"
#include "comm/serial_port.h"
#include "comm/usb_adapter.h"
#include "data/value_text.h"
#include "program/prompt.h"

namespace velmora {

std::string PortListText(const PortEntry& port) {
    if (port.device.rfind("tcp://", 0) == 0) return port.name + "  (" + port.device + ")";
    std::error_code ec;
    // A by-id link of an adapter not plugged in shows as it is.
    std::string device = port.device;
    // The error_code overloads keep exists and canonical from throwing; a failed canonical leaves
    // the configured path.
    if (std::filesystem::exists(port.device, ec)) {
        std::string path = std::filesystem::canonical(port.device, ec).string();
        if (!ec) device = path;
    }
    std::string byId = ByIdName(port.device);
    return port.name + "  (" + device + (byId.empty() ? "" : ", " + byId) + ")";
}

namespace {

// Indexed by the CharFormat selector 0..3.
constexpr std::array<std::string_view, 4> kFormatLabels = {"N,8,1", "Even,8,1", "Odd,8,1", "N,8,2"};

}  // namespace

int BaudRateOfIndex(int index) {
    if (index < 0 || index >= static_cast<int>(kBaudRates.size())) return kBaudRates[0];
    return kBaudRates[static_cast<std::size_t>(index)];
}

int BaudIndexOf(int baudRate) {
    // 9600 and every unlisted rate share index 0, so BaudRateOfIndex(BaudIndexOf(x)) is 9600 for
    // any other x.
    if (baudRate == 19200) return 1;
    if (baudRate == 38400) return 2;
    return 0;
}

std::string_view FormatLabel(int format) {
    if (format < 0 || format >= static_cast<int>(kFormatLabels.size())) return {};
    return kFormatLabels[static_cast<std::size_t>(format)];
}

Result<ComOption> ReadComOption(Database& userDb) {
    Result<TableData> data = userDb.ReadTable(kComOptionTable);
    if (!data) return Error{data.error()};
    if (data->rows.empty())
        return Error{"In the database file \"" + userDb.path() + "\", the table " +
                     kComOptionTable + " holds no row of communication settings."};
    // Only the first row is read. A missing column gives 0, and each cell goes through LeadingInt,
    // so "2" gives 2 and a non-number gives 0.
    const Row& row = data->rows.front();
    auto field = [&](const char* name) {
        int at = data->ColumnIndex(name);
        if (at < 0) return 0;
        return static_cast<int>(
            LeadingInt(DatabaseValueToText(row.cells[static_cast<std::size_t>(at)])));
    };
    ComOption option;
    option.interfaceNumber = field("Interface");
    option.baudIndex = field("Baudrate");
    option.format = field("Format");
    return option;
}

Status WriteComOption(Database& userDb, const ComOption& option) {
    Result<TableData> data = userDb.ReadTable(kComOptionTable);
    if (!data) return Error{data.error()};
    if (data->rows.empty())
        return Error{"In the database file \"" + userDb.path() + "\", the table " +
                     kComOptionTable + " holds no row of communication settings."};
    // The table is read again only to find the rowid of its first row, the same row that
    // ReadComOption reads.
    return userDb.UpdateRow(kComOptionTable, data->rows.front().rowid,
                            {{"Interface", Cell::Int(option.interfaceNumber)},
                             {"Baudrate", Cell::Int(option.baudIndex)},
                             {"Format", Cell::Int(option.format)}});
}

Result<std::vector<PortEntry>> ListSerialPorts() {
    std::vector<PortEntry> ports = ListPorts();
    if (ports.empty()) {
        const std::string text = "No valid port!";
        // The box is shown here already, so callers get the text only as the error and need not
        // show it again.
        ShowError(text);
        return Error{text};
    }
    return SortPortsByNumber(std::move(ports));
}

std::vector<PortEntry> SortPortsByNumber(std::vector<PortEntry> ports) {
    // stable_sort keeps ports whose names give equal numbers in their list order.
    std::stable_sort(ports.begin(), ports.end(), [](const PortEntry& a, const PortEntry& b) {
        return PortNumberOfName(a.name) < PortNumberOfName(b.name);
    });
    return ports;
}

ComSettingsEdit::ComSettingsEdit(std::vector<PortEntry> ports, const ComOption& stored)
    : ports_(SortPortsByNumber(std::move(ports))), formatBefore_(CharFormat.load()) {
    const std::string storedName = "COM" + std::to_string(stored.interfaceNumber);
    // If no port is named COM<n> for the stored n (3 looks for "COM3"), portIndex_ stays 0, the
    // first port.
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        if (ports_[i].name == storedName) {
            portIndex_ = static_cast<int>(i);
            break;
        }
    }
    SelectBaud(stored.baudIndex);
    // Formats 0..2 as stored; anything else is shown, and used, as 8N2.
    SelectFormat(stored.format >= 0 && stored.format <= 2 ? stored.format : 3);
}

void ComSettingsEdit::SelectPort(int index) {
    // An index outside the list leaves the selection unchanged, so portIndex_ stays valid whenever
    // ports_ is not empty.
    if (index >= 0 && index < static_cast<int>(ports_.size())) portIndex_ = index;
}

void ComSettingsEdit::SelectBaud(int index) {
    // Unlike SelectPort, an index out of range resets the choice to 0 (9600).
    baudIndex_ = index >= 0 && index < static_cast<int>(kBaudRates.size()) ? index : 0;
}

void ComSettingsEdit::SelectFormat(int format) {
    // A selector out of range is ignored, leaving both format_ and CharFormat as they were.
    if (format < 0 || format > 3) return;
    format_ = format;
    CharFormat = format;
}

Result<ComSettingsEdit::Chosen> ComSettingsEdit::Accept(Database& userDb) {
    if (ports_.empty()) return Error{"No valid port!"};
    Chosen chosen;
    // portIndex_ is in range here because ports_ is not empty and only SelectPort, which checks
    // the range, changes it.
    chosen.portNumber = PortNumberOfName(ports_[static_cast<std::size_t>(portIndex_)].name);
    chosen.baudRate = BaudRateOfIndex(baudIndex_);
    chosen.format = format_;
    // The row keeps the baud index, not the rate itself.
    if (Status s = WriteComOption(userDb, {chosen.portNumber, baudIndex_, format_}); !s)
        return Error{s.error()};
    return chosen;
}

void ComSettingsEdit::Cancel() {
    CharFormat = formatBefore_;
}

}  // namespace velmora
