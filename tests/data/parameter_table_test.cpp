// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>

#include "data/factory_text.h"
#include "data/parameter_table.h"
#include "data/store_fixture.h"

namespace velmora {
namespace {

using test::StoreTest;

// Only the index, code, current value and unit are set. Everything else in the record keeps its
// default.
ParameterRecord Record(int index, std::string code, std::string current) {
    ParameterRecord r;
    r.index = index;
    r.code = std::move(code);
    r.currentValue = std::move(current);
    r.unit = "NULL";
    return r;
}

class ParameterTableTest : public StoreTest {
  protected:
    // db_ stays empty until the freshly written user database opens, so each test starts with the
    // same five rows in index order.
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(WriteUserDatabase(PathOf("User Database.db")).ok());
        Result<Database> db = Database::Open(PathOf("User Database.db"), DatabaseKind::User);
        ASSERT_TRUE(db.ok()) << db.error();
        db_.emplace(std::move(*db));
        VELMORA_ASSERT_OK(CreateEmptyParameterTable(*db_, "Pump_01V03"));
        // Two rows share "b0.20"; "b0.2" and "b0.200" sit beside "b0.20".
        for (const ParameterRecord& r :
             {Record(0, "b0.2", "short"), Record(1, "b0.20", "first"), Record(2, "b0.20", "second"),
              Record(3, "b0.200", "long"), Record(4, "B0.20", "upper")})
            VELMORA_ASSERT_OK(InsertParameterRecord(*db_, "Pump_01V03", r));
    }
    // On a read failure this records a non-fatal failure and returns an empty list, so the
    // caller's comparison still runs.
    std::vector<std::string> CurrentValues() {
        auto rows = ReadParameterTable(*db_, "Pump_01V03");
        EXPECT_TRUE(rows.ok()) << rows.error();
        std::vector<std::string> out;
        if (rows.ok())
            for (const ParameterRecord& r : *rows)
                out.push_back(r.currentValue);
        return out;
    }
    std::optional<Database> db_;
};

TEST_F(ParameterTableTest, LookUpsTakeTheFirstExactMatch) {
    struct Case {
        const char* code;
        const char* value;
    };
    // Lookup is exact and case-sensitive. Of the two "b0.20" rows the first wins, and a code that
    // matches nothing, such as "b0.20 " with its trailing space, returns an empty text with an ok
    // status.
    const Case cases[] = {{"b0.20", "first"},
                          {"b0.2", "short"},
                          {"b0.200", "long"},
                          {"B0.20", "upper"},
                          {"b0.20 ", ""},
                          {"b0.0", ""},
                          {"", ""}};
    for (const Case& c : cases) {
        auto value = GetCurrentValue(*db_, "Pump_01V03", c.code);
        VELMORA_ASSERT_OK(value);
        EXPECT_EQ(*value, c.value) << c.code;
    }

    // Only the first "b0.20" row, index 1, takes the new value, while the second keeps "second".
    // The true result reports that a row was changed.
    auto set = SetCurrentValue(*db_, "Pump_01V03", "b0.20", "50.00");
    VELMORA_ASSERT_OK(set);
    EXPECT_TRUE(*set);
    EXPECT_EQ(CurrentValues(),
              (std::vector<std::string>{"short", "50.00", "second", "long", "upper"}));

    // A code with no match returns ok with false, and no row changes.
    auto missing = SetCurrentValue(*db_, "Pump_01V03", "b0.2 ", "x");
    VELMORA_ASSERT_OK(missing);
    EXPECT_FALSE(*missing);
    EXPECT_EQ(CurrentValues(),
              (std::vector<std::string>{"short", "50.00", "second", "long", "upper"}));

    // A value longer than the column is refused, and the row keeps its value.
    auto tooLong = SetCurrentValue(*db_, "Pump_01V03", "b0.2", std::string(51, '9'));
    EXPECT_FALSE(tooLong.ok());
    EXPECT_EQ(*GetCurrentValue(*db_, "Pump_01V03", "b0.2"), "short");

    // An unknown table is an error, not an empty value.
    EXPECT_FALSE(GetCurrentValue(*db_, "Nobody_01V03", "b0.20").ok());
}

TEST_F(ParameterTableTest, RecordsRoundTripWithTheirGroupColumns) {
    // Every fixed column is filled, with non-ASCII names, combined attribute bits and two group
    // columns. This lets the round trip check each field.
    ParameterRecord r;
    r.index = 17;
    r.code = "E0.00";
    r.minValue = "0";
    r.maxValue = "29";
    r.currentValue = "001";
    r.defaultValue = "1";
    r.coefficient = 1;
    r.unit = "NULL";
    r.attribute = kAttrOption | kAttrLockedWhileRunning;
    r.nameCN = "端子功能";
    r.optionsCN = "无功能;正转";
    r.nameEN = "DI1 function";
    r.optionsEN = "1.50";  // an options text that looks like a number stays a text
    r.nameDE = "Klemme Ä";
    r.optionsDE = "Keine;Vorwärts";
    r.groups = {{"A", "1"}, {"e0", "NULL"}};

    // The table is created with the group columns A and e0, so the record's groups have columns to
    // be stored in.
    VELMORA_ASSERT_OK(CreateEmptyParameterTable(*db_, "Fan_01V03", {"A", "e0"}));
    VELMORA_ASSERT_OK(InsertParameterRecord(*db_, "Fan_01V03", r));
    auto rows = ReadParameterTable(*db_, "Fan_01V03");
    VELMORA_ASSERT_OK(rows);
    ASSERT_EQ(rows->size(), 1u);
    const ParameterRecord& back = rows->front();
    EXPECT_EQ(back.index, r.index);
    EXPECT_EQ(back.code, r.code);
    EXPECT_EQ(back.minValue, r.minValue);
    EXPECT_EQ(back.maxValue, r.maxValue);
    EXPECT_EQ(back.currentValue, r.currentValue);
    EXPECT_EQ(back.defaultValue, r.defaultValue);
    EXPECT_EQ(back.coefficient, r.coefficient);
    EXPECT_EQ(back.unit, r.unit);
    EXPECT_EQ(back.attribute, r.attribute);
    EXPECT_EQ(back.nameCN, r.nameCN);
    EXPECT_EQ(back.optionsCN, r.optionsCN);
    EXPECT_EQ(back.nameEN, r.nameEN);
    EXPECT_EQ(back.optionsEN, r.optionsEN);
    EXPECT_EQ(back.nameDE, r.nameDE);
    EXPECT_EQ(back.optionsDE, r.optionsDE);
    EXPECT_EQ(back.groups, r.groups);

    // A table that lacks a fixed column is not a parameter table.
    VELMORA_ASSERT_OK(db_->CreateTable("Odd", {Column::Text("Code", 50)}));
    auto odd = ReadParameterTable(*db_, "Odd");
    ASSERT_FALSE(odd.ok());
    // The error names the first missing fixed column the reader reports, here Index.
    EXPECT_NE(odd.error().find("Index"), std::string::npos) << odd.error();
}

TEST_F(StoreTest, VersionListAndTemplatesFollowTheCatalogue) {
    FactoryData data;
    for (const char* v : {"02V01", "01V03", "MSysA"})
        data.versions.push_back({v, {}});
    ASSERT_TRUE(WriteDefaultDatabase(data, PathOf("Default Database.db")).ok());
    {
        auto db = Database::Open(PathOf("Default Database.db"), DatabaseKind::Default);
        VELMORA_ASSERT_OK(db);
        // A five-character name counts characters, not bytes.
        VELMORA_ASSERT_OK(CreateEmptyParameterTable(*db, "版本一二三"));
        VELMORA_ASSERT_OK(CreateEmptyParameterTable(*db, "Pump_01V03"));
    }
    auto db = Database::Open(PathOf("Default Database.db"), DatabaseKind::Default);
    VELMORA_ASSERT_OK(db);
    // The three catalogue versions come back in their given order, followed by the five-character
    // table. "Pump_01V03" is not listed.
    auto versions = LoadVersionList(*db);
    VELMORA_ASSERT_OK(versions);
    EXPECT_EQ(*versions, (std::vector<std::string>{"02V01", "01V03", "MSysA", "版本一二三"}));

    struct Case {
        const char* name;
        bool exists;
    };
    // Matching is exact and case-sensitive, so "01v03" and "01V0" are not found. "MSysA" is listed
    // as a version yet reports false, while InterVersion and Pump_01V03 report true.
    const Case cases[] = {{"01V03", true},  {"01v03", false},       {"01V0", false},
                          {"MSysA", false}, {"InterVersion", true}, {"Pump_01V03", true},
                          {"", false}};
    for (const Case& c : cases) {
        auto exists = TemplateExists(*db, c.name);
        VELMORA_ASSERT_OK(exists);
        EXPECT_EQ(*exists, c.exists) << c.name;
    }
}

}  // namespace
}  // namespace velmora
