// SPDX-License-Identifier: GPL-3.0-or-later
// Comparison of parameter files: display forms, the factory-default side, two files of
// different lengths, and the same comparison through the User Database.
#include "filetools/file_compare.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "data/store_fixture.h"
#include "support/station_table.h"

namespace velmora {
namespace {

ParameterRecord Record(std::string code, std::string current, std::string unit = "NULL",
                       int attribute = 0, std::string options = "") {
    ParameterRecord r;
    r.code = std::move(code);
    r.currentValue = current;
    r.defaultValue = std::move(current);
    r.unit = std::move(unit);
    r.attribute = attribute;
    r.optionsEN = std::move(options);
    r.optionsDE = "Aus;Ein";
    r.nameEN = "Name of " + r.code;
    r.nameDE = "Name von " + r.code;
    return r;
}

ParameterRecord WithDefault(ParameterRecord r, std::string byDefault) {
    r.defaultValue = std::move(byDefault);
    return r;
}

TEST(FileCompare, DisplayForms) {
    struct Case {
        ParameterRecord record;
        std::string value;
        std::string shown;
    };
    const Case cases[] = {
        {Record("b1.01", "", "NULL", kAttrOption, "Off;On"), "0", "Off"},
        {Record("b1.01", "", "NULL", kAttrOption, "Off;On"), "1", "On"},
        {Record("b1.01", "", "NULL", kAttrOption, ";Off;;On;"), "1", "On"},  // empty pieces
        {Record("b1.01", "", "NULL", kAttrOption, "Off;On"), "2", "---"},    // past the list
        {Record("b1.01", "", "NULL", kAttrOption, "Off;On"), "-1", "---"},
        {Record("b0.30", "", "NULL", kAttrOption, "Off;On"), "2", "---"},  // no version rule
        {Record("E2.35", "", "NULL", kAttrOption, "000;001;010"), "010", "010"},
        {Record("b1.05", "", "Hz", 0), "50.00", "50.00 Hz"},
        {Record("b1.05", "", "NULL", 0), "50.00", "50.00"},
        {Record("S0.08", "", "%", kAttrZeroIsOff), "0.0", "0.0 %"},    // no off word here
        {Record("b0.14", "", "NULL", kAttrReadOnly), "103", "01V03"},  // read as a version
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareDisplayText(c.record, c.value, c.record.optionsEN), c.shown)
            << c.record.code << " " << c.value;
}

TEST(FileCompare, AgainstFactoryDefaultsListsStoredTextsThatDiffer) {
    const std::vector<ParameterRecord> file = {
        WithDefault(Record("b1.05", "10", "Hz"), "10.0"),  // the same number, another text
        Record("b1.06", "50.00", "Hz"),
        WithDefault(Record("b1.01", "1", "NULL", kAttrOption, "Off;On"), "0"),
        WithDefault(Record("b1.02", "7", "NULL", kAttrOption, "Off;On"), "0"),
    };
    const CompareColumns english;
    const std::vector<Difference> fileFirst = {
        {"b1.05", "Name of b1.05", "10 Hz", "10.0 Hz"},
        {"b1.01", "Name of b1.01", "On", "Off"},
        {"b1.02", "Name of b1.02", "---", "Off"},
    };
    EXPECT_EQ(CompareWithDefaults(file, english, false), fileFirst);
    std::vector<Difference> defaultsFirst = fileFirst;
    for (Difference& d : defaultsFirst)
        std::swap(d.first, d.second);
    EXPECT_EQ(CompareWithDefaults(file, english, true), defaultsFirst);
    // The language's columns give the name and the options.
    const std::vector<Difference> german =
        CompareWithDefaults({file[2]}, CompareColumns{"Name_DE", "Options_DE"}, false);
    EXPECT_EQ(german, (std::vector<Difference>{{"b1.01", "Name von b1.01", "Ein", "Aus"}}));
}

TEST(FileCompare, TwoFilesListEveryCodeOnlyOneOfThemHas) {
    // A: 120 parameters; B: 118 of them, one changed, then a code A lacks.
    std::vector<ParameterRecord> a, b;
    for (int i = 0; i < 120; ++i)
        a.push_back(Record(Format("S%d.%02d", i / 100, i % 100), "1", "V"));
    b.assign(a.begin(), a.begin() + 117);
    b[3].currentValue = "2";
    b[4].currentValue = "1.0";  // the same number, another text
    b.push_back(Record("H0.99", "5", "V"));
    const CompareColumns english;

    // A is longer and walked: its own codes in its order, then B's code that A lacks.
    const std::vector<Difference> expected = {
        {"S0.03", "Name of S0.03", "1 V", "2 V"}, {"S0.04", "Name of S0.04", "1 V", "1.0 V"},
        {"S1.17", "Name of S1.17", "1 V", "-"},   {"S1.18", "Name of S1.18", "1 V", "-"},
        {"S1.19", "Name of S1.19", "1 V", "-"},   {"H0.99", "Name of H0.99", "-", "5 V"},
    };
    EXPECT_EQ(CompareRecordLists(a, b, english), expected);

    // With the lists the other way round A is still walked: the walk follows the longer file,
    // the columns follow the lists.
    std::vector<Difference> swapped = expected;
    for (Difference& d : swapped)
        std::swap(d.first, d.second);
    EXPECT_EQ(CompareRecordLists(b, a, english), swapped);
    EXPECT_TRUE(CompareRecordLists(a, a, english).empty());
}

TEST(FileCompare, ValuesAreShownByTheirOwnRecords) {
    // The same index, but the files' option lists differ: the names are compared.
    const std::vector<ParameterRecord> a = {Record("b1.01", "1", "NULL", kAttrOption, "Off;On")};
    const std::vector<ParameterRecord> b = {Record("b1.01", "1", "NULL", kAttrOption, "Off;Run")};
    EXPECT_EQ(CompareRecordLists(a, b, {}),
              (std::vector<Difference>{{"b1.01", "Name of b1.01", "On", "Run"}}));
    // The same option name at two indexes is no difference.
    const std::vector<ParameterRecord> c = {Record("b1.01", "0", "NULL", kAttrOption, "On;Off")};
    EXPECT_TRUE(CompareRecordLists(a, c, {}).empty());
}

TEST(FileCompare, NameColumnNarrowsFromTheNineteenthRow) {
    EXPECT_FALSE(CompareNameColumnNarrowed(0));
    EXPECT_FALSE(CompareNameColumnNarrowed(18));
    EXPECT_TRUE(CompareNameColumnNarrowed(19));
}

class FileCompareStoreTest : public test::StoreTest {};

TEST_F(FileCompareStoreTest, ComparesTablesOfTheUserDatabase) {
    Database user = NewDatabase();
    test::FillStationTable(
        user, "Pump_01V03",
        {WithDefault(Record("b1.05", "40.00", "Hz"), "50.00"), Record("b1.06", "30.00", "Hz")});
    test::FillStationTable(user, "Fan_01V03",
                           {Record("b1.05", "40.00", "Hz"), Record("b1.06", "35.00", "Hz")});
    const CompareColumns english;
    const CompareSide pump{"Pump_01V03"}, fan{"Fan_01V03"}, factory{};

    struct Case {
        CompareSide first, second;
        std::vector<Difference> rows;
    };
    const Case cases[] = {
        {factory, factory, {}},
        {pump, pump, {}},
        {pump, factory, {{"b1.05", "Name of b1.05", "40.00 Hz", "50.00 Hz"}}},
        {factory, pump, {{"b1.05", "Name of b1.05", "50.00 Hz", "40.00 Hz"}}},
        {factory, fan, {}},
        {pump, fan, {{"b1.06", "Name of b1.06", "30.00 Hz", "35.00 Hz"}}},
    };
    for (const Case& c : cases) {
        Result<std::vector<Difference>> rows =
            CompareParameterFiles(user, c.first, c.second, english);
        ASSERT_TRUE(rows.ok()) << rows.error();
        EXPECT_EQ(*rows, c.rows) << c.first.table << " / " << c.second.table;
    }
    Result<std::vector<Difference>> missing =
        CompareParameterFiles(user, pump, CompareSide{"Gone_01V03"}, english);
    EXPECT_FALSE(missing.ok());
}

}  // namespace
}  // namespace velmora
