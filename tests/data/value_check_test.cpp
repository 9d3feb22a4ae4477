// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a value text against a parameter's rules, as an import needs it before anything
// reaches a station table.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "data/factory_text.h"
#include "data/param_value.h"

namespace velmora {
namespace {

// Leaves attribute at zero, so CheckValueText treats the text as a number whose min and max are
// limit texts, and the value times the coefficient must still fit a 16-bit register: 655.35 × 100
// = 65535 passes for the wide record, while 655.36 × 100 = 65536 is refused although it has no
// maximum.
ParameterRecord Numeric(const char* code, const char* min, const char* max, int coefficient) {
    ParameterRecord r;
    r.code = code;
    r.minValue = min;
    r.maxValue = max;
    r.coefficient = coefficient;
    return r;
}

// Sets only kAttrOption, so the text is checked against the ';'-separated optionsEN; in the cases
// below the empty piece of "Off;;On" counts for nothing, which leaves 0 and 1 as the only accepted
// indexes.
ParameterRecord Option(const char* code, const char* options) {
    ParameterRecord r;
    r.code = code;
    r.attribute = kAttrOption;
    r.optionsEN = options;
    return r;
}

TEST(ValueCheck, NumbersWithinTheirLimitsThatARegisterCarries) {
    const ParameterRecord frequency = Numeric("b1.05", "0.00", "400.00", 100);
    // With coefficient 10, -100.0 sits exactly on the minimum and passes, while -100.1 is refused
    // by the limit rather than by the register.
    const ParameterRecord gain = Numeric("E2.12", "-100.0", "100.0", 10);  // signed
    const ParameterRecord wide = Numeric("b0.00", "0", "", 100);           // no maximum
    struct Case {
        const ParameterRecord& record;
        const char* text;
        const char* refusal;  // nullptr: accepted
    };
    const Case cases[] = {
        {frequency, "50.00", nullptr},
        {frequency, "400.00", nullptr},
        {frequency, "0", nullptr},
        {frequency, "400.001", "above its maximum 400.00"},
        {frequency, "-0.01", "below its minimum 0.00"},
        {frequency, "abc", "is not a number"},
        {frequency, "", "is not a number"},
        {frequency, "NULL", "is not a number"},
        {frequency, "5e1", "is not a number"},
        {frequency, " 50", "is not a number"},
        {frequency, "50.", "is not a number"},
        {gain, "-100.0", nullptr},
        {gain, "-100.1", "below its minimum"},
        {wide, "655.35", nullptr},
        {wide, "655.36", "above 65535"},  // no limit, but the register cannot carry it
    };
    for (const Case& c : cases) {
        // Each record is checked against its own min and max texts at version position 0, so the
        // limits here are literal values, never codes of other parameters.
        Status s = CheckValueText(c.record, c.text, {c.record.minValue, c.record.maxValue}, 0);
        if (!c.refusal) {
            EXPECT_TRUE(s.ok()) << c.text << ": " << s.error();
            continue;
        }
        ASSERT_FALSE(s.ok()) << c.record.code << " " << c.text;
        // A refusal must carry both the expected reason and the parameter code, so the message
        // points at the offending row.
        EXPECT_NE(s.error().find(c.refusal), std::string::npos) << s.error();
        EXPECT_NE(s.error().find(c.record.code), std::string::npos) << s.error();
    }
}

TEST(ValueCheck, OptionsMustNameAnOption) {
    const ParameterRecord onOff = Option("b1.01", "Off;;On");
    const ParameterRecord display = Option("b0.30", "A;B");  // later firmware reports more
    // Here the value must equal an option text exactly: "010" passes, while "10" and the index "2"
    // are refused.
    const ParameterRecord plc = Option("E2.35", "000;001;010");
    struct Case {
        const ParameterRecord& record;
        const char* text;
        int versionPosition;
        bool accepted;
    };
    const Case cases[] = {
        {onOff, "0", 0, true},      {onOff, "1", 0, true},   {onOff, "2", 0, false},
        {onOff, "-1", 0, false},    {onOff, "On", 0, false}, {onOff, "", 0, false},
        {onOff, "1.0", 0, false},   {display, "5", 2, true}, {display, "5", 1, false},
        {display, "256", 2, false},  // beyond the register's low byte
        {plc, "010", 0, true},      {plc, "10", 0, false},   {plc, "2", 0, false},
    };
    for (const Case& c : cases) {
        // The version position goes straight into the check: "5" for display lies beyond its two
        // options yet passes at position 2, is refused at position 1, and 256 is refused even at
        // position 2.
        Status s = CheckValueText(c.record, c.text, {}, c.versionPosition);
        EXPECT_EQ(s.ok(), c.accepted) << c.record.code << " \"" << c.text << "\" at version "
                                      << c.versionPosition << (s.ok() ? "" : ": " + s.error());
        // A download sends exactly the option values that may be stored.
        ParameterRecord stored = c.record;
        stored.currentValue = c.text;
        Result<std::uint16_t> sent = SendableRegister(stored, {stored}, c.versionPosition);
        EXPECT_EQ(sent.ok(), c.accepted) << "sending " << c.record.code << " \"" << c.text << "\"";
    }
}

TEST(ValueCheck, EveryShippedFactoryValuePasses) {
    // VELMORA_SOURCE_DIR is joined to the literal at compile time, so the test reads the factory
    // folder kept in the source tree.
    Result<FactoryData> data = ReadFactoryFolder(VELMORA_SOURCE_DIR "/data/factory");
    ASSERT_TRUE(data.ok()) << data.error();
    for (const FactoryVersion& v : data->versions) {
        // Current values by code for this version only, so a limit given as a code resolves within
        // the same version.
        std::map<std::string, std::string> current;
        for (const ParameterRecord& r : v.rows)
            current.emplace(r.code, r.currentValue);
        auto limit = [&](const std::string& text, bool isCode) {
            // When the attribute bit marks a limit as a code, the limit is that parameter's
            // current value; operator[] yields an empty text for a code the version lacks.
            return isCode ? current[text] : text;
        };
        for (const ParameterRecord& r : v.rows) {
            const ValueLimits limits{limit(r.minValue, r.attribute & kAttrMinIsCode),
                                     limit(r.maxValue, r.attribute & kAttrMaxIsCode)};
            // Both the current and the default value of every row must pass at version position 0.
            for (const std::string& value : {r.currentValue, r.defaultValue}) {
                Status s = CheckValueText(r, value, limits, 0);
                EXPECT_TRUE(s.ok()) << v.name << ": " << s.error();
            }
        }
    }
}

}  // namespace
}  // namespace velmora
