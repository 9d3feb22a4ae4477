// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter file tools of velmora-cli: export, import, compare and the stored files, with
// their exit status, output and messages.
#include <gtest/gtest.h>

#include <filesystem>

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
        ASSERT_FALSE(home.empty());
        Outcome added = Cli({"station", "add", "Pump", "01V03", "three phase_4.0kW", "5", "hall"});
        ASSERT_EQ(added.exit, 0) << added.err;
    }
    Outcome Cli(std::vector<std::string> args) { return test::RunCli(args, home.string()); }
    std::string PathOf(const std::string& name) const { return (home / name).string(); }

    // A file of the factory values of 01V03 with some changed, written where the test says.
    std::string WriteFile(const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& changes,
                          const std::vector<std::pair<std::string, std::string>>& extra = {},
                          const std::string& dropped = "") {
        Result<Database> factory =
            Database::Open(PathOf("config/Default Database.db"), DatabaseKind::Default);
        EXPECT_TRUE(factory.ok()) << factory.error();
        if (!factory) return {};
        ParameterFile file = ParameterFileOf("Fan", "01V03", "6", "three phase_4.0kW", "roof",
                                             test::TableRows(*factory, "01V03"));
        for (auto& [code, value] : file.values)
            for (const auto& [changed, to] : changes)
                if (code == changed) value = to;
        std::erase_if(file.values, [&](const auto& p) { return p.first == dropped; });
        file.values.insert(file.values.end(), extra.begin(), extra.end());
        const std::string path = PathOf(name);
        EXPECT_TRUE(WriteParameterFile(path, file).ok());
        return path;
    }

    test::ScratchDir scratch{"velmora-cli-files"};
    const fs::path home = scratch.path();
};

TEST_F(FileCommandsTest, ExportImportCompareAndTheFileList) {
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
    fs::create_symlink("old.kvp", link);
    Outcome replaced = Cli({"station", "export", "Pump", link});
    EXPECT_EQ(replaced.exit, 0) << replaced.err;
    EXPECT_EQ(replaced.err, "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadBytes(PathOf("old.kvp")), test::ReadBytes(kvp));

    Outcome taken = Cli({"station", "import", kvp});
    EXPECT_EQ(taken.exit, 1);
    EXPECT_EQ(taken.err, "velmora-cli: The name is occupied! Enter a new name.\n");

    // The name as it is stored: without the blanks typed around it.
    Outcome copy = Cli({"station", "import", kvp, "--name", " Copy ", "--address", "7"});
    EXPECT_EQ(copy.exit, 0) << copy.err;
    EXPECT_EQ(copy.out, "Copy\n");
    EXPECT_EQ(copy.err, "");
    EXPECT_EQ(Cli({"station", "list"}).out,
              "Pump\t5\t01V03\tthree phase_4.0kW\thall\nCopy\t7\t01V03\tthree phase_4.0kW\thall\n");
    EXPECT_EQ(Cli({"files"}).out, "Pump\t01V03\tPump\nCopy\t01V03\tCopy\n");

    struct Case {
        std::string a, b, out;
    };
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

    Outcome used = Cli({"files", "delete", "Copy_01V03"});
    EXPECT_EQ(used.exit, 1);
    EXPECT_NE(used.err.find("is used by the station \"Copy\""), std::string::npos) << used.err;
    {
        Result<Database> user =
            Database::Open(PathOf("config/User Database.db"), DatabaseKind::User);
        ASSERT_TRUE(user.ok()) << user.error();
        ParameterRecord r;
        r.code = "b0.00";
        test::FillStationTable(*user, "Spare_01V03", {r});
    }
    EXPECT_EQ(Cli({"files"}).out, "Pump\t01V03\tPump\nCopy\t01V03\tCopy\nSpare\t01V03\t-\n");
    EXPECT_EQ(Cli({"files", "delete", "Spare_01V03"}).exit, 0);
    EXPECT_EQ(Cli({"files"}).out, "Pump\t01V03\tPump\nCopy\t01V03\tCopy\n");
    Outcome again = Cli({"files", "delete", "Spare_01V03"});
    EXPECT_EQ(again.exit, 1);
    EXPECT_NE(again.err.find("There is no parameter file"), std::string::npos) << again.err;

    Outcome missing = Cli({"station", "export", "Nope", kvp});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_NE(missing.err.find("no slave named \"Nope\""), std::string::npos) << missing.err;
}

TEST_F(FileCommandsTest, InvalidValuesStopTheImportUnlessDefaultsAreWanted) {
    const std::string path = WriteFile("Fan.kvp", {{"b0.05", "abc"}, {"b0.03", "2"}});
    Outcome refused = Cli({"station", "import", path});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "velmora-cli: The parameter file holds 2 invalid value(s); nothing was imported.\n"
              "The value \"2\" of b0.03 names no option: the parameter has 2.\n"
              "The value \"abc\" of b0.05 is not a number.\n");
    EXPECT_EQ(Cli({"files"}).out, "Pump\t01V03\tPump\n");

    Outcome imported = Cli({"station", "import", path, "--use-defaults", "--comment", "new"});
    EXPECT_EQ(imported.exit, 0) << imported.err;
    EXPECT_EQ(imported.out, "Fan\n");
    EXPECT_EQ(imported.err,
              "These parameters took their factory defaults in place of invalid values: b0.03, "
              "b0.05.\n");
    EXPECT_EQ(Cli({"station", "list"}).out,
              "Pump\t5\t01V03\tthree phase_4.0kW\thall\nFan\t6\t01V03\tthree phase_4.0kW\tnew\n");
    EXPECT_EQ(Cli({"station", "compare", "Fan", "defaults"}).out,
              "H0.03\tSlave address\t6\t1\n1 different parameters\n");
}

TEST_F(FileCommandsTest, SkippedAndMissingCodesAreListedAndTheImportGoesOn) {
    const std::string path = WriteFile("Fan.kvp", {{"b0.05", "2.00"}}, {{"Z9.99", "1"}}, "b0.03");
    Outcome o = Cli({"station", "import", path, "--address", "9"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.err,
              "These codes of the file were skipped (the firmware version lacks them, or they "
              "came twice): Z9.99.\n"
              "The file lacks these parameters; they keep their defaults: b0.03.\n");
    EXPECT_EQ(Cli({"station", "compare", "Fan", "Pump"}).out,
              "b0.05\tSpeed display factor\t2.00\t1.00\n"
              "H0.03\tSlave address\t9\t5\n2 different parameters\n");
}

TEST_F(FileCommandsTest, FilesThatCannotBeImportedSayWhy) {
    const std::string broken = PathOf("broken.kvp");
    test::WriteBytes(broken, std::string("\x02\x00\x00", 3));
    const std::string foreignVersion = PathOf("version.kvp");
    ASSERT_TRUE(WriteParameterFile(foreignVersion, ParameterFileOf("Fan", "09V99", "6",
                                                                   "three phase_4.0kW", "", {}))
                    .ok());
    const std::string huge = PathOf("huge.kvp");
    test::WriteBytes(huge, "");
    fs::resize_file(huge, std::uintmax_t{64} << 20);  // sparse
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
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
    EXPECT_EQ(Cli({"files"}).out, "Pump\t01V03\tPump\n");
}

TEST_F(FileCommandsTest, UsageErrorsExitTwo) {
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
    EXPECT_FALSE(fs::exists(PathOf("Pump.xls")));
    EXPECT_FALSE(fs::exists(PathOf("Pump.xlsx")));
}

}  // namespace
}  // namespace velmora
