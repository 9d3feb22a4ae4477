// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "data/text_codec.h"

namespace velmora {
namespace {

TEST(TextCodec, ConvertsBothWays) {
    struct Case {
        const char* gb;
        const char* utf8;
    };
    const Case cases[] = {
        {"English", "English"},
        {"\xD6\xD0\xCE\xC4", "中文"},
        {"\xA1\xB0Slave\xA1\xB1", "“Slave”"},  // curly quotes of the GB set
        {"\x81\x30\x8A\x31", "\u00E4"},        // ä: a four-byte GB18030 sequence
        {"\x94\x39\xFC\x36", "\U0001F600"},    // outside the BMP
        {"\xA1\xE6", "℃"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gb18030ToUtf8(c.gb), c.utf8) << c.utf8;
        EXPECT_EQ(Utf8ToGb18030(c.utf8), c.gb) << c.utf8;
    }
}

TEST(TextCodec, InvalidBytesBecomeReplacementCharacters) {
    struct Case {
        std::string gb;
        const char* utf8;
    };
    const Case cases[] = {
        {"a\x80z", "a\uFFFDz"},  // 0x80 starts nothing
        {"a\xFFz", "a\uFFFDz"},
        {"\xD6", "\uFFFD"},                 // cut off at the end
        {"\xD6\nx", "\uFFFD\nx"},           // a line end is never swallowed
        {"\x81\x30\x89", "\uFFFD0\uFFFD"},  // incomplete four-byte sequence
    };
    for (const Case& c : cases)
        EXPECT_EQ(Gb18030ToUtf8(c.gb), c.utf8) << c.gb;
    EXPECT_EQ(Utf8ToGb18030("a\xC3z"), "a?z");
    // A long run of text crosses the converter's internal buffer.
    std::string many;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        many += "\xD6\xD0";
        expected += "中";
    }
    EXPECT_EQ(Gb18030ToUtf8(many), expected);
}

}  // namespace
}  // namespace velmora
