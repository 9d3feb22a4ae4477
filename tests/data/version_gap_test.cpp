// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>

#include "data/factory_text.h"
#include "data/parameter_table.h"
#include "data/store_fixture.h"
#include "data/version_gap.h"

namespace velmora {
namespace {

using test::StoreTest;

ParameterRecord Option(const char* code, const char* optionsEN) {
    ParameterRecord r;
    r.code = code;
    r.attribute = kAttrOption;
    r.optionsEN = optionsEN;
    return r;
}

// Three versions, oldest first; 01V03 adds b0.30 and the option values 3 and 4 of b0.05 to
// 01V01. 02V01 has no InterVersion row against 01V01.
class VersionGapTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        FactoryData data;
        data.versions = {{"01V01", {Option("b0.05", "A;B;C")}},
                         {"01V03", {Option("b0.05", "A;B;C;D;E"), Option("b0.30", "X")}},
                         {"02V01", {Option("b0.05", "A;B;C;D;E")}}};
        data.interVersion = {{"01V0301V01", "b0.30;;b0.31", "b0.05:3,4;b0.17:2"},
                             {"02V0101V03", "", ""}};
        ASSERT_TRUE(WriteDefaultDatabase(data, PathOf("Default Database.db")).ok());
        auto db = Database::Open(PathOf("Default Database.db"), DatabaseKind::Default);
        ASSERT_TRUE(db.ok()) << db.error();
        db_.emplace(std::move(*db));
        auto versions = LoadVersionList(*db_);
        ASSERT_TRUE(versions.ok());
        versions_ = *versions;
    }
    std::optional<Database> db_;
    std::vector<std::string> versions_;
};

TEST_F(VersionGapTest, PairNamesTheLaterVersionFirst) {
    struct Case {
        const char* station;
        const char* converter;
        const char* pair;
    };
    const Case cases[] = {
        {"01V01", "01V01", ""},
        {"01V01", "01V03", "01V0301V01"},  // station older
        {"01V03", "01V01", "01V0301V01"},  // station newer
        {"02V01", "01V01", "02V0101V01"},
        {"09V99", "01V01", "01V0109V99"},  // a version outside the list counts as earliest
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionPairText(c.station, c.converter, versions_), c.pair)
            << c.station << " " << c.converter;
}

TEST_F(VersionGapTest, LooksUpTheGapsOfThePair) {
    struct Case {
        const char* station;
        const char* converter;
        const char* code;
        long long value;
        bool parameterGap;
        bool optionValueGap;
        const char* gapOptions;
    };
    const Case cases[] = {
        // Equal versions never have a gap.
        {"01V03", "01V03", "b0.30", 4, false, false, ""},
        {"01V03", "01V03", "b0.05", 4, false, false, ""},
        // The b0.05 "3,4" entry, with either version on the station.
        {"01V01", "01V03", "b0.05", 4, false, true, "A;B;C;D;E"},
        {"01V01", "01V03", "b0.05", 3, false, true, "A;B;C;D;E"},
        {"01V01", "01V03", "b0.05", 5, false, false, "A;B;C;D;E"},
        {"01V03", "01V01", "b0.05", 4, false, true, "A;B;C"},  // the converter's own options
        {"01V01", "01V03", "b0.30", 0, true, false, ""},
        {"01V01", "01V03", "b0.31", 0, true, false, ""},
        {"01V01", "01V03", "b0.3", 0, false, false, ""},  // shorter code, no match
        {"01V01", "01V03", "b0.17", 2, false, true, ""},  // no b0.17 row in 01V03
        // No row for the pair, or empty gap columns.
        {"01V01", "02V01", "b0.30", 4, false, false, ""},
        {"01V03", "02V01", "b0.05", 4, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.station) + " " + c.converter + " " + c.code);
        auto gap = IsParameterGap(*db_, c.station, c.converter, versions_, c.code);
        VELMORA_ASSERT_OK(gap);
        EXPECT_EQ(*gap, c.parameterGap);
        auto valueGap = IsOptionValueGap(*db_, c.station, c.converter, versions_, c.code, c.value);
        VELMORA_ASSERT_OK(valueGap);
        EXPECT_EQ(*valueGap, c.optionValueGap);
        auto options = GetGapOptions(*db_, c.station, c.converter, versions_, c.code);
        VELMORA_ASSERT_OK(options);
        EXPECT_EQ(*options, c.gapOptions);
    }
}

}  // namespace
}  // namespace velmora
