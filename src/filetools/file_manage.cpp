// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/file_manage.h"

#include <algorithm>

#include "data/value_text.h"
#include "stations/station_registry.h"

namespace velmora {

namespace {

// One row of the station list, with its NodeName and NodeParameter cells turned into text.
struct StationUse {
    std::string nodeName;
    std::string parameter;
};

// Reads the whole station list once and keeps one StationUse per row, in the order the rows are
// read, so "first row" in StationOf means first in this order. Both columns are found by name, and
// a negative index means the column is missing. Any failure returns only the error, never a
// partial list.
Result<std::vector<StationUse>> StationUses(Database& user) {
    Result<TableData> nodes = user.ReadTable(kNodeTable);
    if (!nodes) return Error{nodes.error()};
    const int nameAt = nodes->ColumnIndex("NodeName");
    const int parameterAt = nodes->ColumnIndex("NodeParameter");
    if (nameAt < 0 || parameterAt < 0)
        return Error{"The station list of \"" + user.path() +
                     "\" lacks the column NodeName or NodeParameter."};
    std::vector<StationUse> uses;
    uses.reserve(nodes->rows.size());
    // The indexes were checked as non-negative above, so the casts cannot wrap.
    for (const Row& row : nodes->rows)
        uses.push_back({DatabaseValueToText(row.cells[static_cast<std::size_t>(nameAt)]),
                        DatabaseValueToText(row.cells[static_cast<std::size_t>(parameterAt)])});
    return uses;
}

// The station of the first row whose NodeName is the table, or kNoStation.
std::string StationOf(const std::vector<StationUse>& uses, const std::string& table) {
    // A linear scan where the first match wins, so a later row with the same NodeName is never
    // reported.
    for (const StationUse& u : uses) {
        if (u.nodeName != table) continue;
        // NodeParameter names the table the station uses; its name part is the station.
        const std::string station = NamePart(u.parameter);
        // When NamePart gives an empty text, the NodeParameter is returned as it stands instead of
        // an empty name part.
        return station.empty() ? u.parameter : station;
    }
    return kNoStation;
}

}  // namespace

// Reads the table names and the station list before building anything, so either failure returns
// its error and no list. Each table is then checked against every station row, so the work grows
// with tables times rows.
Result<std::vector<ParameterFileEntry>> ListParameterFiles(Database& user) {
    Result<std::vector<std::string>> tables = user.TableNames();
    if (!tables) return Error{tables.error()};
    Result<std::vector<StationUse>> uses = StationUses(user);
    if (!uses) return Error{uses.error()};
    std::vector<ParameterFileEntry> files;
    for (const std::string& t : *tables) {
        std::string version = VersionPart(t);
        // A table without a version part is not a parameter file and is skipped.
        if (version.empty()) continue;
        files.push_back({t, NamePart(t), std::move(version), StationOf(*uses, t)});
    }
    return files;
}

// The name is checked before the transaction is begun. The existence check, the use check and the
// drop all run inside the transaction, so they all see the same state of the store.
Status DeleteParameterFile(Database& user, const std::string& table) {
    if (VersionPart(table).empty())
        return Error{"\"" + table +
                     "\" is not the name of a parameter file (name, \"_\", version)."};
    Result<Transaction> tx = Transaction::Begin(user);
    if (!tx) return Error{"The parameter file \"" + table + "\" was not deleted: " + tx.error()};
    // Names are matched exactly: the store would take "pump_01V03" for "Pump_01V03", whose
    // station the check below would then not find.
    Result<std::vector<std::string>> tables = user.TableNames();
    if (!tables) return Error{tables.error()};
    if (std::find(tables->begin(), tables->end(), table) == tables->end())
        return Error{"There is no parameter file \"" + table + "\"."};
    Result<std::vector<StationUse>> uses = StationUses(user);
    if (!uses) return Error{uses.error()};
    // Refused if any station row names this table, even when that row is not the first.
    if (std::string station = StationOf(*uses, table); station != kNoStation)
        return Error{"The parameter file \"" + table + "\" is used by the station \"" + station +
                     "\" and cannot be deleted."};
    if (Status dropped = user.DropTable(table); !dropped)
        return Error{"The parameter file \"" + table + "\" was not deleted: " + dropped.error()};
    // The commit comes last, so a failure here is also reported as the file not having been
    // deleted.
    if (Status done = tx->Commit(); !done)
        return Error{"The parameter file \"" + table + "\" was not deleted: " + done.error()};
    return Status::Ok();
}

// Worked examples: with 5 rows, deleting row 2 gives 2, which is the row that moved up. Deleting
// row 4 gives 3, since 4 + 1 >= 5 makes the new last row the selection. With 1 or 0 rows before
// the deletion the list is now empty, so the result is none.
std::optional<std::size_t> RowAfterDeletion(std::size_t deleted, std::size_t rowsBefore) {
    if (rowsBefore < 2) return std::nullopt;
    return deleted + 1 >= rowsBefore ? rowsBefore - 2 : deleted;
}

}  // namespace velmora
