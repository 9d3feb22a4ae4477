// SPDX-License-Identifier: GPL-3.0-or-later
// plant backup, plant diff and station restore as a script runs them: their output, their exit
// status and their usage errors, against two multi-drop simulators.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/cli_process.h"
#include "support/files.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using test::Outcome;

// Each test starts from a known plant in its own scratch directory: two simulators on separate
// lines and three stations registered across them.
class PlantCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // "1-2" gives the first simulator converters at addresses 1 and 2, and "1" gives the
        // second a single one, so the backup reports 2 of 2 for the first line and 1 of 1 for the
        // second.
        for (const char* addresses : {"1-2", "1"}) {
            sims.push_back(test::StartQuietSim(
                {"--address", addresses, "--model", "440", "--version", "01V03"}));
            ASSERT_TRUE(sims.back()->ok());
        }
        // Each tuple is a station name, an index into sims and an address; A1 and B1 share address
        // 1 and are told apart only by their line.
        for (const auto& [name, line, address] :
             {std::tuple{"A1", 0, "1"}, {"A2", 0, "2"}, {"B1", 1, "1"}}) {
            Outcome o = Cli({"station", "add", name, "01V03", "three phase_4.0kW", address,
                             "--line", sims[static_cast<std::size_t>(line)]->slavePath()});
            ASSERT_EQ(o.exit, 0) << o.err;
        }
    }
    // Every run gets the scratch directory as its home, so the stations added in SetUp are what
    // each later run sees.
    Outcome Cli(std::vector<std::string> args) { return test::RunCli(args, home.string()); }
    // Builds "plant OP DIR --delay-ms N" with the backup directory fixed, then appends extras such
    // as --line.
    Outcome Plant(const std::string& op, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"plant", op, backup, "--delay-ms",
                                      std::to_string(test::kAnswerWaitMs)};
        args.insert(args.end(), more.begin(), more.end());
        return Cli(args);
    }

    // Members initialize in declaration order, so scratch must come first: home reads its path and
    // backup is built from home.
    test::ScratchDir scratch{"velmora-cli-plant"};
    const std::filesystem::path home = scratch.path();
    const std::string backup = (home / "backup").string();
    std::vector<std::unique_ptr<test::SimProcess>> sims;
};

// A clean diff exits 0 with no output, a difference exits 1 and prints it, and a converter that
// cannot be read exits 2.
TEST_F(PlantCommandsTest, BackupDiffAndRestoreSayWhatTheyFoundInTheirExitStatus) {
    Outcome o = Plant("backup");
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, sims[0]->slavePath() + ": 2 of 2 stations backed up\n" + sims[1]->slavePath() +
                         ": 1 of 1 station backed up\n");
    o = Plant("diff");
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, "");

    // One change on one converter of a line: exactly that line.
    test::Control(*sims[0], "@2 set b1.08 4321");
    o = Plant("diff");
    EXPECT_EQ(o.exit, 1) << o.err;
    EXPECT_EQ(o.out, "A2\tb1.08\tAcceleration time 1\t10.0 s\t432.1 s\n");

    // The backup's file put back into the converter: nothing differs any more.
    std::string file;
    // The layout inside the backup directory is not fixed here, so the file is found by its name,
    // station name then version.
    for (const auto& f : std::filesystem::recursive_directory_iterator(backup))
        if (f.path().filename() == "A2_01V03.kvp") file = f.path().string();
    ASSERT_NE(file, "");
    o = Cli({"station", "restore", "A2", file, "--delay-ms", std::to_string(test::kAnswerWaitMs)});
    EXPECT_EQ(o.exit, 0) << o.err;
    // The raw register reads 100 again, the 10.0 s held in the backup.
    EXPECT_EQ(sims[0]->Command("@2 get b1.08"), "ok 100");
    EXPECT_EQ(Plant("diff").exit, 0);

    // A converter that does not answer: 2, and the backup of its line fails.
    test::Control(*sims[1], "silent on");
    o = Plant("diff");
    EXPECT_EQ(o.exit, 2);
    EXPECT_NE(o.err.find("B1 was not read"), std::string::npos) << o.err;
    // The backup is limited to the silent line, so its count reads 0 of 1 and the exit status is
    // 1; only the first output line is compared.
    o = Plant("backup", {"--line", sims[1]->slavePath()});
    EXPECT_EQ(o.exit, 1);
    EXPECT_EQ(o.out.substr(0, o.out.find('\n')),
              sims[1]->slavePath() + ": 0 of 1 station backed up");
}

// Usage errors exit 2, while a well-formed command with nothing to act on exits 1, and each must
// name its cause on stderr.
TEST_F(PlantCommandsTest, WrongArgumentsAreRefused) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* says;
    };
    const Case cases[] = {
        {{"plant"}, 2, "a plant command is required"},
        {{"plant", "restore", backup}, 2, "unknown plant command"},
        {{"plant", "backup"}, 2, "plant backup wants DIR"},
        {{"plant", "backup", backup, "--line"}, 2, "--line wants a port"},
        {{"plant", "backup", backup, "--delay-ms", "x"}, 2, "--delay-ms wants"},
        {{"plant", "diff"}, 2, "plant diff wants DIR"},
        {{"station", "restore", "A1"}, 2, "station restore wants NAME FILE.kvp"},
        // A port no station is on would back up nothing.
        {{"plant", "backup", backup, "--line", "COM7"}, 1, "No station is on the line COM7."},
        {{"plant", "diff", backup}, 2, "manifest.json"},
        {{"station", "restore", "Nobody", backup + "/x.kvp"}, 1, "Nobody"},
    };
    for (const Case& c : cases) {
        Outcome o = Cli(c.args);
        EXPECT_EQ(o.exit, c.exit) << c.says;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    }
    // No refused command may create the backup directory, including the ones that parsed their
    // arguments.
    EXPECT_FALSE(std::filesystem::exists(backup));
}

}  // namespace
}  // namespace velmora
