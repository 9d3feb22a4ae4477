// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/station_line.h"

#include <optional>

#include "base/text.h"
#include "comm/com_settings.h"
#include "comm/connection.h"
#include "comm/line.h"
#include "comm/port_map.h"
#include "comm/serial_port.h"
#include "data/value_text.h"
#include "program/prompt.h"

namespace velmora {

namespace {

// NodeName holds the station's NodeName from NodeTable, which is its table name ("Pump_01V03"):
// AddStation and DeleteStation pass the table, not the plain name.
constexpr char kStationColumn[] = "NodeName";
constexpr char kPortColumn[] = "Port";
constexpr char kBaudColumn[] = "BaudRate";
constexpr char kFormatColumn[] = "CharFormat";
// Serves both as the Port column's width and as the character limit ValidateStationLine enforces,
// so any stored port fits the column.
constexpr int kMaxPortCharacters = 255;

// The layout SetStationLine uses when it has to create the table.
std::vector<Column> StationLineColumns() {
    return {Column::Text(kStationColumn, 50), Column::Text(kPortColumn, kMaxPortCharacters),
            Column::Long(kBaudColumn), Column::SmallInt(kFormatColumn)};
}

// Keeps the rowid with the line so that SetStationLine and RenameStationLine can change the
// existing row in place instead of adding a second one.
struct StoredLine {
    long long rowid = 0;
    StationLine line;
};

// The stored rows by NodeName (the first row of a name counts); none without the table.
Result<std::map<std::string, StoredLine>> StoredLines(Database& user) {
    std::map<std::string, StoredLine> lines;
    Result<bool> exists = user.HasTable(kStationLineTable);
    if (!exists) return Error{exists.error()};
    // No table is not an error: the empty map sends every station to LineInForce.
    if (!*exists) return lines;
    Result<TableData> data = user.ReadTable(kStationLineTable);
    if (!data) return Error{data.error()};
    const int station = data->ColumnIndex(kStationColumn);
    const int port = data->ColumnIndex(kPortColumn);
    const int baud = data->ColumnIndex(kBaudColumn);
    const int format = data->ColumnIndex(kFormatColumn);
    // One missing column fails the whole read rather than returning lines with empty parts.
    if (station < 0 || port < 0 || baud < 0 || format < 0)
        return Error{std::string("The table ") + kStationLineTable + " lacks its columns."};
    auto text = [](const Row& row, int at) {
        return DatabaseValueToText(row.cells[static_cast<std::size_t>(at)]);
    };
    for (const Row& row : data->rows) {
        StoredLine stored;
        stored.rowid = row.rowid;
        stored.line.port = text(row, port);
        stored.line.baudRate = static_cast<int>(LeadingInt(text(row, baud)));
        stored.line.format = static_cast<int>(LeadingInt(text(row, format)));
        // emplace never replaces an entry, so when a name has several rows the first one read is
        // kept and the rest are ignored.
        lines.emplace(text(row, station), std::move(stored));
    }
    return lines;
}

std::vector<Field> LineFields(const std::string& nodeName, const StationLine& line) {
    return {{kStationColumn, Cell::Text(nodeName)},
            {kPortColumn, Cell::Text(line.port)},
            {kBaudColumn, Cell::Int(line.baudRate)},
            {kFormatColumn, Cell::Int(line.format)}};
}

}  // namespace

Result<StationLine> LineInForce(Database& user) {
    Result<ComOption> option = ReadComOption(user);
    if (!option) {
        // A COMOption table without its row leaves the program at its start-up settings;
        // stations are still counted and listed on them.
        Result<TableData> rows = user.ReadTable(kComOptionTable);
        // Only a table that reads with zero rows is tolerated; a read failure or a table with a
        // row that could not be read returns the original error.
        if (!rows || !rows->rows.empty()) return Error{option.error()};
        option = ComOption{};
    }
    StationLine line;
    // The port text is built from the interface number, e.g. interfaceNumber 3 gives "COM3".
    line.port = Format("COM%d", option->interfaceNumber);
    line.baudRate = BaudRateOfIndex(option->baudIndex);
    line.format = option->format;
    return line;
}

Result<StationLine> ReadStationLine(Database& user, const std::string& nodeName) {
    Result<std::map<std::string, StoredLine>> stored = StoredLines(user);
    if (!stored) return Error{stored.error()};
    if (auto found = stored->find(nodeName); found != stored->end()) return found->second.line;
    return LineInForce(user);
}

// Unlike ReadStationLine, this tells an own row apart from the fallback, which callers need to
// know whether the station follows the settings in force.
Result<std::optional<StationLine>> StoredStationLine(Database& user, const std::string& nodeName) {
    Result<std::map<std::string, StoredLine>> stored = StoredLines(user);
    if (!stored) return Error{stored.error()};
    if (auto found = stored->find(nodeName); found != stored->end())
        return std::optional<StationLine>(found->second.line);
    return std::optional<StationLine>();
}

Result<std::map<std::string, StationLine>> StationLines(Database& user) {
    Result<std::map<std::string, StoredLine>> stored = StoredLines(user);
    if (!stored) return Error{stored.error()};
    Result<TableData> nodes = user.ReadTable(kNodeTable);
    if (!nodes) return Error{nodes.error()};
    const int nameAt = nodes->ColumnIndex("NodeName");
    std::map<std::string, StationLine> lines;
    // A NodeTable without a NodeName column gives an empty map, not an error.
    if (nameAt < 0) return lines;
    // Read once, and only when a station needs it.
    std::optional<StationLine> inForce;
    for (const Row& row : nodes->rows) {
        const std::string name = DatabaseValueToText(row.cells[static_cast<std::size_t>(nameAt)]);
        if (auto found = stored->find(name); found != stored->end()) {
            lines.emplace(name, found->second.line);
            continue;
        }
        // When every station has its own row, COMOption is never read, so an unreadable COMOption
        // then cannot fail the listing.
        if (!inForce) {
            Result<StationLine> line = LineInForce(user);
            if (!line) return Error{line.error()};
            inForce = *line;
        }
        lines.emplace(name, *inForce);
    }
    return lines;
}

Status SetStationLine(Database& user, const std::string& nodeName, const StationLine& line) {
    // Validation comes before the transaction so that an invalid line writes nothing.
    if (Status ok = ValidateStationLine(line); !ok) return ok;
    Result<Transaction> tx = Transaction::Begin(user);
    if (!tx) return Error{tx.error()};
    Result<bool> exists = user.HasTable(kStationLineTable);
    if (!exists) return Error{exists.error()};
    if (!*exists)
        if (Status s = user.CreateTable(kStationLineTable, StationLineColumns()); !s) return s;
    Result<std::map<std::string, StoredLine>> stored = StoredLines(user);
    if (!stored) return Error{stored.error()};
    // Only the first row of the name is updated; it is the one StoredLines reports, so the update
    // is what later reads see.
    if (auto found = stored->find(nodeName); found != stored->end()) {
        if (Status s =
                user.UpdateRow(kStationLineTable, found->second.rowid, LineFields(nodeName, line));
            !s)
            return s;
    } else {
        Result<long long> added = user.InsertRow(kStationLineTable, LineFields(nodeName, line));
        if (!added) return Error{added.error()};
    }
    return tx->Commit();
}

Status ForgetStationLine(Database& user, const std::string& nodeName) {
    Result<bool> exists = user.HasTable(kStationLineTable);
    if (!exists) return Error{exists.error()};
    // Without the table there is nothing to forget, and no transaction is begun.
    if (!*exists) return Status::Ok();
    Result<Transaction> tx = Transaction::Begin(user);
    if (!tx) return Error{tx.error()};
    // Every row of the name goes, so that no stale line waits for a station of the same name.
    for (;;) {
        Result<long long> rowid =
            user.FindFirstRow(kStationLineTable, kStationColumn, Cell::Text(nodeName));
        if (!rowid) return Error{rowid.error()};
        // FindFirstRow's 0 is taken as "no row left"; each turn deletes one row, so the loop ends
        // once the name has none.
        if (*rowid == 0) break;
        if (Status s = user.DeleteRow(kStationLineTable, *rowid); !s) return s;
    }
    return tx->Commit();
}

Status RenameStationLine(Database& user, const std::string& from, const std::string& to) {
    // Must return before ForgetStationLine(to): with equal names that would delete the station's
    // own row before it could be kept.
    if (from == to) return Status::Ok();
    Result<std::map<std::string, StoredLine>> stored = StoredLines(user);
    if (!stored) return Error{stored.error()};
    // The lookup is made before rows named `to` are deleted; the row found is named `from`, which
    // differs from `to` here.
    auto found = stored->find(from);
    // A station on the line in force stays on it under its new name; but a stale row under
    // the new name must not give it another line.
    Result<Transaction> tx = Transaction::Begin(user);
    if (!tx) return Error{tx.error()};
    if (Status s = ForgetStationLine(user, to); !s) return s;
    // A station without its own row has nothing to move: it stays on the settings in force under
    // its new name.
    if (found != stored->end()) {
        if (Status s = user.UpdateRow(kStationLineTable, found->second.rowid,
                                      {{kStationColumn, Cell::Text(to)}});
            !s)
            return s;
    }
    return tx->Commit();
}

bool SamePort(std::string_view a, std::string_view b) {
    const int na = PortNumberOfName(a);
    const int nb = PortNumberOfName(b);
    // When either side yields a positive COM number the numbers alone decide; otherwise the texts
    // must match exactly, so device paths differing only in letter case are different ports.
    if (na > 0 || nb > 0) return na == nb;
    return a == b;
}

Result<int> StationsOnPort(Database& user, const std::string& port) {
    Result<std::map<std::string, StationLine>> lines = StationLines(user);
    if (!lines) return Error{lines.error()};
    Result<TableData> nodes = user.ReadTable(kNodeTable);
    if (!nodes) return Error{nodes.error()};
    const int nameAt = nodes->ColumnIndex("NodeName");
    if (nameAt < 0) return 0;
    // Rows, not names: two rows of one name are two stations on the line.
    int count = 0;
    for (const Row& row : nodes->rows) {
        auto found = lines->find(DatabaseValueToText(row.cells[static_cast<std::size_t>(nameAt)]));
        if (found != lines->end() && SamePort(found->second.port, port)) ++count;
    }
    return count;
}

Status ValidateStationLine(const StationLine& line) {
    const std::string& port = line.port;
    // Visible renders the port for the messages below, so unprintable characters in a refused port
    // still show.
    const std::string shown = "\"" + Visible(port) + "\"";
    if (port.empty()) return Error{"A station's line needs a port."};
    // Checked before the kind of port: a port passing here has no commas, which keeps
    // StationLineText's comma-separated form readable by ParseStationLine.
    if (!IsValidUtf8(port) || HasControlCharacter(port) || port.find(',') != std::string::npos ||
        Trim(port) != port || CharacterCount(port) > static_cast<std::size_t>(kMaxPortCharacters))
        return Error{"The port " + shown + " is not one a line can be opened on."};
    const bool comName = PortNumberOfName(port) > 0;
    // front() is reached only for a non-empty port, the empty one having returned above.
    const bool path = port.front() == '/';
    const bool tcp = port.rfind("tcp://", 0) == 0 && port.size() > 6;
    if (!comName && !path && !tcp)
        return Error{"The port " + shown + " is neither COMn, a device path nor tcp://host:port."};
    // The speed found is discarded; the call serves only as the test of whether the rate is
    // settable.
    speed_t speed{};
    if (!BaudRateToSpeed(line.baudRate, speed))
        return Error{
            Format("The baud rate %d is not one a serial port can be set to.", line.baudRate)};
    if (line.format < 0 || line.format > 3)
        return Error{Format("The character format %d is not 0, 1, 2 or 3.", line.format)};
    return Status::Ok();
}

bool ParseLineBaud(std::string_view text, int& baudRate) {
    // The number must lie in 1..4000000 and also map to a serial speed; baudRate is written only
    // when both hold and is left untouched on failure.
    std::optional<long long> value = ParseWholeNumber(text, 1, 4000000);
    speed_t speed{};
    if (!value || !BaudRateToSpeed(static_cast<int>(*value), speed)) return false;
    baudRate = static_cast<int>(*value);
    return true;
}

bool ParseLineFormat(std::string_view text, int& format) {
    std::optional<long long> value = ParseWholeNumber(text, 0, 3);
    // format is written only for 0..3; on failure it keeps its previous value.
    if (!value) return false;
    format = static_cast<int>(*value);
    return true;
}

// Trace: "COM3,19200" gives port "COM3", baud 19200 and the format passed in; "COM3" alone keeps
// both passed values; "/dev/ttyUSB0,9600,1" sets all three.
Result<StationLine> ParseStationLine(std::string_view text, int baudRate, int format) {
    StationLine line;
    line.baudRate = baudRate;
    line.format = format;
    const std::size_t comma = text.find(',');
    // Without a comma substr(0, npos) takes the whole text as the port.
    line.port = std::string(text.substr(0, comma));
    if (comma != std::string_view::npos) {
        std::string_view rest = text.substr(comma + 1);
        const std::size_t second = rest.find(',');
        if (!ParseLineBaud(rest.substr(0, second), line.baudRate))
            return Error{"unsupported baud rate '" + std::string(rest.substr(0, second)) +
                         "' in the line '" + std::string(text) + "'"};
        // The format field is everything after the second comma.
        if (second != std::string_view::npos &&
            !ParseLineFormat(rest.substr(second + 1), line.format))
            return Error{"the format of the line '" + std::string(text) + "' is not 0, 1, 2 or 3"};
    }
    // The whole line is validated, including the baud rate and format passed in as defaults.
    if (Status ok = ValidateStationLine(line); !ok) return Error{ok.error()};
    return line;
}

std::string StationLineShown(const StationLine& line) {
    // An empty label falls back to the format's number.
    std::string_view format = FormatLabel(line.format);
    return line.port + "  " + std::to_string(line.baudRate) + "  " +
           (format.empty() ? std::to_string(line.format) : std::string(format));
}

Status OpenStationLine(const StationLine& line) {
    // A COM name goes through Connection with its number; the baud rate is passed to it, so only
    // CharFormat is set here.
    if (int number = PortNumberOfName(line.port); number > 0) {
        CharFormat = line.format;
        return Connection(number, line.baudRate);
    }
    // The globals are set before the open so that the open and later exchanges use this line's
    // settings.
    BaudRate = line.baudRate;
    CharFormat = line.format;
    UseConnectedTimings();
    Result<std::string> device = ResolvePort(line.port);
    if (device && SerialPort().OpenDevice(*device, line.baudRate, line.format, line.port)) {
        // PortOpen is set only after the device opened; ReconnectIfOpen then runs on the open
        // port.
        PortOpen = 1;
        ReconnectIfOpen();
        return Status::Ok();
    }
    // On failure PortOpen is cleared and the box is shown here; the same text is returned, so a
    // caller that shows its error again would show it twice.
    PortOpen = 0;
    std::string text =
        OpenFailureText(device ? SerialPort::LastOpenError()
                               : PortOpenError{PortOpenFailure::kNotFound, device.error()});
    ShowError(text);
    return Error{text};
}

std::string StationLineText(const StationLine& line) {
    // The inverse of ParseStationLine; it reads back only because ValidateStationLine keeps commas
    // out of the port.
    return line.port + "," + std::to_string(line.baudRate) + "," + std::to_string(line.format);
}

}  // namespace velmora
