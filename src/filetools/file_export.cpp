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
    if (format == ExportFormat::Spreadsheet && EndsWithIgnoreCase(path, ".xls")) return path + "x";
    return path + (format == ExportFormat::ParameterFile ? ".kvp" : ".xlsx");
}

Result<StationRow> FindStation(StationRegistry& registry, const std::string& node) {
    Result<std::vector<StationRow>> stations = registry.Stations();
    if (!stations) return Error{stations.error()};
    for (StationRow& s : *stations)
        if (s.node == node) return std::move(s);
    return Error{"There is no slave named \"" + node + "\"."};
}

Status ExportStation(Database& user, const StationRow& station, const std::string& path,
                     ExportFormat format, std::time_t when) {
    Result<std::vector<ParameterRecord>> rows = ReadParameterTable(user, station.nodeName);
    if (!rows) return Error{"The slave " + station.node + " was not exported: " + rows.error()};
    Status written;
    if (format == ExportFormat::ParameterFile) {
        written =
            WriteParameterFile(path, ParameterFileOf(station.node, station.version, station.address,
                                                     station.power, station.comment, *rows));
    } else {
        const int position = std::max(0, AppState::Get().VersionPosition(station.version));
        const OffWords words{LoadText("ID_MIN"), LoadText("ID_MINS8")};
        written = WriteSpreadsheet(path, MakeSpreadsheet(station, *rows, words, position, when));
    }
    if (!written)
        return Error{"The slave " + station.node + " was not exported: " + written.error()};
    return Status::Ok();
}

}  // namespace velmora
