// SPDX-License-Identifier: GPL-3.0-or-later
// The ".kvp" text list byte for byte, and what the reader refuses.
#include "filetools/kvp_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Each int is cast to char, so values above 127 become the matching byte.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

// A text of n characters, as many bytes in UTF-16 as twice that.
std::string Characters(std::size_t n) {
    // Cycling through 'a'..'z' keeps every character ASCII, one byte each in UTF-8.
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

TEST(KvpCodec, WritesTheCountTagLengthAndUtf16Units) {
    // The layout shown: a 16-bit little-endian count, then for each text the tag FF FE FF, a
    // length in UTF-16 units and the units themselves, low byte first. An empty text has length 0
    // and no units.
    EXPECT_EQ(EncodeTextList({"A", "", "600"}),
              Bytes({0x03, 0x00,                          // three texts
                     0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00,  // "A"
                     0xFF, 0xFE, 0xFF, 0x00,              // ""
                     0xFF, 0xFE, 0xFF, 0x03, 0x36, 0x00, 0x30, 0x00, 0x30, 0x00}));
    // Characters beyond ASCII, one of them outside the 16-bit plane (two code units).
    EXPECT_EQ(EncodeTextList({"泵\xF0\x9D\x84\x9E"}),
              Bytes({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x03, 0xF5, 0x6C, 0x34, 0xD8, 0x1E, 0xDD}));
}

TEST(KvpCodec, LengthTakesTheFormItsSizeNeeds) {
    struct Case {
        std::size_t characters;
        std::string lengthBytes;  // after the tag
    };
    // One length byte serves up to 254 units. From 255 to 0xFFFD, FF comes first and a 16-bit
    // length follows; from 0xFFFE up, FF FF FF precedes a 32-bit length. For example, 300 is
    // 0x012C, giving FF 2C 01, and 70000 is 0x11170, giving 70 11 01 00 after the marker.
    const Case cases[] = {
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {300, Bytes({0xFF, 0x2C, 0x01})},  // the long form of a 300-character text
        {0xFFFD, Bytes({0xFF, 0xFD, 0xFF})},
        {0xFFFE, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        const std::string text = Characters(c.characters);
        const std::string bytes = EncodeTextList({text});
        const std::string head = Bytes({0x01, 0x00, 0xFF, 0xFE, 0xFF}) + c.lengthBytes;
        // The total size checks that nothing but the head and two bytes per character is written,
        // and decoding must give the text back.
        ASSERT_EQ(bytes.size(), head.size() + 2 * c.characters) << c.characters;
        EXPECT_EQ(bytes.substr(0, head.size()), head) << c.characters;
        Checked<std::vector<std::string>> back = DecodeTextList(bytes);
        ASSERT_TRUE(back.ok()) << c.characters << ": " << back.error();
        EXPECT_EQ(*back, std::vector<std::string>{text}) << c.characters;
    }
}

TEST(KvpCodec, CountOfFFFFOrMoreTakesTheWideForm) {
    const std::vector<std::string> many(0xFFFF, "x");
    const std::string bytes = EncodeTextList(many);
    // A count of 0xFFFF is written as FF FF followed by a 32-bit count, here 65535 texts
    // round-tripped. A count of 0xFFFE still fits the two-byte form.
    EXPECT_EQ(bytes.substr(0, 6), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
    Checked<std::vector<std::string>> back = DecodeTextList(bytes);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, many);
    EXPECT_EQ(EncodeTextList(std::vector<std::string>(0xFFFE, "")).substr(0, 2),
              Bytes({0xFE, 0xFF}));
}

TEST(KvpCodec, ReadsTextsWithoutTheTagAsEightBitText) {
    // "abc" without the tag, then the GB18030 bytes of "中", then a tagged "A".
    const std::string bytes = Bytes(
        {0x03, 0x00, 0x03, 'a', 'b', 'c', 0x02, 0xD6, 0xD0, 0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00});
    Checked<std::vector<std::string>> texts = DecodeTextList(bytes);
    ASSERT_TRUE(texts.ok()) << texts.error();
    EXPECT_EQ(*texts, (std::vector<std::string>{"abc", "中", "A"}));
    // A 300-byte text without the tag, in the long length form.
    const std::string longText = Characters(300);
    // The untagged form uses the same long length marker, followed by 300 raw bytes.
    texts = DecodeTextList(Bytes({0x01, 0x00, 0xFF, 0x2C, 0x01}) + longText);
    ASSERT_TRUE(texts.ok()) << texts.error();
    EXPECT_EQ(*texts, std::vector<std::string>{longText});
}

TEST(KvpCodec, LoneSurrogatesAndBadUtf8BecomeTheReplacementCharacter) {
    // D800 with no low surrogate after it becomes U+FFFD, and the 0041 that follows is still read
    // as "A".
    Checked<std::vector<std::string>> texts =
        DecodeTextList(Bytes({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x02, 0x00, 0xD8, 0x41, 0x00}));
    ASSERT_TRUE(texts.ok()) << texts.error();
    EXPECT_EQ(*texts, std::vector<std::string>{"\xEF\xBF\xBD"
                                               "A"});
    // Each of the two bytes becomes one replacement unit, written FD FF.
    EXPECT_EQ(EncodeTextList({"\xC0\xAF"}),  // an overlong "/" is two bad bytes
              Bytes({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x02, 0xFD, 0xFF, 0xFD, 0xFF}));
}

TEST(KvpCodec, RefusesBytesThatAreNotExactlyOneList) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    // Each case must be refused and its error must contain the quoted phrase. "The tag twice"
    // fails because the second tag is read as a length marker whose wide form is cut short. Counts
    // and lengths of 2^32-1 are named in the error rather than read past the end.
    const Case cases[] = {
        {"nothing", "", "too few for the number of texts"},
        {"half a count", Bytes({0x01}), "too few for the number of texts"},
        {"a cut wide count", Bytes({0xFF, 0xFF, 0x01, 0x00}), "inside the number of texts"},
        {"more texts than bytes", Bytes({0x05, 0x00, 0x00, 0x00}), "holds 5 texts but has only"},
        {"a wide count of 2^32-1", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}),
         "4294967295 texts"},
        {"a text past the end", Bytes({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x03, 0x41, 0x00}),
         "Text 1 of 1 says it has 3 character(s)"},
        {"a length of 2^32-1",
         Bytes({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "4294967295 character(s)"},
        {"a cut 16-bit length", Bytes({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0x01}),
         "inside the length of text 1"},
        {"the tag twice", Bytes({0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00}),
         "inside the length of text 1"},
        {"the second text cut", Bytes({0x02, 0x00, 0x00, 0xFF}), "inside the length of text 2"},
        {"bytes after the last text", Bytes({0x01, 0x00, 0x00, 0x00, 0x00}),
         "goes on for 2 byte(s) after its last text"},
    };
    for (const Case& c : cases) {
        Checked<std::vector<std::string>> texts = DecodeTextList(c.bytes);
        ASSERT_FALSE(texts.ok()) << c.what;
        EXPECT_NE(texts.error().find(c.says), std::string::npos) << c.what << ": " << texts.error();
    }
}

}  // namespace
}  // namespace velmora
