// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter file tools of velmora-cli: export, import, compare and the stored files, with
// their exit status, output and messages.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/text.h"
#include "data/parameter_table.h"
#include "filetools/parameter_file.h"
#include "program/app_state.h"
#include "support/cli_process.h"
#include "support/files.h"
#include "support/station_table.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Outcome;

class FileCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty home would make every PathOf a relative path in the working directory, so the
        // test stops here before anything is written there.
        ASSERT_FALSE(home.empty());
        // Every later expectation of "station list" and "files" starts from this row: Pump at
        // address 5 with version 01V03, that power capacity and the comment "hall".
        Outcome added = Cli({"station", "add", "Pump", "01V03", "three phase_4.0kW", "5", "hall"});
        ASSERT_EQ(added.exit, 0) << added.err;
    }
    // RunCli gets the same folder that PathOf builds on, so the files a test writes and the stores
    // it opens directly are the ones the command line runs against.
    Outcome Cli(std::vector<std::string> args) { return test::RunCli(args, home.string()); }
    std::string PathOf(const std::string& name) const { return (home / name).string(); }

    // A file of the factory values of 01V03 with some changed, written where the test says.
    std::string WriteFile(const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& changes,
                          const std::vector<std::pair<std::string, std::string>>& extra = {},
                          const std::string& dropped = "") {
        // The file carries station "Fan", address "6" and comment "roof" in its own fields; an
        // import without --name, --address or --comment takes these.
        Result<Database> factory =
            Database::Open(PathOf("config/Default Database.db"), DatabaseKind::Default);
        EXPECT_TRUE(factory.ok()) << factory.error();
        // A failed open has already failed the test through the EXPECT; returning an empty path
        // keeps *factory from being read.
        if (!factory) return {};
        ParameterFile file = ParameterFileOf("Fan", "01V03", "6", "three phase_4.0kW", "roof",
                                             test::TableRows(*factory, "01V03"));
        // Each value whose code appears in changes takes the new text; a code listed twice in
        // changes ends with its last text, and a change for a code the table lacks does nothing.
        for (auto& [code, value] : file.values)
            for (const auto& [changed, to] : changes)
                if (code == changed) value = to;
        // The drop runs before the extras are added, so an extra pair that repeats the dropped
        // code stays in the file.
        std::erase_if(file.values, [&](const auto& p) { return p.first == dropped; });
        // Extras go after every factory code, so an extra that repeats a factory code makes the
        // file hold that code twice.
        file.values.insert(file.values.end(), extra.begin(), extra.end());
        const std::string path = PathOf(name);
        EXPECT_TRUE(WriteParameterFile(path, file).ok());
        return path;
    }

    // The factory values of 01V03 as a file of station "Fan", for a test to change.
    ParameterFile FactoryFile() {
        // The same factory file as WriteFile builds, returned unwritten so that a test can change
        // its name, comment, power or values before Write.
        Result<Database> factory =
            Database::Open(PathOf("config/Default Database.db"), DatabaseKind::Default);
        EXPECT_TRUE(factory.ok()) << factory.error();
        if (!factory) return {};
        return ParameterFileOf("Fan", "01V03", "6", "three phase_4.0kW", "roof",
                               test::TableRows(*factory, "01V03"));
    }
    // Unlike WriteFile, this returns the path even when writing failed; the EXPECT records the
    // failure.
    std::string Write(const std::string& name, const ParameterFile& file) {
        EXPECT_TRUE(WriteParameterFile(PathOf(name), file).ok());
        return PathOf(name);
    }

    // scratch is declared before home, so it is constructed first and home can take its path;
    // swapping the two declarations would read a member not yet constructed.
    test::ScratchDir scratch{"velmora-cli-files"};
    const fs::path home = scratch.path();
};

TEST_F(FileCommandsTest, ExportImportCompareAndTheFileList) {
    // The upper-case XLSX extension must be accepted as well as kvp; the format follows the
    // extension.
    const std::string kvp = PathOf("Pump.kvp"), xlsx = PathOf("Pump.XLSX");
    for (const std::string& path : {kvp, xlsx}) {
        Outcome o = Cli({"station", "export", "Pump", path});
        EXPECT_EQ(o.exit, 0) << path << ": " << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
    }
    EXPECT_EQ(test::ReadBytes(xlsx).substr(0, 2), "PK");  // a zip container
    // An existing PATH is replaced without a question; through a link, the file it names.
    const std::string link = PathOf("link.kvp");
    test::WriteBytes(PathOf("old.kvp"), "old");
    // The link target is relative, so it names old.kvp in the same folder as the link.
    fs::create_symlink("old.kvp", link);
    Outcome replaced = Cli({"station", "export", "Pump", link});
    EXPECT_EQ(replaced.exit, 0) << replaced.err;
    EXPECT_EQ(replaced.err, "");
    EXPECT_TRUE(fs::is_symlink(link));
    // The link is still a link (88) and the file it names now holds the same bytes as the plain
    // export, so the export wrote through the link and did not replace it.
    EXPECT_EQ(test::ReadBytes(PathOf("old.kvp")), test::ReadBytes(kvp));

    // Without --name the import takes the name stored in the file, Pump, which the station from
    // SetUp already holds.
    Outcome taken = Cli({"station", "import", kvp});
    EXPECT_EQ(taken.exit, 1);
    EXPECT_EQ(taken.err, "velmora-cli: The name is occupied! Enter a new name.\n");

    // The name as it is stored: without the blanks typed around it.
    Outcome copy = Cli({"station", "import", kvp, "--name", " Copy ", "--address", "7"});
    EXPECT_EQ(copy.exit, 0) << copy.err;
    EXPECT_EQ(copy.out, "Copy\n");
    EXPECT_EQ(copy.err, "");
    // Copy keeps Pump's comment "hall" from the file; the columns are name, address, version,
    // power, comment and port settings.
    EXPECT_EQ(Cli({"station", "list"}).out,
              "Pump\t5\t01V03\tthree phase_4.0kW\thall\tCOM1,9600,0\n"
              "Copy\t7\t01V03\tthree phase_4.0kW\thall\tCOM1,9600,0\n");
    // Each row is the stored file's name, its version and the station that uses it.
    EXPECT_EQ(Cli({"files"}).out, "Pump\t01V03\tPump\nCopy\t01V03\tCopy\n");

    struct Case {
        std::string a, b, out;
    };
    // Compare takes station names, stored file names (name_version) and "defaults"; the two value
    // columns follow the argument order, e.g. Copy then defaults prints 7 then 1, reversed prints
    // 1 then 7.
    const Case cases[] = {
        {"Pump", "Copy", "H0.03\tSlave address\t5\t7\n1 different parameters\n"},
        {"Pump_01V03", "Copy_01V03", "H0.03\tSlave address\t5\t7\n1 different parameters\n"},
        {"Copy", "defaults", "H0.03\tSlave address\t7\t1\n1 different parameters\n"},
        {"defaults", "Copy", "H0.03\tSlave address\t1\t7\n1 different parameters\n"},
        {"defaults", "defaults", "0 different parameters\n"},
        {"Pump", "Pump", "0 different parameters\n"},
    };
    for (const Case& c : cases) {
        Outcome o = Cli({"station", "compare", c.a, c.b});
        EXPECT_EQ(o.exit, 0) << c.a << " " << c.b << ": " << o.err;
        EXPECT_EQ(o.out, c.out) << c.a << " " << c.b;
    }
    Outcome unknown = Cli({"station", "compare", "Pump", "Nope"});
    EXPECT_EQ(unknown.exit, 1);
    EXPECT_NE(unknown.err.find("\"Nope\" is neither a station nor a parameter file"),
              std::string::npos)
        << unknown.err;

    // Copy_01V03 belongs to the station Copy, so deleting it is refused with exit 1 while the
    // station exists.
    Outcome used = Cli({"files", "delete", "Copy_01V03"});
    EXPECT_EQ(used.exit, 1);
    EXPECT_NE(used.err.find("is used by the station \"Copy\""), std::string::npos) << used.err;
    {
        // The braces end user's lifetime before the command line runs again.
        Result<Database> user =
            Database::Open(PathOf("config/User Database.db"), DatabaseKind::User);
        ASSERT_TRUE(user.ok()) << user.error();
        ParameterRecord r;
        r.code = "b0.00";
        // A parameter table with one record and no station: "files" lists it with "-" in the
        // station column, and it can be deleted.
        test::FillStationTable(*user, "Spare_01V03", {r});
    }
    EXPECT_EQ(Cli({"files"}).out, "Pump\t01V03\tPump\nCopy\t01V03\tCopy\nSpare\t01V03\t-\n");
    EXPECT_EQ(Cli({"files", "delete", "Spare_01V03"}).exit, 0);
    EXPECT_EQ(Cli({"files"}).out, "Pump\t01V03\tPump\nCopy\t01V03\tCopy\n");
    // A second delete of the same file finds nothing and exits 1.
    Outcome again = Cli({"files", "delete", "Spare_01V03"});
    EXPECT_EQ(again.exit, 1);
    EXPECT_NE(again.err.find("There is no parameter file"), std::string::npos) << again.err;

    Outcome missing = Cli({"station", "export", "Nope", kvp});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_NE(missing.err.find("no slave named \"Nope\""), std::string::npos) << missing.err;
}

TEST_F(FileCommandsTest, InvalidValuesStopTheImportUnlessDefaultsAreWanted) {
    const std::string path = WriteFile("Fan.kvp", {{"b0.05", "abc"}, {"b0.03", "2"}});
    // One bad value refuses the whole file: nothing goes to standard output and no table is stored
    // (159).
    Outcome refused = Cli({"station", "import", path});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "velmora-cli: The parameter file holds 2 invalid value(s); nothing was imported.\n"
              "The value \"2\" of b0.03 names no option: the parameter has 2.\n"
              "The value \"abc\" of b0.05 is not a number.\n");
    EXPECT_EQ(Cli({"files"}).out, "Pump\t01V03\tPump\n");

    // --use-defaults lets the import go on, and --comment replaces the file's "roof" with "new".
    Outcome imported = Cli({"station", "import", path, "--use-defaults", "--comment", "new"});
    EXPECT_EQ(imported.exit, 0) << imported.err;
    EXPECT_EQ(imported.out, "Fan\n");
    EXPECT_EQ(imported.err,
              "These parameters took their factory defaults in place of invalid values: b0.03, "
              "b0.05.\n");
    EXPECT_EQ(Cli({"station", "list"}).out,
              "Pump\t5\t01V03\tthree phase_4.0kW\thall\tCOM1,9600,0\n"
              "Fan\t6\t01V03\tthree phase_4.0kW\tnew\tCOM1,9600,0\n");
    // Only the address differs from the defaults, so both invalid values ended at their factory
    // values.
    EXPECT_EQ(Cli({"station", "compare", "Fan", "defaults"}).out,
              "H0.03\tSlave address\t6\t1\n1 different parameters\n");
}

TEST_F(FileCommandsTest, SkippedAndMissingCodesAreListedAndTheImportGoesOn) {
    // Three deviations at once: b0.05 changed, an unknown code Z9.99 appended, and b0.03 removed.
    const std::string path = WriteFile("Fan.kvp", {{"b0.05", "2.00"}}, {{"Z9.99", "1"}}, "b0.03");
    Outcome o = Cli({"station", "import", path, "--address", "9"});
    // Skipped and missing codes are reported on standard error but do not fail the import.
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.err,
              "These codes of the file were skipped (the firmware version lacks them, or they "
              "came twice): Z9.99.\n"
              "The file lacks these parameters; they keep their defaults: b0.03.\n");
    // b0.03 is not listed: its default equals Pump's value, while b0.05 and the address (9 against
    // 5) differ.
    EXPECT_EQ(Cli({"station", "compare", "Fan", "Pump"}).out,
              "b0.05\tSpeed display factor\t2.00\t1.00\n"
              "H0.03\tSlave address\t9\t5\n2 different parameters\n");
}

TEST_F(FileCommandsTest, FilesThatCannotBeImportedSayWhy) {
    const std::string broken = PathOf("broken.kvp");
    test::WriteBytes(broken, std::string("\x02\x00\x00", 3));
    const std::string foreignVersion = PathOf("version.kvp");
    // A version other than 01V03 with no values at all, to reach the version check.
    ASSERT_TRUE(WriteParameterFile(foreignVersion, ParameterFileOf("Fan", "09V99", "6",
                                                                   "three phase_4.0kW", "", {}))
                    .ok());
    const std::string huge = PathOf("huge.kvp");
    test::WriteBytes(huge, "");
    // 64 << 20 is 67108864 bytes, above the 4194304 bytes the expected message names as the most a
    // parameter file may hold.
    fs::resize_file(huge, std::uintmax_t{64} << 20);  // sparse
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The first two cases must give the same "empty" message both for a missing path and for a
    // device that reads as endless zeros.
    const Case cases[] = {
        {{"station", "import", PathOf("none.kvp")}, "velmora-cli: The parameter file is empty!\n"},
        {{"station", "import", "/dev/zero"}, "The parameter file is empty!\n"},
        {{"station", "import", huge}, "a parameter file holds at most 4194304."},
        {{"station", "import", broken}, "velmora-cli: The parameter file is broke!\n"},
        {{"station", "import", foreignVersion},
         "velmora-cli: Software version is too low, please update firstly!\n"},
        {{"station", "import", WriteFile("Fan.kvp", {}), "--address", "0"},
         "not a number from 1 to 247"},
        {{"station", "import", WriteFile("Fan.kvp", {}), "--name", "F[1]"},
         "holds the character \"[\""},
    };
    for (const Case& c : cases) {
        Outcome o = Cli(c.args);
        EXPECT_EQ(o.exit, 1) << c.says;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    }
    // None of the refused imports stored anything: only SetUp's file remains.
    EXPECT_EQ(Cli({"files"}).out, "Pump\t01V03\tPump\n");
}

// Names and comments from the command line and from files anybody can write: text that is not
// UTF-8 is refused where it enters, a control character is refused in a name and dropped from a
// comment, and every message quotes what it refuses with its control characters shown.
TEST_F(FileCommandsTest, HostileNamesCommentsAndFileTextsAreRefusedOrCleanedWithAVisibleReason) {
    ParameterFile controls = FactoryFile();
    // A name and comment read from a file are cleaned, not refused: the case for c.kvp expects
    // name F2Jan (control characters and the "[" gone) and comment roof.
    controls.name = "F\x1B[2Jan\xC2\x9B";
    // The explicit length 8 keeps the NUL inside the string; without it the literal would end at
    // "ro".
    controls.comment = std::string("ro\x00of\x07\r\n", 8);
    ParameterFile nulPower = FactoryFile();
    nulPower.power = std::string("three\x00phase", 11);
    ParameterFile nulValue = FactoryFile();
    for (auto& [code, value] : nulValue.values)
        if (code == "b0.05")
            value = std::string(
                "1\x00"
                "2",
                3);
    ParameterFile foreignCodes = FactoryFile();
    // Only codes the version lacks, so nothing would be imported.
    foreignCodes.values = {{"Z9.98", "1"}, {"Z9.99", "2"}};
    ParameterFile noCodes = FactoryFile();
    noCodes.values.clear();

    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string says;    // a part of standard error
        std::string listed;  // the new line of "station list"; empty: nothing was added
    };
    const Case cases[] = {
        {{"station", "add", "Pu\xFFmp", "01V03", "three phase_4.0kW", "7"},
         1,
         "The name \"Pu\\xFFmp\" is not valid UTF-8 text.",
         ""},
        {{"station", "add", "Fan\x1B[31m", "01V03", "three phase_4.0kW", "7"},
         1,
         "station add Fan\\x1B[31m: The name \"Fan\\x1B[31m\" holds a control character",
         ""},
        {{"station", "add", "Fan\xC2\x9B", "01V03", "three phase_4.0kW", "7"},
         1,
         "The name \"Fan\\u009B\" holds a control character",
         ""},
        {{"station", "add", "Fan", "01V03", "three phase_4.0kW", "7", "ha\xFEll"},
         1,
         "The comment \"ha\\xFEll\" is not valid UTF-8 text.",
         ""},
        {{"station", "add", "Fan", "01V03", "three phase_4.0kW\x1B", "7"},
         1,
         "\"three phase_4.0kW\\x1B\" is not a power capacity",
         ""},
        {{"station", "add", "Fan", "01V03", "three phase_4.0kW", "7", "ha\x07ll\x1B\xC2\x85way"},
         0,
         "",
         "Fan\t7\t01V03\tthree phase_4.0kW\thallway\tCOM1,9600,0"},
        {{"station", "import", Write("a.kvp", FactoryFile()), "--name", "F\xC0\xAF", "--address",
          "8"},
         1,
         "The name \"F\\xC0\\xAF\" is not valid UTF-8 text.",
         ""},
        {{"station", "import", Write("b.kvp", FactoryFile()), "--comment", "r\x1Boof", "--address",
          "8"},
         0,
         "",
         "Fan\t8\t01V03\tthree phase_4.0kW\troof\tCOM1,9600,0"},
        {{"station", "import", Write("b2.kvp", FactoryFile()), "--comment", "r\xFFoof", "--address",
          "8"},
         1,
         "The comment \"r\\xFFoof\" is not valid UTF-8 text.",
         ""},
        {{"station", "import", "/tmp/\x1B[31mnone.kvp"}, 1, "/tmp/\\x1B[31mnone.kvp", ""},
        {{"files", "delete", "\x1B[31m_01V03"}, 1, "\\x1B[31m_01V03", ""},
        {{"station", "\x1B[31m", "x"}, 2, "unknown station command '\\x1B[31m'", ""},
        {{"station", "import", Write("c.kvp", controls), "--address", "8"},
         0,
         "",
         "F2Jan\t8\t01V03\tthree phase_4.0kW\troof\tCOM1,9600,0"},
        {{"station", "import", Write("d.kvp", nulPower)},
         1,
         "The power capacity \"three\\x00phase\" of the parameter file is not one of \"single "
         "phase_0.4kW\"",
         ""},
        {{"station", "import", Write("e.kvp", nulValue)},
         1,
         "The value \"1\\x002\" of b0.05 is not a number.",
         ""},
        {{"station", "import", Write("f.kvp", foreignCodes)},
         1,
         "velmora-cli: None of the 2 parameters of the parameter file belongs to version 01V03; "
         "nothing was imported.\n",
         ""},
        {{"station", "import", Write("g.kvp", noCodes)},
         1,
         "velmora-cli: None of the 0 parameters of the parameter file belongs to version 01V03; "
         "nothing was imported.\n",
         ""},
    };
    // Every case is compared with this list, so each case must leave the stores as it found them.
    const std::string before = Cli({"station", "list"}).out;
    for (const Case& c : cases) {
        // Each case has at least three arguments, so args[2] exists for every trace.
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        Outcome o = Cli(c.args);
        EXPECT_EQ(o.exit, c.exit) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        // Nothing the operator did not type reaches the terminal.
        for (char raw : {'\x1B', '\x00', '\x07'})
            EXPECT_EQ(o.err.find(raw), std::string::npos) << o.err;
        const std::string list = Cli({"station", "list"}).out;
        // A successful case adds exactly one row, and that row is deleted again (328) so the next
        // case starts from before and the name Fan is free.
        EXPECT_EQ(list, before + (c.listed.empty() ? "" : c.listed + "\n"));
        if (!c.listed.empty()) {
            // The station name is the text up to the first tab of the expected row.
            const std::string name = c.listed.substr(0, c.listed.find('\t'));
            EXPECT_EQ(Cli({"station", "delete", name}).exit, 0);
        }
    }

    // A store written by an older version may hold anything: the list shows it, and a tab or a
    // line end cannot break its lines or columns.
    {
        Result<Database> user =
            Database::Open(PathOf("config/User Database.db"), DatabaseKind::User);
        ASSERT_TRUE(user.ok()) << user.error();
        // InsertRow bypasses every check of the command line; no version or power is set, and the
        // list shows NULL for both.
        ASSERT_TRUE(user->InsertRow(kNodeTable, {{"Node", Cell::Text("Old\x1B[2J")},
                                                 {"NodeAddress", Cell::Int(9)},
                                                 {"NodeComment", Cell::Text("a\tb\nc\xFF")}})
                        .ok());
    }
    // The tab, line end and invalid byte of the comment print as \x09, \x0A and \xFF, so the row
    // keeps its six columns on one line.
    EXPECT_EQ(Cli({"station", "list"}).out,
              before + "Old\\x1B[2J\t9\tNULL\tNULL\ta\\x09b\\x0Ac\\xFF\tCOM1,9600,0\n");
}

// Whichever way a station is made, there are at most 31, and the 32nd is refused with the
// message the Add Slave command shows.
TEST_F(FileCommandsTest, AnImportKeepsTheStationLimitAsAnAddDoes) {
    const std::string kvp = Write("Fan.kvp", FactoryFile());
    {
        Result<Database> user =
            Database::Open(PathOf("config/User Database.db"), DatabaseKind::User);
        ASSERT_TRUE(user.ok()) << user.error();
        // S2 to S30 are 29 rows; with Pump that makes 30 stations, so Fan31 is the 31st and either
        // way of making a 32nd must fail.
        for (int n = 2; n <= 30; ++n)
            ASSERT_TRUE(user->InsertRow(kNodeTable, {{"Node", Cell::Text(Format("S%d", n))},
                                                     {"NodeName", Cell::Text("none")}})
                            .ok());
    }
    Outcome thirtyFirst = Cli({"station", "import", kvp, "--name", "Fan31", "--address", "31"});
    ASSERT_EQ(thirtyFirst.exit, 0) << thirtyFirst.err;
    const std::vector<std::string> cases[] = {
        {"station", "import", kvp, "--name", "Fan32", "--address", "32"},
        {"station", "add", "Fan32", "01V03", "three phase_4.0kW", "32"},
    };
    for (const std::vector<std::string>& args : cases) {
        Outcome o = Cli(args);
        EXPECT_EQ(o.exit, 1) << args[1];
        EXPECT_EQ(o.err, "Station number exceeds limitation!\n") << args[1];
    }
    // The rows inserted by hand have no parameter table, so only Pump and Fan31 appear, and
    // neither refused Fan32 added one.
    EXPECT_EQ(Cli({"files"}).out, "Pump\t01V03\tPump\nFan31\t01V03\tFan31\n");
}

TEST_F(FileCommandsTest, UsageErrorsExitTwo) {
    // Missing or extra operands, an unknown option, an option without its value, and export paths
    // whose extension is neither kvp nor xlsx.
    const std::vector<std::string> cases[] = {
        {"station", "export", "Pump"},
        {"station", "export", "Pump", PathOf("Pump.xls")},
        {"station", "export", "Pump", PathOf("Pump.csv")},
        {"station", "export", "Pump", PathOf("Pump")},
        {"station", "import"},
        {"station", "import", "a.kvp", "b.kvp"},
        {"station", "import", "a.kvp", "--name"},
        {"station", "import", "a.kvp", "--force"},
        {"station", "compare", "Pump"},
        {"station", "compare", "Pump", "Fan", "defaults"},
        {"files", "list"},
        {"files", "delete"},
        {"files", "delete", "A_01V03", "B_01V03"},
    };
    for (const auto& args : cases) {
        Outcome o = Cli(args);
        EXPECT_EQ(o.exit, 2) << args.back();
        EXPECT_NE(o.err.find("usage: velmora-cli"), std::string::npos) << args.back();
    }
    // The refused exports wrote nothing, neither under the name given nor as Pump.xlsx.
    EXPECT_FALSE(fs::exists(PathOf("Pump.xls")));
    EXPECT_FALSE(fs::exists(PathOf("Pump.xlsx")));
}

}  // namespace
}  // namespace velmora
