// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "data/factory_text.h"
#include "data/parameter_table.h"
#include "data/store_fixture.h"

namespace velmora {
namespace {

using test::ReadBytes;
using test::StoreTest;
using test::WriteBytes;

// The fifteen tab-separated column names that must come first in a parameter file, after any
// comment lines; a header with other fields fails with "f:1: the header".
const std::string kHeader =
    "Index\tCode\tMin_Value\tMax_Value\tCurrent_Value\tDefault_Value\tCoefficient\tUnit\t"
    "Attribute\tName_CN\tOptions_CN\tName_EN\tOptions_EN\tName_DE\tOptions_DE\n";

// One parameter line with the given Index, Code, Coefficient and Attribute fields.
std::string ParameterLine(const std::string& index, const std::string& code,
                          const std::string& coefficient = "1",
                          const std::string& attribute = "0") {
    // Fills the other columns with fixed values (Min 0, Max 50.00, Current and Default 1.50, Unit
    // Hz, empty option columns), so each test varies only what it checks; fifteen fields in all,
    // ending in LF.
    return index + "\t" + code + "\t0\t50.00\t1.50\t1.50\t" + coefficient + "\tHz\t" + attribute +
           "\t频率\t\tFrequency\t\tFrequenz\t\n";
}

TEST(FactoryText, ReadsParameterLines) {
    // Mixes a UTF-8 byte-order mark, CRLF and LF line ends, a comment before the header, an empty
    // line and a comment after it; only the three data lines become records. The third line leaves
    // Min to Default and all three names empty.
    const std::string text = "\xEF\xBB\xBF# comment before the header\r\n" + kHeader +
                             "\n# a comment line\n" + ParameterLine("0", "b0.00", "100", "0x14") +
                             ParameterLine("1", "b0.01", "1", "16") +
                             "2\tb0.02\t\t\t\t\t10\tNULL\t0\t\t关;开\t\tOff;On\t\tAus;Ein\r\n";
    // The second argument names the file in error messages, as in "f:3:" further down.
    auto rows = ParseParameterText(text, "01V03.tsv");
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 3u);
    const ParameterRecord& a = (*rows)[0];
    EXPECT_EQ(a.code, "b0.00");
    EXPECT_EQ(a.coefficient, 100);
    // Attribute takes hex with a 0x prefix (0x14 gives 20) as well as decimal (16 on the next
    // row); Coefficient takes no hex, as the "bad coefficient" case shows.
    EXPECT_EQ(a.attribute, 0x14);
    EXPECT_EQ(a.nameCN, "频率");
    // Value fields stay text, so "1.50" keeps both decimals and an empty Min stays an empty string
    // rather than zero.
    EXPECT_EQ(a.currentValue, "1.50");
    EXPECT_EQ((*rows)[1].attribute, 16);
    const ParameterRecord& c = (*rows)[2];
    EXPECT_EQ(c.index, 2);
    EXPECT_EQ(c.minValue, "");
    EXPECT_EQ(c.nameEN, "");
    EXPECT_EQ(c.optionsEN, "Off;On");
    EXPECT_EQ(c.optionsDE, "Aus;Ein");  // CR removed at the line end
}

TEST(FactoryText, RefusesMalformedInputWithFileAndLine) {
    const std::vector<std::string> versions = {"01V01", "01V03"};
    struct Case {
        const char* what;
        std::string text;
        int parser;  // 0 versions.txt, 1 version table, 2 InterVersion
        const char* says;
    };
    // InterVersion text: a three-field header, then rows of a version pair and two gap columns,
    // which may be empty but must be present.
    const std::string two = "VersionPair\tParameterGap\tOptionGap\n";
    const Case cases[] = {
        {"short line", kHeader + ParameterLine("0", "b0.00") + "1\tb0.01\n", 1, "f:3: 2 fields"},
        {"long line", kHeader + "0\tb0.00" + std::string(14, '\t') + "x\n", 1, "f:2: 16 fields"},
        {"bad index", kHeader + ParameterLine("1x", "b0.00"), 1, "f:2: Index \"1x\""},
        {"index too big", kHeader + ParameterLine("40000", "b0.00"), 1, "f:2: Index"},
        {"bad coefficient", kHeader + ParameterLine("0", "b0.00", "0x10"), 1, "f:2: Coefficient"},
        {"bad attribute", kHeader + ParameterLine("0", "b0.00", "1", "0x1G"), 1, "f:2: Attribute"},
        {"empty attribute", kHeader + ParameterLine("0", "b0.00", "1", ""), 1, "f:2: Attribute"},
        {"code too long", kHeader + ParameterLine("0", std::string(51, 'b')), 1, "f:2: Code"},
        {"no header", "", 1, "no header"},
        {"wrong header", "Index\tCode\n", 1, "f:1: the header"},
        {"not UTF-8", kHeader + ParameterLine("0", "b0.\xC3"), 1, "f:2: the line is not valid"},
        {"overlong", kHeader + ParameterLine("0", "b0.\xE0\x80\xAE"), 1, "f:2: the line is not"},
        {"surrogate", kHeader + ParameterLine("0", "b0.\xED\xA0\x80"), 1, "f:2: the line is not"},
        {"past U+10FFFF", kHeader + ParameterLine("0", "\xF4\x90\x80\x80"), 1, "f:2: the line"},
        {"short version", "01V01\n01V3\n", 0, "f:2: \"01V3\""},
        {"version twice", "01V01\n# x\n01v01\n", 0, "f:3: the version 01v01 is listed twice"},
        {"bad version name", "01.01\n", 0, "f:1:"},
        {"pair order", two + "01V0101V03\t\t\n", 2, "f:2: \"01V0101V03\" must name the later"},
        {"unknown pair", two + "01V0301V02\t\t\n", 2, "f:2: \"01V0301V02\" is not two"},
        {"pair twice", two + "01V0301V01\t\t\n01V0301V01\tb0.30\t\n", 2, "f:3: the pair"},
        {"pair fields", two + "01V0301V01\t\n", 2, "f:2: 2 fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        if (c.parser == 0) {
            auto r = ParseVersionList(c.text, "f");
            ASSERT_FALSE(r.ok());
            error = r.error();
        } else if (c.parser == 1) {
            auto r = ParseParameterText(c.text, "f");
            ASSERT_FALSE(r.ok());
            error = r.error();
        } else {
            // Each pair's halves are checked against this list; with 01V03 after 01V01,
            // "01V0101V03" puts the earlier one first and is refused.
            auto r = ParseInterVersionText(c.text, "f", versions);
            ASSERT_FALSE(r.ok());
            error = r.error();
        }
        // Only a substring must match, so messages may carry more text after the expected part.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// Runs the built velmora-mkdb tool as a child process over the fixture's factory folder and
// inspects the databases it writes to the out folder.
class MkdbTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        std::filesystem::create_directories(PathOf("factory"));
    }
    void Write(const std::string& name, const std::string& text) {
        WriteBytes(PathOf("factory/" + name), text);
    }
    // Runs the build tool; returns its exit status and keeps what it printed.
    int RunMkdb() {
        // Every path is quoted because the output names contain spaces; stdout and stderr both go
        // to mkdb.log so error texts can be searched afterwards.
        std::string command = std::string("\"") + VELMORA_TOOLS_DIR +
                              "/velmora-mkdb\" --factory \"" + PathOf("factory") + "\" --out \"" +
                              PathOf("out") + "\" >\"" + PathOf("mkdb.log") + "\" 2>&1";
        int status = std::system(command.c_str());
        log_ = ReadBytes(PathOf("mkdb.log"));
        // A tool that did not exit normally, for example one ended by a signal, gives -1, which no
        // test accepts.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string log_;
};

TEST_F(MkdbTest, EmptyFolderGivesDatabasesWithoutVersions) {
    ASSERT_EQ(RunMkdb(), 0) << log_;
    auto def = Database::Open(PathOf("out/Default Database.db"), DatabaseKind::Default);
    VELMORA_ASSERT_OK(def);
    auto names = def->TableNames();
    VELMORA_ASSERT_OK(names);
    // With no version files, the Default Database still gets its InterVersion table and nothing
    // else.
    EXPECT_EQ(*names, std::vector<std::string>{"InterVersion"});
    auto user = Database::Open(PathOf("out/User Database.db"), DatabaseKind::User);
    VELMORA_ASSERT_OK(user);
}

TEST_F(MkdbTest, CompilesTheFactoryTextIntoBothDatabases) {
    // Versions are listed oldest first, so 02V01 is older than 01V03 despite its larger number.
    // The InterVersion pair 01V0302V01 therefore names the later one first.
    Write("versions.txt", "# oldest first\n02V01\n01V03\n");
    Write("02V01.tsv", kHeader + ParameterLine("0", "b0.01") + ParameterLine("1", "b0.00"));
    Write("01V03.tsv", kHeader + ParameterLine("0", "b0.00", "100", "0x10"));
    Write("InterVersion.tsv", "VersionPair\tParameterGap\tOptionGap\n01V0302V01\tb0.01\t\n");
    // This file is not a .tsv table; the build must still succeed with it in the folder.
    Write("README", "not a table");
    ASSERT_EQ(RunMkdb(), 0) << log_;

    auto def = Database::Open(PathOf("out/Default Database.db"), DatabaseKind::Default);
    VELMORA_ASSERT_OK(def);
    auto names = def->TableNames();
    VELMORA_ASSERT_OK(names);
    // Version tables come in the order of versions.txt, followed by InterVersion.
    EXPECT_EQ(*names, (std::vector<std::string>{"02V01", "01V03", "InterVersion"}));
    auto columns = def->Columns("01V03");
    VELMORA_ASSERT_OK(columns);
    const std::vector<Column> expected = ParameterTableColumns();
    ASSERT_EQ(columns->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*columns)[i].name, expected[i].name);
        EXPECT_EQ((*columns)[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ((*columns)[i].size, expected[i].size) << expected[i].name;
    }
    // Rows keep the file's order rather than being sorted by code: b0.01 was written before b0.00.
    auto rows = ReadParameterTable(*def, "02V01");
    VELMORA_ASSERT_OK(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].code, "b0.01");
    EXPECT_EQ((*rows)[1].code, "b0.00");
    auto gap = def->ReadTable("InterVersion");
    VELMORA_ASSERT_OK(gap);
    ASSERT_EQ(gap->rows.size(), 1u);
    EXPECT_EQ(gap->rows[0].cells[0].text, "01V0302V01");

    auto user = Database::Open(PathOf("out/User Database.db"), DatabaseKind::User);
    VELMORA_ASSERT_OK(user);
    auto nodes = user->ReadTable("NodeTable");
    VELMORA_ASSERT_OK(nodes);
    // The User Database starts with an empty NodeTable whose declared column types are checked one
    // by one below.
    EXPECT_TRUE(nodes->rows.empty());
    std::vector<std::string> nodeColumns;
    for (const Column& c : nodes->columns)
        nodeColumns.push_back(c.name + " " + c.declared);
    EXPECT_EQ(nodeColumns,
              (std::vector<std::string>{"NodeName VARCHAR(50)", "NodeAddress LONG",
                                        "NodeVersion VARCHAR(50)", "NodePower VARCHAR(50)",
                                        "NodeParameter VARCHAR(50)", "NodeComment VARCHAR(255)",
                                        "Node VARCHAR(50)", "Hold LONG"}));
    auto com = user->ReadTable("COMOption");
    VELMORA_ASSERT_OK(com);
    // COMOption is seeded with one row: Interface 1, Baudrate 0 and Format 0.
    ASSERT_EQ(com->rows.size(), 1u);
    std::vector<std::string> comValues;
    for (std::size_t i = 0; i < com->columns.size(); ++i)
        comValues.push_back(com->columns[i].name + "=" + com->columns[i].declared + ":" +
                            std::to_string(com->rows[0].cells[i].integer));
    EXPECT_EQ(comValues, (std::vector<std::string>{"Interface=SMALLINT:1", "Baudrate=SMALLINT:0",
                                                   "Format=SMALLINT:0"}));
}

// The User Database of the output folder may hold stations made there; a rebuild keeps them.
TEST_F(MkdbTest, ARebuildKeepsTheStationsOfTheUserDatabase) {
    ASSERT_EQ(RunMkdb(), 0) << log_;
    {
        // Opened in its own block so the handle is closed before the tool runs again over the same
        // file.
        auto user = Database::Open(PathOf("out/User Database.db"), DatabaseKind::User);
        VELMORA_ASSERT_OK(user);
        VELMORA_ASSERT_OK(user->InsertRow("NodeTable", {{"NodeName", Cell::Text("Pump")}}));
    }
    // The second build adds a version: the Default Database must gain 01V03 while the station row
    // written above survives.
    Write("versions.txt", "01V03\n");
    Write("01V03.tsv", kHeader + ParameterLine("0", "b0.00"));
    ASSERT_EQ(RunMkdb(), 0) << log_;
    auto user = Database::Open(PathOf("out/User Database.db"), DatabaseKind::User);
    VELMORA_ASSERT_OK(user);
    auto nodes = user->ReadTable("NodeTable");
    VELMORA_ASSERT_OK(nodes);
    ASSERT_EQ(nodes->rows.size(), 1u);
    EXPECT_EQ(nodes->rows[0].cells[0].text, "Pump");
    auto def = Database::Open(PathOf("out/Default Database.db"), DatabaseKind::Default);
    VELMORA_ASSERT_OK(def);
    auto made = def->HasTable("01V03");
    VELMORA_ASSERT_OK(made);
    EXPECT_TRUE(*made);
}

// Broken input fails the build with file:line and leaves the databases of the last good build.
TEST_F(MkdbTest, BrokenInputKeepsThePreviousDatabases) {
    Write("versions.txt", "01V03\n");
    Write("01V03.tsv", kHeader + ParameterLine("0", "b0.00"));
    ASSERT_EQ(RunMkdb(), 0) << log_;
    // Byte image of the last good Default Database, compared after each failed build.
    const std::string before = ReadBytes(PathOf("out/Default Database.db"));

    struct Case {
        const char* file;
        std::string text;
        const char* says;
    };
    // Each case leaves its file in place, so later cases run with the earlier breakage still
    // present; the log only has to contain each expected message. The second case fails because
    // 01V05 is not in versions.txt, and the third because 02V01 is listed without a table file.
    const Case cases[] = {
        {"01V03.tsv", kHeader + ParameterLine("0", "b0.00") + "1\tb0.01\n", "01V03.tsv:3:"},
        {"01V05.tsv", kHeader, "01V05.tsv: unknown version file"},
        {"versions.txt", "01V03\n01V05\n02V01\n", "versions.txt: the version 02V01 has no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Write(c.file, c.text);
        EXPECT_EQ(RunMkdb(), 1) << log_;
        EXPECT_NE(log_.find(c.says), std::string::npos) << log_;
        EXPECT_EQ(ReadBytes(PathOf("out/Default Database.db")), before);
    }
    std::string listing;
    for (const auto& e : std::filesystem::directory_iterator(PathOf("out")))
        listing += e.path().filename().string() + "\n";
    // No entry containing ".tmp" may be left in the output folder after the failed builds.
    EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;
}

}  // namespace
}  // namespace velmora
