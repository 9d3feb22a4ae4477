// SPDX-License-Identifier: GPL-3.0-or-later
// The spreadsheet of a station: a workbook of three sheets written with libxlsxwriter.
//   sheet 1, named after the station: A1:E1 "Device information" (merged, bold, centred),
//     B2:E2 the export time (merged, right-aligned), A3..E3 the headings (bold, centred),
//     A4..E4 name, drive model, firmware version, power capacity, comment
//   sheet 2, "Parameter": A1..F1 the headings (bold, centred), then one row per parameter in
//     table order: code, name, minimum, maximum, current and default value as the parameter
//     list shows them (English names and options), every cell text ("@"), left-aligned
//   sheet 3, "Reserved", empty
// Every column is as wide as its longest text needs (merged cells aside).
#pragma once

#include <array>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "data/param_value.h"
#include "data/parameter_record.h"
#include "stations/station_registry.h"

namespace velmora {

using ParameterCells = std::array<std::string, 6>;

struct SpreadsheetContent {
    std::string stationSheet;                // the first sheet's name
    std::string exportTime;                  // B2
    std::array<std::string, 5> device;       // A4..E4
    std::vector<ParameterCells> parameters;  // from row 2 of "Parameter"
};

// The station's name as a sheet name: each of : \ / ? * [ ] becomes "_", as does an apostrophe
// at either end; the name is cut to 31 characters; a name a sheet of the workbook already has
// ("Parameter", "Reserved", or the name the spreadsheet program keeps, "History", in any letter
// case) gets "_1" appended.
std::string SheetNameOf(std::string_view stationName);

// "03:04:05 PM, Monday, January 02, 2006": local time, English words whatever the locale.
std::string ExportTimeText(std::time_t when);

// The six cells of a parameter's row. `words` are the off words of the language in use,
// `versionPosition` the station's version position (for b0.30 and b0.31).
ParameterCells ParameterCellsOf(const ParameterRecord& record, const OffWords& words,
                                int versionPosition);

SpreadsheetContent MakeSpreadsheet(const StationRow& station,
                                   const std::vector<ParameterRecord>& rows, const OffWords& words,
                                   int versionPosition, std::time_t when);

// The width a column needs for these texts, in the spreadsheet's character units: wide
// (East Asian) characters count twice, bold text a little wider, plus a margin.
double FittedWidth(const std::vector<std::string_view>& texts, bool bold);

// Writes the workbook beside `path` and renames it into place; a failure leaves `path` as it
// was and says why. Every text reaches the workbook as well-formed UTF-8 without the characters
// XML forbids, so that the workbook is always well-formed whatever the store held.
Status WriteSpreadsheet(const std::string& path, const SpreadsheetContent& content);

}  // namespace velmora
