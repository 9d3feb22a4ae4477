// SPDX-License-Identifier: GPL-3.0-or-later
// Export of a station: its ".kvp" parameter file (which the import reads back) or its
// spreadsheet (which it does not). Either is written beside the target and renamed into place,
// so a failed or interrupted export never replaces a good file with part of one.
//
// The export command, after its format dialog and the save dialog:
//     Checked<StationRow> station = FindStation(doc, AppState::Get().Selected().node);
//     Checked<Done> s = ExportStation(UserDb(), *station, ExportPathFor(chosen, format), format);
//     if (!s) error box s.shown();
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "data/store.h"
#include "filetools/keyed_text.h"
#include "stations/station_registry.h"

namespace velmora {

enum class ExportFormat {
    ParameterFile,  // ".kvp"
    Spreadsheet,    // ".xlsx"
};

// The format a path's extension asks for (".kvp" or ".xlsx", in any letter case); none for any
// other extension.
std::optional<ExportFormat> ExportFormatOf(std::string_view path);

// The path with the format's extension: kept when it has it, ".xls" made ".xlsx" (there is no
// writer of the old format), appended otherwise.
std::string ExportPathFor(const std::string& path, ExportFormat format);

// The station whose name (Node) is `node`, as the registry lists it; ID_EXPORT_NO_SLAVE (the
// name) when there is none.
Checked<StationRow> FindStation(StationRegistry& registry, const std::string& node);

// Writes the station's table (station.nodeName) of the User Database to `path` in the format.
// The spreadsheet's off words come from the language in use and its time stamp is `when`.
// Refused with ID_EXPORT_FAILED (the station's name, the reason of the store or the system).
Checked<Done> ExportStation(Database& user, const StationRow& station, const std::string& path,
                            ExportFormat format, std::time_t when = std::time(nullptr));

}  // namespace velmora
