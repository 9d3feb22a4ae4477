// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/customer_groups.h"

#include <algorithm>

#include "base/text.h"
#include "comm/modbus.h"
#include "data/identifier.h"
#include "data/parameter_record.h"
#include "program/language.h"

namespace velmora {

// Group names are the table's columns after the fixed parameter columns, in column order; a table
// without extra columns gives an empty list.
Result<std::vector<std::string>> GroupColumns(Database& db, std::string_view table) {
    Result<std::vector<Column>> columns = db.Columns(table);
    if (!columns) return Error{columns.error()};
    std::vector<std::string> groups;
    for (std::size_t c = kFixedParameterColumnCount; c < columns->size(); ++c)
        groups.push_back((*columns)[c].name);
    return groups;
}

// A cell marks membership when its trimmed text starts with the integer 1, e.g. " 1" counts and
// "0" does not.
bool IsGroupMember(std::string_view value) {
    return LeadingInt(Trim(value)) == 1;
}

std::string GroupListItem(std::string_view name) {
    return std::string(name) + " " + LoadText("ID_Group");
}

// Inverts GroupListItem, e.g. "Pump" becomes "Pump <ID_Group text>" and comes back as "Pump"; text
// without a blank is returned whole.
std::string GroupNameOfItem(std::string_view item) {
    return std::string(item.substr(0, item.find(' ')));
}

Result<GroupCreation> CreateGroup(Database& db, std::string_view table, std::string_view name,
                                  const std::vector<bool>& member) {
    // The checks run in order: empty name, length in characters, identifier rules, then blanks.
    // The first one that fails gives the error.
    if (name.empty()) return Error{"A customer function group needs a name."};
    if (CharacterCount(name) > kMaxGroupNameLength)
        return Error{"The group name \"" + std::string(name) + "\" is longer than " +
                     std::to_string(kMaxGroupNameLength) + " characters."};
    if (Status s = CheckIdentifier(name); !s) return Error{s.error()};
    // The group list and the tabs show "<name> Group" and read the name back up to the first
    // blank; a blank inside the name would point every later step at another column or none.
    if (name.find_first_of(" \t") != std::string_view::npos)
        return Error{"The group name \"" + std::string(name) + "\" contains a blank."};

    Result<std::vector<Column>> columns = db.Columns(table);
    if (!columns) return Error{columns.error()};
    // Clashes are checked from kFirstOccupiedColumn and against GroupTable. A clash is returned as
    // NameOccupied rather than as an error.
    for (std::size_t c = kFirstOccupiedColumn; c < columns->size(); ++c)
        if ((*columns)[c].name == name) return GroupCreation::NameOccupied;
    if (std::find(GroupTable.begin(), GroupTable.end(), name) != GroupTable.end())
        return GroupCreation::NameOccupied;

    // The column and its values go in together: a failure half-way leaves no group behind
    // whose members would be unknown.
    Result<Transaction> transaction = Transaction::Begin(db);
    if (!transaction) return Error{transaction.error()};
    if (Status s = db.AddLongColumn(table, name); !s) return Error{s.error()};
    Result<TableData> data = db.ReadTable(table);
    if (!data) return Error{data.error()};
    const std::string column(name);
    for (std::size_t k = 0; k < data->rows.size(); ++k) {
        // Row k takes member[k]; rows beyond the vector become non-members. For example, three
        // rows with member {true} give 1, 0, 0.
        const bool in = k < member.size() && member[k];
        if (Status s = db.UpdateRow(table, data->rows[k].rowid, {{column, Cell::Int(in ? 1 : 0)}});
            !s)
            return Error{s.error()};
    }
    // Every early return above skips Commit, so the transaction is left uncommitted.
    if (Status s = transaction->Commit(); !s) return Error{s.error()};
    return GroupCreation::Created;
}

Status DeleteGroup(Database& db, std::string_view table, std::string_view name) {
    Result<std::vector<std::string>> groups = GroupColumns(db, table);
    if (!groups) return Error{groups.error()};
    // Only a column that GroupColumns lists can be dropped, so a fixed parameter column is refused
    // with an error.
    if (std::find(groups->begin(), groups->end(), name) == groups->end())
        return Error{"The table \"" + std::string(table) + "\" has no customer function group \"" +
                     std::string(name) + "\"."};
    return db.DropColumn(table, name);
}

}  // namespace velmora
