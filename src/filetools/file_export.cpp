// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/file_export.h"

#include <algorithm>

#include "base/text.h"
#include "data/parameter_table.h"
#include "filetools/parameter_file.h"
#include "filetools/spreadsheet_export.h"
#include "program/app_state.h"
#include "program/language.h"

namespace velmora {

namespace {

// Checks the length first so the substring never starts before the text; "a.KVP" against ".kvp"
// compares ".KVP", which matches in any letter case.
bool EndsWithIgnoreCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           EqualsIgnoreCase(text.substr(text.size() - end.size()), end);
}

}  // namespace

std::optional<ExportFormat> ExportFormatOf(std::string_view path) {
    if (EndsWithIgnoreCase(path, ".kvp")) return ExportFormat::ParameterFile;
    if (EndsWithIgnoreCase(path, ".xlsx")) return ExportFormat::Spreadsheet;
    return std::nullopt;
}

std::string ExportPathFor(const std::string& path, ExportFormat format) {
    if (ExportFormatOf(path) == format) return path;
    // Appends "x" to any letter case of ".xls", so "plan.XLS" becomes "plan.XLSx", which
    // ExportFormatOf reads as a spreadsheet.
    if (format == ExportFormat::Spreadsheet && EndsWithIgnoreCase(path, ".xls")) return path + "x";
    return path + (format == ExportFormat::ParameterFile ? ".kvp" : ".xlsx");
}

// Returns the first station whose Node matches exactly; a registry read error is passed on
// unchanged.
Checked<StationRow> FindStation(StationRegistry& registry, const std::string& node) {
    Result<std::vector<StationRow>> stations = registry.Stations();
    if (!stations) return Error{stations.error()};
    for (StationRow& s : *stations)
        if (s.node == node) return std::move(s);
    return KeyedText{"ID_EXPORT_NO_SLAVE", {node}};
}

Checked<Done> ExportStation(Database& user, const StationRow& station, const std::string& path,
                            ExportFormat format, std::time_t when) {
    // Every failure, from reading the table or from writing, is reported with the station's name
    // and the reason.
    auto failed = [&station](const std::string& why) {
        return KeyedText{"ID_EXPORT_FAILED", {station.node, why}};
    };
    Result<std::vector<ParameterRecord>> rows = ReadParameterTable(user, station.nodeName);
    if (!rows) return failed(rows.error());
    Status written;
    if (format == ExportFormat::ParameterFile) {
        written =
            WriteParameterFile(path, ParameterFileOf(station.node, station.version, station.address,
                                                     station.power, station.comment, *rows));
    } else {
        // A negative position from the application state is taken as 0.
        const int position = std::max(0, AppState::Get().VersionPosition(station.version));
        const OffWords words{LoadText("ID_MIN"), LoadText("ID_MINS8")};
        written = WriteSpreadsheet(path, MakeSpreadsheet(station, *rows, words, position, when));
    }
    // Both writers report through the one Status, so either format's failure takes this path.
    if (!written) return failed(written.error());
    return Done{};
}

}  // namespace velmora
