// SPDX-License-Identifier: GPL-3.0-or-later
// Customer function groups: operator-named subsets of a station's parameters, each one extra
// column of the station's parameter table (after the fifteen fixed columns) holding 1 for the
// member rows and 0 for the others.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "data/store.h"

namespace velmora {

inline constexpr std::size_t kMaxGroupNameLength = 3;
// Columns from this position on may not be taken by a new group's name.
inline constexpr int kFirstOccupiedColumn = 9;

// The group columns of a station table (every column after the fifteenth), in column order.
Result<std::vector<std::string>> GroupColumns(Database& db, std::string_view table);

// A group field as membership: the value read as a decimal integer is exactly 1. Group columns
// copied from other tables may hold the text "1", ours hold the integer.
bool IsGroupMember(std::string_view value);

// The text of a group in the group lists: "<name> Group" in the language in use.
std::string GroupListItem(std::string_view name);
// The group name of a list item: its text before the first space.
std::string GroupNameOfItem(std::string_view item);

enum class GroupCreation {
    Created,
    NameOccupied,  // an existing column from position 9 on, or a parameter group prefix
};

// Adds group `name` to the table: a Long column holding 1 in record k when member[k] is true and
// 0 in every other record, added and filled as one transaction. The name comparisons are exact
// and case-sensitive. A name that is empty, longer than three characters or not usable as a
// column name is refused with an error, as is anything the store refuses; the table is then as
// it was.
Result<GroupCreation> CreateGroup(Database& db, std::string_view table, std::string_view name,
                                  const std::vector<bool>& member);

// Removes group `name`: the table is rebuilt without its column, rows keep their order. Only a
// group column (after the fifteenth) can be removed this way.
Status DeleteGroup(Database& db, std::string_view table, std::string_view name);

}  // namespace velmora
