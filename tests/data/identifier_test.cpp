// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "data/identifier.h"
#include "data/store.h"
#include "data/store_fixture.h"

namespace velmora {
namespace {

using test::StoreTest;

// Names from dialogs and parameter files are refused before any SQL is built from them: the
// store is left exactly as it was.
TEST_F(StoreTest, RefusedNamesNeverReachTheStore) {
    // The one table made here must be all the store holds after the loop, with its single column
    // and no rows, so no refused name changes anything.
    Database db = NewDatabase();
    VELMORA_ASSERT_OK(db.CreateTable("Pump_01V03", {Column::Text("Code", 50)}));
    struct Case {
        std::string name;
        const char* says;
    };
    // Each refusal names the offending character or kind. "nul\0x" is built with an explicit
    // length of 5 so the NUL stays inside the name instead of ending the literal.
    const Case cases[] = {
        {"", "empty"},
        {"Pump[1]", "\"[\""},
        {"Pump]", "\"]\""},
        {"Pump.01V03", "\".\""},
        {"Hi!", "\"!\""},
        {"a`b", "\"`\""},
        {std::string("tab\tname"), "control character"},
        {std::string("new\nline"), "control character"},
        {std::string("nul\0x", 5), "control character"},
        {"del\x7F", "control character"},
        {"SQLite_01V03", "reserved"},  // a station named "SQLite"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status checked = CheckIdentifier(c.name);
        ASSERT_FALSE(checked.ok());
        EXPECT_NE(checked.error().find(c.says), std::string::npos) << checked.error();
        EXPECT_FALSE(QuoteIdentifier(c.name).ok());

        // Every Database call that takes a name refuses it, whether as a new table, a column to
        // add, a column in a row or a table to drop.
        EXPECT_FALSE(db.CreateTable(c.name, {Column::Text("Code", 50)}).ok());
        EXPECT_FALSE(db.AddLongColumn("Pump_01V03", c.name).ok());
        EXPECT_FALSE(db.InsertRow("Pump_01V03", {{c.name, Cell::Text("x")}}).ok());
        EXPECT_FALSE(db.DropTable(c.name).ok());
    }
    auto names = db.TableNames();
    VELMORA_ASSERT_OK(names);
    EXPECT_EQ(*names, std::vector<std::string>{"Pump_01V03"});
    auto columns = db.Columns("Pump_01V03");
    VELMORA_ASSERT_OK(columns);
    EXPECT_EQ(columns->size(), 1u);
    auto rows = db.ReadTable("Pump_01V03");
    VELMORA_ASSERT_OK(rows);
    EXPECT_TRUE(rows->rows.empty());
}

// Everything else is quoted and kept verbatim, including names that look like SQL.
TEST_F(StoreTest, AcceptedNamesAreQuotedAndKeptVerbatim) {
    EXPECT_EQ(*QuoteIdentifier("Pump_01V03"), "\"Pump_01V03\"");
    // Quoting wraps the name in double quotes and doubles each quote inside, so say "hi" becomes
    // "say ""hi""".
    EXPECT_EQ(*QuoteIdentifier("say \"hi\""), "\"say \"\"hi\"\"\"");

    Database db = NewDatabase();
    // The quote, semicolon and DROP TABLE text stay part of the name; Keep is still listed below
    // beside this table.
    const std::string table = "x\"; DROP TABLE Keep; --_01V03";
    const std::string column = "组 \"A\"";  // a Chinese group name with quotes
    VELMORA_ASSERT_OK(db.CreateTable("Keep", {Column::Long("n")}));
    VELMORA_ASSERT_OK(db.CreateTable(table, {Column::Text("Code", 50)}));
    VELMORA_ASSERT_OK(db.AddLongColumn(table, column));
    VELMORA_ASSERT_OK(db.InsertRow(table, {{"Code", Cell::Text("b0.00")}, {column, Cell::Int(1)}}));

    auto names = db.TableNames();
    VELMORA_ASSERT_OK(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"Keep", table}));
    auto data = db.ReadTable(table);
    VELMORA_ASSERT_OK(data);
    ASSERT_EQ(data->columns.size(), 2u);
    // The column name comes back with its quotes and Chinese text unchanged.
    EXPECT_EQ(data->columns[1].name, column);
    ASSERT_EQ(data->rows.size(), 1u);
    EXPECT_EQ(data->rows[0].cells[1].integer, 1);
}

}  // namespace
}  // namespace velmora
