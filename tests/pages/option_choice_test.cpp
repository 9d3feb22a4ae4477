// SPDX-License-Identifier: GPL-3.0-or-later
// The option dialog's list: terminal-function filtering, the shown choice, the chosen index and
// the converter's own options when its firmware is later.
#include <gtest/gtest.h>

#include "base/text.h"
#include "data/param_value.h"
#include "pages/option_choice.h"
#include "station_fixture.h"

namespace velmora {
namespace {

std::string Names(int count) {
    std::string options;
    for (int i = 0; i < count; ++i)
        options += Format("F%d;", i);
    return options;
}

TEST(OptionChoice, TerminalFunctionsTakenElsewhereAreNotOffered) {
    // E0.01..E0.05 = 3, 5, 0, 3, 7: E0.02 (value 5) may keep 5, but not take 3 or 7.
    const TerminalValues terminals = {3, 5, 0, 3, 7};
    OptionList list = BuildOptionList("E0.02", Names(10), "5", 0, terminals);
    EXPECT_EQ(list.all.size(), 10u);
    EXPECT_EQ(list.offered,
              (std::vector<std::string>{"F0", "F1", "F2", "F4", "F5", "F6", "F8", "F9"}));
    ASSERT_GE(list.selected, 0);
    EXPECT_EQ(list.offered[static_cast<std::size_t>(list.selected)], "F5");

    // E0.01 holds 3 as E0.04 does: its own value stays on offer; 0 is always offered.
    list = BuildOptionList("E0.01", Names(10), "3", 0, terminals);
    EXPECT_EQ(list.offered,
              (std::vector<std::string>{"F0", "F1", "F2", "F3", "F4", "F6", "F8", "F9"}));
    EXPECT_EQ(list.offered[static_cast<std::size_t>(list.selected)], "F3");
    list = BuildOptionList("E0.03", Names(4), "0", 0, {0, 0, 0, 0, 0});
    EXPECT_EQ(list.offered.size(), 4u);
    EXPECT_EQ(list.selected, 0);

    // Other codes ignore the terminal values.
    EXPECT_EQ(BuildOptionList("E0.00", Names(10), "3", 0, terminals).offered.size(), 10u);
    EXPECT_EQ(TerminalPosition("E0.05"), 4);
    EXPECT_EQ(TerminalPosition("E0.06"), -1);
}

TEST(OptionChoice, ShownChoice) {
    struct Case {
        const char* code;
        const char* options;
        const char* current;
        int versionPosition;
        const char* shown;  // "" for nothing chosen
    };
    const Case cases[] = {
        {"b0.20", "Off;On;;Auto", "2", 0, "Auto"},  // empty pieces do not count
        {"b0.20", "Off;On;;Auto", "3", 2, ""},      // beyond the list
        {"b0.30", "Off;On;;Auto", "3", 2, "Auto"},  // later versions report past the end
        {"b0.31", "Off;On;Auto", "9", 3, "Auto"},
        {"b0.30", "Off;On;;Auto", "3", 1, ""},
        {"b0.20", "Off;On", "-1", 0, ""},  // a negative index has no option
        {"b0.20", "Off;On", "x", 0, "Off"},
        {"b0.20", "", "0", 0, ""},
        {"E2.35", "000;001;010;011", "010", 0, "010"},  // found by its own text
        {"E2.35", "000;001;010;011", "10", 0, ""},
    };
    for (const Case& c : cases) {
        OptionList list = BuildOptionList(c.code, c.options, c.current, c.versionPosition);
        std::string shown =
            list.selected < 0 ? "" : list.offered[static_cast<std::size_t>(list.selected)];
        EXPECT_EQ(shown, c.shown) << c.code << " = " << c.current;
    }
}

TEST(OptionChoice, ChosenIndex) {
    const std::vector<std::string> all = {"Off", "On", "Auto", "On"};
    EXPECT_EQ(ChosenIndex("b0.20", all, "Auto"), 2);
    EXPECT_EQ(ChosenIndex("b0.20", all, "On"), 1);  // the first of equal names
    EXPECT_EQ(ChosenIndex("b0.20", all, "Manual"), -1);
    EXPECT_EQ(ChosenIndex("b0.20", all, ""), -1);
    // The three-digit codes stand for their number; nothing chosen is still nothing.
    EXPECT_EQ(ChosenIndex("E2.35", {"000", "120"}, "120"), 120);
    EXPECT_EQ(ChosenIndex("E2.35", {"000", "120"}, ""), -1);
    // The position counts in the whole list, not in the shortened one.
    OptionList list = BuildOptionList("E0.02", Names(6), "5", 0, {3, 5, 0, 3, 1});
    EXPECT_EQ(list.offered.back(), "F5");
    EXPECT_EQ(ChosenIndex("E0.02", list.all, list.offered.back()), 5);
}

using OptionsOffered = test::StationFixture;

TEST_F(OptionsOffered, ConverterOptionsWhenItsFirmwareIsLater) {
    VersionComparison versions{"01V03", "01V05", station_.versions.versionList};
    const std::string own = "Own;Options";

    // Off line, or without a version difference, the table's options stand.
    Result<std::string> options = OptionsToOffer(*factory_, versions, "b0.30", own);
    ASSERT_TRUE(options.ok()) << options.error();
    EXPECT_EQ(*options, own);

    NetworkConnected = true;
    VersionsDiffer = true;
    StationVersionOlder = true;
    options = OptionsToOffer(*factory_, versions, "b0.30", own);
    ASSERT_TRUE(options.ok()) << options.error();
    EXPECT_GT(SplitOptions(*options).size(), 7u);  // 01V05 knows more display choices
    EXPECT_NE(*options, own);
    // A code without a difference between the two keeps its own.
    options = OptionsToOffer(*factory_, versions, "b0.20", own);
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(*options, own);
}

}  // namespace
}  // namespace velmora
