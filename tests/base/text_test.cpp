// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "base/text.h"

namespace velmora {
namespace {

TEST(SplitSkipEmpty, DropsEmptyPieces) {
    EXPECT_EQ(SplitSkipEmpty("Off;On;;Auto", ';'), (std::vector<std::string>{"Off", "On", "Auto"}));
    EXPECT_EQ(SplitSkipEmpty(";a;", ';'), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(SplitSkipEmpty("", ';').empty());
}

TEST(LeadingNumbers, ReadLikeTheCLibrary) {
    struct Case {
        const char* text;
        long long asInt;
        double asDouble;
    };
    const Case cases[] = {
        {"12.5x", 12, 12.5}, {"-7", -7, -7.0}, {"abc", 0, 0.0}, {"", 0, 0.0},
        {" 42", 42, 42.0},   {"0x10", 0, 0.0}, {"inf", 0, 0.0}, {".5", 0, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeadingInt(c.text), c.asInt) << c.text;
        EXPECT_DOUBLE_EQ(LeadingDouble(c.text), c.asDouble) << c.text;
    }
    EXPECT_EQ(LeadingInt("99999999999999999999999"), LLONG_MAX);
}

TEST(ParseWholeNumber, WholeDecimalOrHexadecimalWithinRange) {
    struct Case {
        const char* text;
        long long lo, hi;
        std::optional<long long> value;
    };
    const Case cases[] = {
        {"247", 1, 247, 247},
        {"0x0D11", 0, 0xFFFF, 0x0D11},
        {"0XfF", 0, 0xFFFF, 255},
        {"-12", -100, 100, -12},
        {"248", 1, 247, {}},
        {"12a", 0, 100, {}},
        {" 1", 0, 100, {}},
        {"+1", 0, 100, {}},
        {"0x", 0, 100, {}},
        // A sign after 0x is no hexadecimal number, not even within the range.
        {"0x-0", 0, 0xFFFF, {}},
        {"0x-5", -100, 100, {}},
        {"99999999999999999999", LLONG_MIN, LLONG_MAX, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseWholeNumber(c.text, c.lo, c.hi), c.value) << c.text;
}

TEST(Utf8, WellFormedOrReplaced) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string text;
    };
    const Case cases[] = {
        {"Deutsch", true, "Deutsch"},
        {"中文 Größe", true, "中文 Größe"},
        {"\xD6\xD0\xCE\xC4", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // 中文 in GB18030
        {"\xC0\xAF", false, "\uFFFD\uFFFD"},                      // an overlong "/"
        {"\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"ab\xE4\xB8", false, "ab\uFFFD\uFFFD"},                  // cut at the end
        {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(ValidUtf8(c.bytes), c.text) << c.bytes;
    }
}

// What a message quotes, a name may hold and a comment keeps: control characters (both sets)
// and bytes that are no UTF-8 are told apart from everything else.
TEST(ControlCharacters, AreFoundDroppedAndShown) {
    struct Case {
        std::string text;
        bool control;
        std::string without;
        std::string shown;
    };
    const Case cases[] = {
        {"Pump 1 Größe 中文", false, "Pump 1 Größe 中文", "Pump 1 Größe 中文"},
        {std::string("a\x00"
                     "b",
                     3),
         true, "ab", "a\\x00b"},
        {"\x1B[31mred\x7F", true, "[31mred", "\\x1B[31mred\\x7F"},
        {"tab\there\r\n", true, "tabhere", "tab\\x09here\\x0D\\x0A"},
        {"csi\xC2\x9B"
         "2J nel\xC2\x85",
         true, "csi2J nel", "csi\\u009B2J nel\\u0085"},
        {"\xC2\xA0\xC2\xA9", false, "\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},  // no-break space, ©
        {"bad\xFF\xC0\xAF", false, "bad", "bad\\xFF\\xC0\\xAF"},
        {"cut\xE4\xB8", false, "cut", "cut\\xE4\\xB8"},
        {"\x80\x9B", false, "", "\\x80\\x9B"},  // stray continuation bytes
        // A dropped NUL joins no stray lead byte to what follows into a control character.
        {std::string("\xC2\x00\x9B", 3), true, "", "\\xC2\\x00\\x9B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasControlCharacter(c.text), c.control) << c.shown;
        EXPECT_EQ(WithoutControlCharacters(c.text), c.without) << c.shown;
        EXPECT_EQ(Visible(c.text), c.shown);
        EXPECT_TRUE(IsValidUtf8(Visible(c.text))) << c.shown;
    }
}

}  // namespace
}  // namespace velmora
