// SPDX-License-Identifier: GPL-3.0-or-later
#include "station_table.h"

#include <gtest/gtest.h>

#include "data/parameter_table.h"

namespace velmora::test {

void FillStationTable(Database& user, const std::string& table,
                      const std::vector<ParameterRecord>& records) {
    // The table and all its rows are written in one transaction, made visible together by the
    // Commit.
    Result<Transaction> t = Transaction::Begin(user);
    ASSERT_TRUE(t.ok()) << t.error();
    Status created = CreateEmptyParameterTable(user, table);
    ASSERT_TRUE(created.ok()) << created.error();
    for (const ParameterRecord& r : records) {
        // The new row id is only checked for success.
        Result<long long> row = InsertParameterRecord(user, table, r);
        ASSERT_TRUE(row.ok()) << row.error();
    }
    Status committed = t->Commit();
    ASSERT_TRUE(committed.ok()) << committed.error();
}

std::vector<ParameterRecord> TableRows(Database& db, const std::string& table) {
    Result<std::vector<ParameterRecord>> rows = ReadParameterTable(db, table);
    EXPECT_TRUE(rows.ok()) << rows.error();
    // A failed read gives an empty vector, and EXPECT rather than ASSERT lets the caller go on
    // comparing against it.
    return rows.ok() ? *rows : std::vector<ParameterRecord>{};
}

}  // namespace velmora::test
