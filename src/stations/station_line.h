// SPDX-License-Identifier: GPL-3.0-or-later
// The line a station is reached on: its port, baud rate and character format. Kept in a table
// of our own in the User Database (StationLine: the station's NodeName and its line); NodeTable
// and the parameter tables keep their shape. A station without a row, or a database without
// the table, is on the line settings in force (the COMOption row), as every station was before
// stations had lines of their own.
//
//     Add Slave, station add --line:   NewStation::line, written with the station
//     station list, tree, scan:        StationLines(user)[nodeName]
//     station deleted (its transaction): ForgetStationLine(user, nodeName)
//     NodeName changed:                RenameStationLine(user, old, new)
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "data/store.h"

namespace velmora {

struct StationLine {
    // "COMn" (a number of ports.ini), a device path ("/dev/ttyUSB0",
    // "/dev/serial/by-id/..."), or "tcp://host:port".
    std::string port;
    int baudRate = 9600;
    int format = 0;  // CharFormat: 0 8N1, 1 8E1, 2 8O1, 3 8N2

    bool operator==(const StationLine&) const = default;
};

inline constexpr char kStationLineTable[] = "StationLine";

// The line settings in force: COMn of the COMOption row, its baud rate and format (COM1, 9600
// bit/s, 8N1 while the table has no row).
Result<StationLine> LineInForce(Database& user);

// The station's line: its row, or the line settings in force when it has none.
Result<StationLine> ReadStationLine(Database& user, const std::string& nodeName);
// The station's own row; none when it is on the line settings in force.
Result<std::optional<StationLine>> StoredStationLine(Database& user, const std::string& nodeName);
// The line of every station of NodeTable by NodeName, read at once (the station list and the
// tree show two hundred of them).
Result<std::map<std::string, StationLine>> StationLines(Database& user);

// Stores the station's line (creating the table when it is missing), refused when the line is
// not one ValidateStationLine accepts.
Status SetStationLine(Database& user, const std::string& nodeName, const StationLine& line);
// Forgets the station's line; nothing to do for a station without a row.
Status ForgetStationLine(Database& user, const std::string& nodeName);
// The line moves with a station whose NodeName changes.
Status RenameStationLine(Database& user, const std::string& from, const std::string& to);

// Two ports are one line when their texts are equal; "COM3" and "com3" are the same port.
bool SamePort(std::string_view a, std::string_view b);
// How many stations are on the port (stations without a row count on the line in force).
Result<int> StationsOnPort(Database& user, const std::string& port);

// A port is "COMn" (n >= 1), an absolute device path or "tcp://host:port", without blanks at
// its ends, commas or control characters; the baud rate one the serial port can be set to;
// the format 0..3.
Status ValidateStationLine(const StationLine& line);

// The baud rate and format arguments of the command line (--baud, --format, --line): a whole
// decimal or 0x number the serial port takes, and 0..3.
bool ParseLineBaud(std::string_view text, int& baudRate);
bool ParseLineFormat(std::string_view text, int& format);

// How the windows show a line: "COM3  19200  Even,8,1".
std::string StationLineShown(const StationLine& line);

// The Connection command for a station with a line of its own: opens its port (a COM name
// through the port map, a device path or tcp://host:port as --port takes them) at its baud rate
// and format, with the timings of a connected line; PortOpen and NetworkConnected are set on
// success. A port that cannot be opened is shown with the open-failure box and returned.
Status OpenStationLine(const StationLine& line);

// "PORT[,BAUD[,FORMAT]]"; a baud rate or format not given takes the one passed.
Result<StationLine> ParseStationLine(std::string_view text, int baudRate = 9600, int format = 0);
// "PORT,BAUD,FORMAT", which ParseStationLine reads back.
std::string StationLineText(const StationLine& line);

}  // namespace velmora
