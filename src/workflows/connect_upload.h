// SPDX-License-Identifier: GPL-3.0-or-later
// Connect and Upload: a converter found by the device search becomes a new station under an
// automatic name, the line is opened at the settings it answered to, and its parameters are
// uploaded into the new station's table.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "data/store.h"
#include "program/app_state.h"
#include "stations/station_line.h"
#include "stations/station_registry.h"
#include "workflows/transfer.h"

namespace velmora {

// Automatic names run from KVD7700_000 to KVD7700_099.
inline constexpr const char kAutoStationPrefix[] = "KVD7700_";
inline constexpr int kAutoStationNames = 100;
// NodeTable may hold at most this many rows when a station is to be added automatically.
inline constexpr int kMaxAutoStationRows = 99;
inline constexpr const char* kAutoStationLimitText =
    "Number of slave node exceed limit, please delete the unused firstly.";

// The smallest automatic name that adding the station will accept whatever the converter's
// version: no Node and no table's name part equals it in any letter case. Checked before the
// search. Every failure is shown (message 39 when the line, or the line in force, holds its
// 31 stations, the limit box with more than 99 stations, a NodeTable that cannot be read) and
// returned.
Result<std::string> NextAutoStationName(Database& userDb,
                                        const std::optional<StationLine>& line = std::nullopt);

// Adds the station for the found converter: Node = name, NodeName = name + "_" + its version,
// its address, version and power, an empty comment, the line it was found on (none: the line
// settings in force), and a parameter table from the factory template of its version whose
// power-dependent codes take the module file's values in Current_Value only and whose H0.03
// holds the found address. Returns the NodeName.
Result<std::string> CreateConnectedStation(StationRegistry& doc, const std::string& name,
                                           const ConnectedConverter& converter,
                                           const std::optional<StationLine>& line = std::nullopt);

// Opens the line with PortNumber, BaudRate and CharFormat (the found settings) and sets
// PortOpen; NetworkConnected stays clear until the upload has ended. A port that cannot be
// opened is reported with the open-failure box.
Status OpenFoundLine();

// The upload into the new station: its whole table, from the found address, no version gaps.
TransferSettings ConnectedUploadSettings(const std::string& nodeName,
                                         const ConnectedConverter& converter);

}  // namespace velmora
