// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter tables: the version templates of the Default Database and the station tables of the
// User Database, read and written as ParameterRecord rows, plus the look-ups by code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "data/parameter_record.h"
#include "data/store.h"

namespace velmora {

// Every row of a parameter table in table order. The fifteen fixed columns are read by name;
// every column after the fifteenth is a customer group column and goes into `groups` as
// (column name, value text). Text fields and group values are made by DatabaseValueToText.
Result<std::vector<ParameterRecord>> ReadParameterTable(Database& db, std::string_view table);

// Creates a table with the fifteen parameter columns, followed by one text column of size 1
// for each name in textGroupColumns (groups carried over from a copied table).
Status CreateEmptyParameterTable(Database& db, std::string_view table,
                                 const std::vector<std::string>& textGroupColumns = {});

// Appends a record: the fifteen fields and, for each entry of `groups`, the group column of
// that name (which must exist). Returns the new row's rowid.
Result<long long> InsertParameterRecord(Database& db, std::string_view table,
                                        const ParameterRecord& record);

// Current_Value of the first row (table order) whose Code equals code exactly; "" when none.
Result<std::string> GetCurrentValue(Database& db, std::string_view table, std::string_view code);

// Sets Current_Value of the first row whose Code equals code exactly. Returns false, changing
// nothing, when no row has that code.
Result<bool> SetCurrentValue(Database& db, std::string_view table, std::string_view code,
                             std::string_view text);

// True when the Default Database holds a table named exactly `version` (tables whose names
// begin with "MSys" do not count).
Result<bool> TemplateExists(Database& defaultDb, std::string_view version);

// The supported firmware versions: the names of the tables of exactly five characters, in the
// order the tables were created.
Result<std::vector<std::string>> LoadVersionList(Database& defaultDb);

}  // namespace velmora
