// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "data/ini_file.h"
#include "support/files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::WriteBytes;

// Each test gets its own scratch directory; SetUp stops the test if no directory path was
// obtained.
class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    // Declared before dir_, so it is constructed first and dir_ can take its path.
    test::ScratchDir scratch_{"velmora-ini"};
    const fs::path dir_ = scratch_.path();
};

// A language-file-like fixture: mixed case, duplicates, blanks, quotes, a line without '=',
// a comment, a key before any section, GB18030 text and bytes that are not GB18030 at all.
const char kFixture[] =
    "orphan=before any section\r\n"
    "[Setting]\r\n"
    "Language=\xD6\xD0\xCE\xC4\r\n"  // 中文
    "\r\n"
    "[String]\r\n"
    "ID_ParaTable_ListColumn_1=File name\r\n"
    "ID_MESBOX_7 =  The programm has been running.  \r\n"
    "ID_MESBOX_7=second copy\r\n"
    "just some words\r\n"
    "; ID_COMMENT=commented out\r\n"
    "ID_MESBOX_38_1=\" slaver's function groups, cover it?\"\r\n"
    "ID_EMPTY=\r\n"
    "ID_BROKEN=A\x80"
    "B\xFF\r\n"
    "ID_MESBOX_4=Please select \xA1\xB0Slave Function Code\xA1\xB1\r\n"
    "[string]\r\n"
    "ID_ONLY_IN_SECOND=late\r\n"
    "ID_MESBOX_7=third copy\n";

TEST_F(IniFileTest, ReadsLikeThePrivateProfileReader) {
    // Without an encoding argument the bytes are read as GB18030, and values come back as UTF-8
    // text.
    IniFile ini = IniFile::Parse(kFixture);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // The lower-case [string] later in the file joins [String]. Its new key is found, but its
    // ID_MESBOX_7 loses to the first copy, and Sections lists the section once, spelt as first
    // seen.
    const Case cases[] = {
        {"Setting", "Language", "中文"},
        {"SETTING", "language", "中文"},                              // case of section and key
        {"String", "id_paratable_listcolumn_1", "File name"},         // spelt differently in code
        {"String", "ID_MESBOX_7", "The programm has been running."},  // trimmed, first match
        {"String", "ID_MESBOX_38_1", " slaver's function groups, cover it?"},  // quotes kept blank
        {"String", "ID_EMPTY", ""},                                            // present but empty
        {"String", "just some words", "<default>"},                            // no '=': skipped
        {"String", "; ID_COMMENT", "<default>"},
        {"String", "ID_COMMENT", "<default>"},
        {"String", "ID_MISSING", "<default>"},
        {"Missing", "Language", "<default>"},
        {"", "orphan", "<default>"},                // outside any section
        {"String", "ID_BROKEN", "A\uFFFDB\uFFFD"},  // invalid bytes replaced
        {"String", "ID_MESBOX_4", "Please select “Slave Function Code”"},
        {"String", "ID_ONLY_IN_SECOND", "late"},
    };
    // Get returns the passed default whenever no value is found, including for the key that comes
    // before every section.
    for (const Case& c : cases)
        EXPECT_EQ(ini.Get(c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;

    // A key that is present but empty still counts, so Has tells empty apart from absent.
    EXPECT_TRUE(ini.Has("string", "ID_EMPTY"));
    EXPECT_FALSE(ini.Has("String", "ID_MISSING"));
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Setting", "String"}));
    // The orphan key belongs to no section, so Setting holds only Language.
    EXPECT_EQ(ini.Entries("Setting").size(), 1u);
}

TEST_F(IniFileTest, CutsTextsAtTheBufferSize) {
    const std::string ascii(600, 'x');
    std::string han;
    for (int i = 0; i < 600; ++i)
        han += "中";
    std::string astral;  // U+1F600 needs two UTF-16 code units
    for (int i = 0; i < 10; ++i)
        astral += "\U0001F600";

    struct Case {
        std::string value;
        std::size_t bufferSize;
        std::string expected;
    };
    std::string han499;
    for (int i = 0; i < 499; ++i)
        han499 += "中";
    std::string astral4;  // 9 code units of room hold four pairs, never half a fifth
    for (int i = 0; i < 4; ++i)
        astral4 += "\U0001F600";
    // The buffer size counts UTF-16 code units including a terminating one, so at most size minus
    // one come back: 500 gives 499, and sizes 1 and 0 give an empty text.
    const Case cases[] = {
        {ascii, 500, std::string(499, 'x')},  // caption in a 1000-byte buffer
        {ascii, 100, std::string(99, 'x')},   // module value in a 100-character buffer
        {han, 500, han499},                   // counted in characters, not bytes
        {astral, 10, astral4},
        {"short", 1000, "short"},
        {"short", 1, ""},
        {"short", 0, ""},
    };
    for (const Case& c : cases) {
        std::string path = PathOf("cut.ini");
        ASSERT_TRUE(IniWrite(path, "s", "k", c.value));
        EXPECT_EQ(IniRead(path, "s", "k", "", c.bufferSize), c.expected)
            << "buffer " << c.bufferSize << " value of " << c.value.size() << " bytes";
        // The default goes through the same cut when the key is missing.
        EXPECT_EQ(IniRead(path, "s", "missing", c.value, c.bufferSize), c.expected)
            << "the default is cut alike";
    }
}

TEST_F(IniFileTest, WriteChangesOneLineAndKeepsTheRest) {
    const std::string setting = "[Setting]\r\nLanguage=\xD6\xD0\xCE\xC4\r\n";
    const std::string mixed =
        "; kept comment\r\n[Ports]\r\nCOM5 = /dev/ttyUSB0\r\nnoise line \xFF\r\n\r\n"
        "[Other]\r\nx=1";
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // A new key goes after the section's last key line, ahead of the noise line and blank line. A
    // new section goes at the end, with a line end added first if the file lacks one, using the
    // file's CRLF or LF. Only the first of two sections that differ in case is changed.
    const Case cases[] = {
        {"replace, key spelt as in the file", setting, "SETTING", "language", "English",
         "[Setting]\r\nLanguage=English\r\n"},
        {"GB18030 on disk", "[Setting]\r\nLanguage=English\r\n", "Setting", "Language", "中文",
         setting},
        {"new key after the section's last key", mixed, "ports", "COM20",
         "tcp://gateway.local:4001",
         "; kept comment\r\n[Ports]\r\nCOM5 = /dev/ttyUSB0\r\nCOM20=tcp://gateway.local:4001\r\n"
         "noise line \xFF\r\n\r\n[Other]\r\nx=1"},
        {"replace in the last line without a line end", mixed, "Other", "X", "2",
         "; kept comment\r\n[Ports]\r\nCOM5 = /dev/ttyUSB0\r\nnoise line \xFF\r\n\r\n"
         "[Other]\r\nx=2"},
        {"new key in a last section without a line end", mixed, "Other", "y", "3",
         mixed + "\r\ny=3\r\n"},
        {"new section", mixed, "Setting", "Language", "Deutsch",
         mixed + "\r\n[Setting]\r\nLanguage=Deutsch\r\n"},
        {"LF file stays LF", "[a]\nk=1\n", "b", "k", "2", "[a]\nk=1\n[b]\nk=2\n"},
        {"first of two sections", "[a]\nk=1\n[A]\nk=2\n", "a", "k", "9", "[a]\nk=9\n[A]\nk=2\n"},
        {"new file", "", "Setting", "Language", "English", "[Setting]\r\nLanguage=English\r\n"},
    };
    for (const Case& c : cases) {
        std::string path = PathOf("write.ini");
        // Removed on each pass so the new-file case starts with nothing on disk.
        fs::remove(path);
        if (!c.before.empty()) WriteBytes(path, c.before);
        ASSERT_TRUE(IniWrite(path, c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(ReadBytes(path), c.after) << c.name;
        // Reading back through IniRead must give the written value, including in the GB18030 case.
        EXPECT_EQ(IniRead(path, c.section, c.key), c.value) << c.name;
    }
}

// A file saved by an editor that writes UTF-8 and a byte-order mark: the mark is no part of the
// first section's name, and a write keeps it.
TEST_F(IniFileTest, ByteOrderMarkAndUtf8Files) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string ports = bom + "[Ports]\r\nCOM5=/dev/ttyUSB0\r\n";
    EXPECT_EQ(IniFile::Parse(ports).Get("Ports", "COM5"), "/dev/ttyUSB0");
    // The first k sits before any section even behind a byte-order mark, so the lookup finds the 2
    // in [s].
    EXPECT_EQ(IniFile::Parse(bom + "k=1\n[s]\nk=2\n").Get("s", "k"), "2");

    const std::string utf8 = bom + "[Setting]\nLanguage=中文\n";
    EXPECT_EQ(IniFile::Parse(utf8, IniEncoding::Utf8).Get("Setting", "Language"), "中文");
    // Utf8 mode also replaces a byte that is not valid UTF-8 with U+FFFD.
    EXPECT_EQ(IniFile::Parse("[s]\nk=A\x80"
                             "B\n",
                             IniEncoding::Utf8)
                  .Get("s", "k"),
              "A\uFFFDB");

    std::string path = PathOf("bom.ini");
    WriteBytes(path, ports);
    ASSERT_TRUE(IniWrite(path, "Ports", "COM5", "/dev/ttyACM0"));
    // Only the value changes; the mark and the CRLF ends stay.
    EXPECT_EQ(ReadBytes(path), bom + "[Ports]\r\nCOM5=/dev/ttyACM0\r\n");
    WriteBytes(path, utf8);
    ASSERT_TRUE(IniWrite(path, "Setting", "Language", "Deutsch", IniEncoding::Utf8));
    ASSERT_TRUE(IniWrite(path, "Fenster", "Größe", "中", IniEncoding::Utf8));
    // In Utf8 mode the key and value are written as UTF-8, the LF ends are kept and the new
    // section is appended.
    EXPECT_EQ(ReadBytes(path), bom + "[Setting]\nLanguage=Deutsch\n[Fenster]\nGröße=中\n");
}

TEST_F(IniFileTest, WriteRefusesWhatWouldBreakTheFile) {
    std::string path = PathOf("refuse.ini");
    WriteBytes(path, "[s]\r\nk=1\r\n");
    // A line break in the value, '=' in the key, ']' in the section and an empty key are all
    // refused, and the file stays byte for byte as it was.
    EXPECT_FALSE(IniWrite(path, "s", "k", "two\r\nlines"));
    EXPECT_FALSE(IniWrite(path, "s", "a=b", "1"));
    EXPECT_FALSE(IniWrite(path, "s]", "k", "1"));
    EXPECT_FALSE(IniWrite(path, "s", "", "1"));
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=1\r\n");
    // A path whose directory does not exist makes the write return false.
    EXPECT_FALSE(IniWrite(PathOf("no/such/dir/x.ini"), "s", "k", "1"));
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
    // A missing file reads as empty: the default comes back and Load yields no sections.
    EXPECT_EQ(IniRead(PathOf("absent.ini"), "Setting", "Language", "English"), "English");
    EXPECT_TRUE(IniFile::Load(PathOf("absent.ini")).Sections().empty());
}

}  // namespace
}  // namespace velmora
