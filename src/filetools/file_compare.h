// SPDX-License-Identifier: GPL-3.0-or-later
// Comparison of parameter files (the parameter tables of the User Database): a file against its
// own factory defaults, or one file against another. Only reads.
//
// The comparison dialog, on a change of either list:
//     if (first or second has no selection) return;
//     Result<std::vector<Difference>> rows =
//         CompareParameterFiles(UserDb(), sideOf(list1), sideOf(list2), LanguageCompareColumns());
//     show the rows; the count is rows->size(); CompareNameColumnNarrowed(rows->size()) says
//     whether the name column gives room to the scroll bar.
// Its lists hold "Factory default" (CompareSide{}) followed by ListParameterFiles'(file_manage.h)
// files, CompareSide{entry.table}.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "data/parameter_record.h"
#include "data/store.h"

namespace velmora {

// One side: a parameter file's table, or, with an empty table, the factory defaults of the
// file on the other side (its own Default_Value column).
struct CompareSide {
    std::string table;

    bool IsFactoryDefault() const { return table.empty(); }
    bool operator==(const CompareSide&) const = default;
};

// The columns that give a parameter's name and options.
struct CompareColumns {
    std::string name = "Name_EN";
    std::string options = "Options_EN";
};
// Those of the language in use ("ID_ParaName", "ID_ParaMemo").
CompareColumns LanguageCompareColumns();

// One listed parameter: code, name, and the value of each side in display form ("-" where that
// side has no such code).
struct Difference {
    std::string code;
    std::string name;
    std::string first;
    std::string second;

    bool operator==(const Difference&) const = default;
};

// The text a stored value is shown as: an option parameter's option name ("---" for an index
// that names none; the three-digit codes E2.35 .. E2.49 excepted, which show their text), else
// the firmware version in its version form ("01V03"), else the value, a space and the unit, or
// the value alone when the unit is "NULL".
std::string CompareDisplayText(const ParameterRecord& record, const std::string& value,
                               std::string_view options);

// The parameters of `file` whose current value text differs from its default value text
// (exactly: "10" and "10.0" differ), in table order. `defaultsFirst` puts the default on the
// first side and the current value on the second.
std::vector<Difference> CompareWithDefaults(const std::vector<ParameterRecord>& file,
                                            const CompareColumns& columns, bool defaultsFirst);

// The parameters in which two files differ, their display texts compared exactly. The longer
// file is walked (the first when both are as long); a code only one file has is listed too,
// with "-" on the other side: those of the walked file in its order, then those of the other
// file in its order. Each value is shown with its own record's attribute, options and unit.
std::vector<Difference> CompareRecordLists(const std::vector<ParameterRecord>& first,
                                           const std::vector<ParameterRecord>& second,
                                           const CompareColumns& columns);

// The comparison of two sides read from the User Database. The same side twice (two factory
// defaults included) lists nothing.
Result<std::vector<Difference>> CompareParameterFiles(Database& user, const CompareSide& first,
                                                      const CompareSide& second,
                                                      const CompareColumns& columns);

// The headings of a saved comparison: code, name, and the two sides as the list titles them.
struct CompareHeadings {
    std::string code;
    std::string name;
    std::string first;
    std::string second;
};

// The comparison as CSV: the UTF-8 byte-order mark (spreadsheet programs read the names right),
// the headings, then a line per difference, each ended by "\n".
std::string DifferencesCsv(const std::vector<Difference>& rows, const CompareHeadings& headings);
// The same written to a file, replaced whole.
Status SaveDifferencesCsv(const std::string& path, const std::vector<Difference>& rows,
                          const CompareHeadings& headings);

// From this many rows on the comparison list shows a vertical scroll bar, and its name column
// gives it room.
inline constexpr std::size_t kCompareRowsBeforeScrolling = 19;
inline bool CompareNameColumnNarrowed(std::size_t rows) {
    return rows >= kCompareRowsBeforeScrolling;
}

}  // namespace velmora
