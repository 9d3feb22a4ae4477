// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter files kept in the User Database: every table named <file>_<version>, with the
// station that uses it, and the deletion of one that no station uses.
//
// The management dialog fills its list from ListParameterFiles, enables Delete while the
// selected entry is not InUse(), and on Delete:
//     if (Status s = DeleteParameterFile(UserDb(), entry.table); !s) { report s.error(); return; }
//     remove the row; select RowAfterDeletion(row, rowsBefore) (none: the list is empty);
//     StationColumnNarrowed(rows) says whether the station column gives room to the scroll bar.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "data/store.h"

namespace velmora {

// What the list shows for a file no station uses.
inline constexpr char kNoStation[] = "-";

struct ParameterFileEntry {
    std::string table;    // <file>_<version>
    std::string name;     // the table name without its last six characters
    std::string version;  // its last five characters
    // Name part of the NodeParameter of the first station whose NodeName is the table;
    // kNoStation when no station has it.
    std::string station;

    bool InUse() const { return station != kNoStation; }
};

// Every parameter file in the order the tables were created. Tables whose names have no "_"
// and at least six characters after the name (the station list, the line settings, the version
// differences) are not parameter files.
Result<std::vector<ParameterFileEntry>> ListParameterFiles(Database& user);

// Drops the table of an unused parameter file in one transaction. Refused, with the file left
// as it was, when the table is not a parameter file, does not exist, a station uses it, or the
// store refuses the drop.
Status DeleteParameterFile(Database& user, const std::string& table);

// The row to select after row `deleted` of `rowsBefore` rows went: the row that moved into its
// place, or the new last row when the last went; none when the list is now empty.
std::optional<std::size_t> RowAfterDeletion(std::size_t deleted, std::size_t rowsBefore);

// From this many rows on the list shows a vertical scroll bar and its station column gives it
// room.
inline constexpr std::size_t kManageRowsBeforeScrolling = 17;
inline bool StationColumnNarrowed(std::size_t rows) {
    return rows >= kManageRowsBeforeScrolling;
}

}  // namespace velmora
