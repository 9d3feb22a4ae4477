// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric edit's key and paste filters, its clamping on focus loss, and limits given as codes.
#include <gtest/gtest.h>

#include "pages/value_edit_rules.h"
#include "station_fixture.h"

namespace velmora {
namespace {

// Types each key at the caret, which starts at the end of the text and follows what is typed.
std::string TypeKeys(std::string text, const std::string& keys) {
    std::size_t caret = text.size();
    for (char typed : keys) {
        const char c = DecimalKey(typed);
        if (!AcceptKey(text, {caret, 0}, c)) continue;
        if (c == kBackspace) {
            if (caret > 0) text.erase(--caret, 1);
        } else {
            text.insert(caret++, 1, c);
        }
    }
    return text;
}

TEST(ValueEditKeys, TypedSequences) {
    struct Case {
        const char* start;
        const char* keys;
        const char* result;
    };
    const Case cases[] = {
        {"", "1-2-", "1-2"},  // the second minus is swallowed
        {"", "..", "."},      // a point into an empty edit, the second swallowed
        {"", "12.5.0", "12.50"}, {"", "4a5 b+e6", "456"},  // letters, blanks, plus, exponent: never
        {"", "12,5", "12.5"},                              // the decimal comma is the point
        {"", "1,2.5,", "1.25"},                            // and like the point comes once
        {"12.5", "\b\b", "12"},                            // Backspace always
        {"1-", "\b-", "1-"},                               // a minus rubbed out may come back
        {"", "-.5", "-.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeKeys(c.start, c.keys), c.result) << c.start << " + " << c.keys;
}

TEST(ValueEditKeys, MinusAnywhereAndSelectionReplaced) {
    EXPECT_TRUE(AcceptKey("12", {0, 0}, '-'));  // at the front
    EXPECT_TRUE(AcceptKey("12", {1, 0}, '-'));  // in the middle
    EXPECT_FALSE(AcceptKey("-12", {3, 0}, '-'));
    // The dialog opens with its text selected: typing replaces it, so the old sign or point
    // does not count.
    EXPECT_TRUE(AcceptKey("-5", {0, 2}, '-'));
    EXPECT_TRUE(AcceptKey("2.5", {1, 2}, '.'));
    EXPECT_FALSE(AcceptKey("2.5", {2, 1}, '.'));  // the point stays outside the selection
    EXPECT_FALSE(AcceptKey("", {0, 0}, 'x'));
    EXPECT_TRUE(AcceptKey("12", {7, 9}, '3'));  // a selection past the end is cut to the text
}

TEST(ParaEditPaste, FilteredLikeTypedKeys) {
    struct Case {
        const char* text;
        EditSelection selection;
        const char* pasted;
        const char* result;
        std::size_t caret;
    };
    const Case cases[] = {
        {"", {0, 0}, "12ab.3.4", "12.34", 5},
        {"50", {2, 0}, "Hz", "50", 2},       // nothing of a word gets in
        {"50", {1, 0}, "7", "570", 2},       // at the caret
        {"-5", {0, 2}, "-3", "-3", 2},       // over the selection
        {"1.5", {3, 0}, ".25", "1.525", 5},  // the pasted point is one too many
        {"-1", {2, 0}, "-2e3", "-123", 4},
        {"7", {0, 1}, "abc", "7", 1},             // nothing in: the selection stays
        {"", {0, 0}, "12,5", "12.5", 4},          // the decimal comma
        {"", {0, 0}, "1.234,5 Hz", "1234.5", 6},  // the last mark is the decimal one
        {"", {0, 0}, "1,234.5", "1234.5", 6},
        {"", {0, 0}, "1,234,567", "1234567", 7},  // commas alone, more than one: thousands
        {"3.1", {3, 0}, ",4", "3.14", 4},         // a second decimal mark is one too many
    };
    for (const Case& c : cases) {
        EditResult r = InsertFiltered(c.text, c.selection, c.pasted);
        EXPECT_EQ(r.text, c.result) << c.text << " <- " << c.pasted;
        EXPECT_EQ(r.caret, c.caret) << c.text << " <- " << c.pasted;
        EXPECT_TRUE(IsNumericEditText(r.text));
    }
    EXPECT_FALSE(IsNumericEditText("1e5"));
    EXPECT_TRUE(IsNumericEditText(""));
}

TEST(ParaEditClamp, NormalAndFrequencyMode) {
    struct Case {
        const char* text;
        const char* saved;
        double minimum, maximum;
        int coefficient;
        const char* result;
    };
    const Case normal[] = {
        {"75", "10.00", 0, 50, 100, "50.00"},
        {"3", "10.00", 0, 50, 100, "3.00"},
        {"3", "10", 0, 50, 1, "3"},
        {"-4", "10", 0, 50, 1, "0"},
        {"", "12.00", 0, 50, 100, "12.00"},  // empty gives back the text it had
        {"1-2", "0", 0, 50, 10, "1.0"},      // the leading number counts
        {"-", "0", -10, 50, 10, "0.0"},      // no number reads as 0
        {"-0", "5", -10, 10, 10, "0.0"},
        {"2.5", "0", 0, 10, 1000, "2.500"},
        {"7", "0", 0, 50, 25, "7"},  // not a power of ten: no decimals, and it ends
        {"7", "0", 0, 50, 0, "7"},
    };
    for (const Case& c : normal)
        EXPECT_EQ(ClampOnFocusLoss(c.text, c.saved, c.minimum, c.maximum, c.coefficient), c.result)
            << c.text << " coefficient " << c.coefficient;

    // The set-point between b1.07 = 5 and b1.06 = 50, always two decimals.
    EXPECT_EQ(ClampFrequency("60", "20.00", 5, 50), "50.00");
    EXPECT_EQ(ClampFrequency("1", "20.00", 5, 50), "5.00");
    EXPECT_EQ(ClampFrequency("12.5", "20.00", 5, 50), "12.50");
    EXPECT_EQ(ClampFrequency("", "20.00", 5, 50), "20.00");
    // Finer than hundredths it stays as typed, for Set to refuse rather than send 12.34.
    EXPECT_EQ(ClampFrequency("12.345", "20.00", 5, 50), "12.345");
    EXPECT_EQ(ClampFrequency("12.340", "20.00", 5, 50), "12.34");
}

using ValueEditLimits = test::StationFixture;

TEST_F(ValueEditLimits, CodesAreResolvedFromTheStationTable) {
    SetValue("b1.07", "12.50");
    SetValue("b1.06", "45.00");
    struct Case {
        const char* minText;
        const char* maxText;
        int attribute;
        double minimum, maximum;
    };
    const Case cases[] = {
        {"b1.07", "b1.06", 0x0C, 12.5, 45},
        {"b1.07", "400.00", 0x04, 12.5, 400},
        {"0.00", "b1.06", 0x08 | 0x02, 0, 45},
        {"-10.0", "10.0", 0x00, -10, 10},
    };
    for (const Case& c : cases) {
        Result<EditLimits> limits =
            ResolveLimits(*user_, kTable, c.minText, c.maxText, c.attribute);
        ASSERT_TRUE(limits.ok()) << limits.error();
        EXPECT_EQ(limits->minimum, c.minimum) << c.minText;
        EXPECT_EQ(limits->maximum, c.maximum) << c.maxText;
    }

    // The frequency set-point reads the two limits at the moment it is asked.
    SetValue("b1.07", "5.00");
    SetValue("b1.06", "50.00");
    Result<EditLimits> frequency = FrequencyLimits(*user_, kTable);
    ASSERT_TRUE(frequency.ok()) << frequency.error();
    EXPECT_EQ(frequency->minimum, 5);
    EXPECT_EQ(frequency->maximum, 50);

    EXPECT_FALSE(FrequencyLimits(*user_, "NoSuch_01V03").ok());
}

}  // namespace
}  // namespace velmora
