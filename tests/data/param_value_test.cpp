// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/param_value.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Decimals counts the digits after the point that a coefficient implies, but only for an exact
// positive power of ten: 1000 gives 3, while 0, 25, 20 and the negatives all give 0.
TEST(ParamValue, DecimalsOfCoefficient) {
    struct Case {
        int coefficient;
        int decimals;
    };
    const Case cases[] = {{1, 0},
                          {10, 1},
                          {100, 2},
                          {1000, 3},
                          {10000, 4},
                          // not a positive power of ten: no decimals, and no endless division
                          {0, 0},
                          {25, 0},
                          {20, 0},
                          {-10, 0},
                          {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Decimals(c.coefficient), c.decimals) << c.coefficient;
    // The decimal count comes from the coefficient: 100 gives two places, so 50 prints as "50.00",
    // and 25 gives none, so 3.14159 prints as "3".
    EXPECT_EQ(FormatWithDecimals(50, 100), "50.00");
    EXPECT_EQ(FormatWithDecimals(3.14159, 25), "3");
}

// The code chooses signed or unsigned encoding, the coefficient scales the text, and the attribute
// may mark an option index.
struct WriteCase {
    const char* code;
    int coefficient;
    int attribute;
    const char* text;
    std::optional<int> expected;  // none: refused
};

TEST(ParamValue, TextToRegister) {
    // Worked numbers: "50.00" times 100 is 5000, which is 0x1388. Signed codes keep the magnitude
    // in the low 15 bits and set 0x8000 for a minus, so "-0.5" times 10 becomes 0x8005, and
    // "-32767" becomes 0x7FFF with the sign bit, which is 0xFFFF. "-32768" needs the sign bit for
    // its own magnitude and is refused. "2.5" times 25 is 62.5, which is cut to 62.
    const WriteCase cases[] = {
        {"b1.05", 100, 0, "50.00", 0x1388},
        // exact on the decimal digits: a binary double times 100 would give 28 and 112
        {"b1.05", 100, 0, "0.29", 29},
        {"b1.05", 100, 0, "1.13", 113},
        {"b1.05", 100, 0, "4.35", 435},
        {"b1.05", 1000, 0, "0.001", 1},
        // digits beyond the coefficient are cut, never rounded
        {"b0.20", 10, 0, "12.59", 125},
        {"b0.20", 10, 0, "12.5", 125},
        {"b0.20", 1, 0, "7.999", 7},
        // leading-number reading: trailing text ignored, no number at all is 0
        {"b1.05", 100, 0, " 7.5 Hz", 750},
        {"b1.05", 100, 0, "abc", 0},
        {"b1.05", 100, 0, "", 0},
        {"b1.05", 100, 0, ".5", 50},
        {"b1.05", 100, 0, "1e2", 10000},
        {"b1.05", 100, 0, "5e-2", 5},
        // sign and magnitude for the signed codes
        {"E2.12", 10, 0, "-0.5", 0x8005},
        {"E2.12", 10, 0, "0.5", 0x0005},
        {"E2.44", 1, 0, "-32767", 0xFFFF},
        {"E2.12", 10, 0, "-0.01", 0x0000},  // truncates to 0, not to a negative zero
        // E2.43 is signed as a number, an unsigned index as an option
        {"E2.43", 1, 0, "-5", 0x8005},
        {"E2.43", 1, kAttrOption, "120", 120},
        {"E2.35", 1, kAttrOption, "005", 5},
        {"b1.00", 1, kAttrOption, "5", 5},
        // a coefficient that is no power of ten still scales exactly; below 1 it scales as 1
        {"b0.20", 25, 0, "2.5", 62},
        {"b0.20", 0, 0, "7", 7},
        // the register range is the limit; nothing is wrapped
        {"b0.20", 1, 0, "65535", 65535},
        {"b0.20", 1, 0, "65536", std::nullopt},
        {"b1.05", 100, 0, "655.36", std::nullopt},
        {"b1.05", 100, 0, "99999999999999999999999", std::nullopt},
        {"b0.20", 1, 0, "-1", std::nullopt},
        {"E2.12", 1, 0, "-32768", std::nullopt},
        {"E2.12", 1, 0, "32768", std::nullopt},  // would read back as a negative value
        {"b1.00", 1, kAttrOption, "256", std::nullopt},
        {"b1.00", 1, kAttrOption, "-1", std::nullopt},
    };
    // SCOPED_TRACE tags every failure with the code, text and coefficient, so the failing row
    // among the many cases can be found.
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.text + " x" + std::to_string(c.coefficient));
        Result<std::uint16_t> r = TextToRegister(c.code, c.coefficient, c.attribute, c.text);
        // An accepted case must give exactly the expected register. A refused case must name the
        // parameter code in its error text, so the message points at the field.
        if (c.expected) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(*r, *c.expected);
        } else {
            ASSERT_FALSE(r.ok()) << "sent as " << *r;
            EXPECT_NE(r.error().find(c.code), std::string::npos) << r.error();
        }
    }
}

// Texts far beyond any register keep their order through the scaling, whatever the
// coefficient: the limit cascade compares them, and a product must never wrap around.
TEST(ParamValue, FarOutValuesKeepTheirOrder) {
    struct Case {
        const char* smaller;
        const char* larger;
        int coefficient;
    };
    const Case cases[] = {
        {"999999999999", "1000000000000", 10},
        {"5000000", "2000000000000", 1000000},
        {"0", "900000000000", 1000000000},
        {"-900000000000", "900000000000", 1000000000},
    };
    // The last pair scales 900000000000 by 1000000000 to 9×10^20, which is beyond a 64-bit
    // integer. The less-than check holds only if the product neither wraps nor changes sign.
    for (const Case& c : cases)
        EXPECT_LT(ScaleToRaw(c.smaller, c.coefficient), ScaleToRaw(c.larger, c.coefficient))
            << c.smaller << " < " << c.larger << " x" << c.coefficient;
    // Down applies when the current value lies above the new one, and Up when it lies below. Both
    // must still hold with values far past any register.
    EXPECT_TRUE(ClampApplies(Clamp::Down, "2000000000000", "5000000"));
    EXPECT_TRUE(ClampApplies(Clamp::Up, "5000000", "2000000000000"));
}

// Reading reverses the write. The register is divided by the coefficient, and signed codes read
// the top bit as a minus sign.
TEST(ParamValue, RegisterToText) {
    struct Case {
        const char* code;
        int coefficient;
        int attribute;
        std::uint16_t reg;
        const char* text;
    };
    // 0x8005 read unsigned by b0.20 is 32773, which over 10 is "3277.3". Read signed, 0x8000 has
    // magnitude 0 and prints as "0.0" with no minus. As an option, E2.43 and E2.35 pad to three
    // digits while b1.00 does not. 100 over 25 prints "4", and coefficient 0 reads as 1.
    const Case cases[] = {
        {"b1.05", 100, 0, 5000, "50.00"},
        {"b1.05", 100, 0, 5, "0.05"},
        {"E2.12", 10, 0, 0x8005, "-0.5"},
        {"E2.12", 10, 0, 0x0005, "0.5"},
        {"E2.12", 10, 0, 0x8000, "0.0"},
        {"b0.20", 10, 0, 0x8005, "3277.3"},  // the same register, unsigned
        {"b0.20", 1, 0, 65535, "65535"},
        {"E2.43", 1, 0, 0x8005, "-5"},
        {"E2.43", 1, kAttrOption, 5, "005"},
        {"E2.35", 1, kAttrOption, 7, "007"},
        {"b1.00", 1, kAttrOption, 7, "7"},
        {"b0.20", 25, 0, 100, "4"},
        {"b0.20", 0, 0, 7, "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegisterToText(c.code, c.coefficient, c.attribute, c.reg), c.text)
            << c.code << " " << c.reg << " x" << c.coefficient;
}

// Every register value read and written back unchanged is the value the converter had: no
// rounding drift through the display text.
TEST(ParamValue, EveryRegisterSurvivesReadAndWrite) {
    // Two codes, four coefficients and all 65536 registers are checked, which is 524288 round
    // trips.
    for (const char* code : {"b1.05", "E2.13"}) {
        for (int coefficient : {1, 10, 100, 1000}) {
            for (unsigned reg = 0; reg <= 0xFFFF; ++reg) {
                // 0x8000 writes back as 0x0000, so for that single register the equality check
                // below cannot hold.
                if (IsSignedCode(code) && reg == 0x8000) continue;  // negative zero reads as 0
                const std::string text = RegisterToText(code, coefficient, 0, std::uint16_t(reg));
                Result<std::uint16_t> back = TextToRegister(code, coefficient, text);
                ASSERT_TRUE(back.ok()) << code << " " << text << ": " << back.error();
                ASSERT_EQ(*back, reg) << code << " x" << coefficient << " via " << text;
            }
        }
    }
}

TEST(ParamValue, VersionText) {
    // The cases show the split: "1205" gives "12V05", "105" is padded to "01V05", five digits
    // "10203" give "10V03", and the empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"1205", "12V05"}, {"105", "01V05"}, {"103", "01V03"}, {"10203", "10V03"}, {"", ""}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(VersionText(value), text) << value;
}

// The expected value holds the four display texts, min, max, current and default, that
// MakeListTexts must produce for the record.
struct ListCase {
    const char* what;
    ParameterRecord record;
    const char* options;
    int versionPosition;
    ListTexts expected;
};

// Sets just the fields that these list cases vary. All other record fields keep their defaults.
ParameterRecord Numeric(const char* code, const char* min, const char* max, const char* current,
                        const char* def, int coefficient, const char* unit, int attribute) {
    ParameterRecord r;
    r.code = code;
    r.minValue = min;
    r.maxValue = max;
    r.currentValue = current;
    r.defaultValue = def;
    r.coefficient = coefficient;
    r.unit = unit;
    r.attribute = attribute;
    return r;
}

// Fixes the range 0 to 3, coefficient 1, unit "NULL" and the option attribute. The cases then
// differ only in code and in the stored current and default indices.
ParameterRecord Option(const char* code, const char* current, const char* def) {
    return Numeric(code, "0", "3", current, def, 1, "NULL", kAttrOption);
}

TEST(ParamValue, ListTexts) {
    // Shown in place of a zero value for zero-is-off parameters. The cases show the second word
    // used for S0.08 and the first elsewhere.
    const OffWords words{"Inactive", "Auto-increase"};
    // The third entry is empty. The cases show index 2 mapping to "Auto", so the empty entry is
    // passed over.
    const char* kOffOnAuto = "Off;On;;Auto";
    // Tricky rows: limits given as codes are shown bare, and a negative minimum gets no unit.
    // "0.005" times 100 cuts to register 0, so zero-is-off shows the word even though the text is
    // not "0". An index past the end shows "---", except for b0.30 and b0.31 at version position 2
    // or 3, which show the last option. Option min and max are "-".
    const ListCase cases[] = {
        {"frequency with limits given as codes",
         Numeric("b1.04", "b1.07", "b1.06", "50.00", "50.00", 100, "Hz", 0x0C),
         "",
         0,
         {"b1.07", "b1.06", "50.00 Hz", "50.00 Hz"}},
        {"negative minimum has no unit",
         Numeric("E2.12", "-10", "50", "-2.5", "0.0", 10, "Hz", 0),
         "",
         0,
         {"-10", "50 Hz", "-2.5 Hz", "0.0 Hz"}},
        {"NULL is no unit, the space stays",
         Numeric("E4.20", "0", "81", "5", "0", 1, "NULL", kAttrReadOnly),
         "",
         0,
         {"0 ", "81 ", "5 ", "0 "}},
        {"zero is off",
         Numeric("S3.10", "0", "10", "0", "3", 1, "s", kAttrZeroIsOff),
         "",
         0,
         {"Inactive", "10 s", "Inactive", "3 s"}},
        {"zero is off, S0.08 has its own word",
         Numeric("S0.08", "0.0", "30.0", "0.0", "2.0", 10, "%", kAttrZeroIsOff),
         "",
         0,
         {"Auto-increase", "30.0 %", "Auto-increase", "2.0 %"}},
        {"zero is off looks at the register value",
         Numeric("S3.10", "0", "10.00", "0.005", "3.00", 100, "s", kAttrZeroIsOff),
         "",
         0,
         {"Inactive", "10.00 s", "Inactive", "3.00 s"}},
        {"b0.14 current and default as versions",
         Numeric("b0.14", "0", "9999", "1205", "103", 1, "NULL", kAttrReadOnly),
         "",
         0,
         {"0 ", "9999 ", "12V05", "01V03"}},
        {"b0.14 short version",
         Numeric("b0.14", "0", "9999", "105", "105", 1, "NULL", 1),
         "",
         0,
         {"0 ", "9999 ", "01V05", "01V05"}},
        {"option in the list", Option("b1.03", "2", "0"), kOffOnAuto, 0, {"-", "-", "Auto", "Off"}},
        {"option beyond the list",
         Option("b1.03", "3", "1"),
         kOffOnAuto,
         2,
         {"-", "-", "---", "On"}},
        {"b0.30 beyond the list, late version",
         Option("b0.30", "3", "0"),
         kOffOnAuto,
         2,
         {"-", "-", "Auto", "Off"}},
        {"b0.31 far beyond the list, late version",
         Option("b0.31", "9", "0"),
         kOffOnAuto,
         3,
         {"-", "-", "Auto", "Off"}},
        {"b0.30 beyond the list, early version",
         Option("b0.30", "3", "0"),
         kOffOnAuto,
         1,
         {"-", "-", "---", "Off"}},
        {"negative index", Option("b0.30", "-1", "0"), kOffOnAuto, 2, {"-", "-", "---", "Off"}},
        {"default outside the list",
         Option("b0.30", "0", "7"),
         kOffOnAuto,
         2,
         {"-", "-", "Off", "---"}},
        {"no options at all", Option("b0.30", "0", "0"), "", 2, {"-", "-", "---", "---"}},
        {"three-digit code shown as stored",
         Option("E2.35", "005", "120"),
         "000;005;120",
         0,
         {"-", "-", "005", "120"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each field is compared on its own, so a failure names which of the four texts differs.
        const ListTexts t = MakeListTexts(c.record, c.options, words, c.versionPosition);
        EXPECT_EQ(t.min, c.expected.min);
        EXPECT_EQ(t.max, c.expected.max);
        EXPECT_EQ(t.current, c.expected.current);
        EXPECT_EQ(t.defaultValue, c.expected.defaultValue);
    }
}

// Runs the cascade over a small table of current values, as the parameter page does, and
// returns the codes changed in order.
std::vector<std::string> RunCascade(std::map<std::string, std::string>& values,
                                    const std::string& changed, const std::string& v) {
    // The changed value is stored first. Every later step then compares against the same text v
    // and copies it unchanged.
    values[changed] = v;
    std::vector<std::string> touched;
    for (const CascadeStep& step : LimitCascade(changed)) {
        // at() throws for a step code missing from the table, so every code the cascade names must
        // be present in the fixture.
        std::string& current = values.at(std::string(step.code));
        // Steps whose clamp does not apply are skipped and left out of the result. The returned
        // list therefore holds only the codes actually changed, in step order.
        if (!ClampApplies(step.direction, current, v)) continue;
        current = v;
        touched.emplace_back(step.code);
    }
    return touched;
}

class LimitCascadeTest : public ::testing::Test {
  protected:
    // The starting values are consistent with each other. Each test then moves one limit and
    // watches which values follow.
    std::map<std::string, std::string> values{
        {"b1.04", "45.00"}, {"b1.05", "50.00"}, {"b1.06", "50.00"}, {"b1.07", "45.00"},
        {"S0.01", "30.00"}, {"S0.03", "42.00"}, {"S0.05", "50.00"}, {"S3.00", "5.00"},
        {"S3.03", "10.00"}, {"S3.04", "25.00"}, {"S3.05", "48.00"}};
};

TEST_F(LimitCascadeTest, LowerMaximumPullsDownInOrder) {
    // Lowering b1.05 to 40 pulls down every listed value above 40: 50.00, 45.00, 45.00, 48.00,
    // 50.00 and 42.00. S0.01 at 30.00 and S3.00 at 5.00 stay where they are.
    EXPECT_EQ(RunCascade(values, "b1.05", "40"),
              (std::vector<std::string>{"b1.06", "b1.04", "b1.07", "S3.05", "S0.05", "S0.03"}));
    EXPECT_EQ(values["b1.06"], "40");
    EXPECT_EQ(values["b1.07"], "40");
    EXPECT_EQ(values["S0.01"], "30.00");
    EXPECT_EQ(values["S3.00"], "5.00");
}

TEST_F(LimitCascadeTest, RaisedLowerLimitPullsUp) {
    // Only S3.03 at 10.00 lies below 20.00. After b1.04 drops to 15.00 and S3.04 to 19.99, the
    // second run pulls both up, while S3.03, now 20.00, is equal and left alone.
    EXPECT_EQ(RunCascade(values, "b1.07", "20.00"),
              (std::vector<std::string>{"S3.03"}));  // b1.04 and S3.04, S3.05 lie above
    values["b1.04"] = "15.00";
    values["S3.04"] = "19.99";
    EXPECT_EQ(RunCascade(values, "b1.07", "20.00"), (std::vector<std::string>{"b1.04", "S3.04"}));
}

TEST_F(LimitCascadeTest, UpperLimitAndOtherCodes) {
    // Equal values are left alone, whatever their spelling.
    EXPECT_EQ(RunCascade(values, "b1.06", "45"), (std::vector<std::string>{"S3.05"}));
    // Changing b1.04 or S0.01 sets off no cascade steps at all.
    EXPECT_TRUE(LimitCascade("b1.04").empty());
    EXPECT_TRUE(LimitCascade("S0.01").empty());
}

}  // namespace
}  // namespace velmora
