// SPDX-License-Identifier: GPL-3.0-or-later
// Several velmora-cli runs on one program directory at once, as a script and the window
// program, or three scripts on three lines, share it: each waits its turn at the encrypted User
// Database instead of failing, and everything each of them wrote is there afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/parameter_table.h"
#include "data/store.h"
#include "support/cli_process.h"
#include "support/files.h"
#include "support/sim_process.h"
#include "support/station_table.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Outcome;

// Every run in a test gets the same scratch directory, so simultaneous runs contend for the one
// User Database.
class SharedDirectoryTest : public ::testing::Test {
  protected:
    // An empty home would send every command elsewhere, so the test stops here instead.
    void SetUp() override { ASSERT_FALSE(home.empty()); }

    Outcome Cli(std::vector<std::string> args) { return test::RunCli(args, home.string()); }

    // The commands started together, each from a thread of its own; their outcomes in order.
    std::vector<Outcome> Together(const std::vector<std::vector<std::string>>& commands) {
        // Each command runs on its own thread at once; the lambda captures args by value, so each
        // thread owns its command line.
        std::vector<std::future<Outcome>> running;
        for (const std::vector<std::string>& args : commands)
            running.push_back(std::async(std::launch::async, [this, args] { return Cli(args); }));
        std::vector<Outcome> outcomes;
        // get() is called in launch order, so outcomes line up with commands even when the runs
        // finish in another order.
        for (std::future<Outcome>& r : running)
            outcomes.push_back(r.get());
        return outcomes;
    }

    // Opens the encrypted database directly, not through the CLI; on failure it records a
    // non-fatal failure and returns null, so callers must assert on the pointer.
    std::unique_ptr<Database> OpenUser() {
        Result<Database> db =
            Database::Open((home / "config/User Database.db").string(), DatabaseKind::User);
        EXPECT_TRUE(db.ok()) << db.error();
        return db ? std::make_unique<Database>(std::move(*db)) : nullptr;
    }

    test::ScratchDir scratch{"velmora-cli-shared"};
    const fs::path home = scratch.path();
};

// A reference row count is taken from Source, which is then deleted, and 50 rounds of a
// simultaneous add and import must each produce full tables.
TEST_F(SharedDirectoryTest, AddsAndImportsStartedTogetherAllSucceed) {
    const std::string kvp = (home / "Source.kvp").string();
    ASSERT_EQ(Cli({"station", "add", "Source", "01V03", "three phase_4.0kW", "9"}).exit, 0);
    ASSERT_EQ(Cli({"station", "export", "Source", kvp}).exit, 0);
    std::size_t rows = 0;
    {
        std::unique_ptr<Database> user = OpenUser();
        ASSERT_TRUE(user);
        rows = test::TableRows(*user, "Source_01V03").size();
        // With over 200 rows, a write cut short by the other run shows up as a short count.
        ASSERT_GT(rows, 200u);
    }
    ASSERT_EQ(Cli({"station", "delete", "Source"}).exit, 0);

    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string a = "A" + std::to_string(round), b = "B" + std::to_string(round);
        std::vector<Outcome> made =
            Together({{"station", "add", a, "01V03", "three phase_4.0kW", "5"},
                      {"station", "import", kvp, "--name", b, "--address", "6"}});
        ASSERT_EQ(made[0].exit, 0) << made[0].err;
        ASSERT_EQ(made[1].exit, 0) << made[1].err;
        {
            std::unique_ptr<Database> user = OpenUser();
            ASSERT_TRUE(user);
            // Both tables must match Source's count: one from a fresh add with the same version
            // and power, one imported from Source's export.
            EXPECT_EQ(test::TableRows(*user, a + "_01V03").size(), rows);
            EXPECT_EQ(test::TableRows(*user, b + "_01V03").size(), rows);
        }
        // The deletes also run together; the empty list at the end shows all 100 stations from the
        // 50 rounds were removed.
        std::vector<Outcome> deleted =
            Together({{"station", "delete", a}, {"station", "delete", b}});
        ASSERT_EQ(deleted[0].exit, 0) << deleted[0].err;
        ASSERT_EQ(deleted[1].exit, 0) << deleted[1].err;
    }
    EXPECT_EQ(Cli({"station", "list"}).out, "");
}

// Three stations, each on a simulator of its own at 38400 baud, are uploaded together three times;
// afterwards each table must hold its own converter's values.
TEST_F(SharedDirectoryTest, ThreeUploadsOnThreeLinesAreAllStored) {
    std::vector<std::unique_ptr<test::SimProcess>> sims;
    std::vector<std::vector<std::string>> uploads;
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "P" + std::to_string(n), address = std::to_string(n);
        ASSERT_EQ(Cli({"station", "add", name, "01V03", "three phase_4.0kW", address}).exit, 0);
        sims.push_back(test::StartQuietSim({"--address", address, "--baud", "38400"}));
        ASSERT_TRUE(sims.back() && sims.back()->ok());
        // For P1 the raw value is 1001, stored as "10.01".
        test::Control(*sims.back(), "set b0.05 100" + std::to_string(n));  // coefficient 100
        // The stations were added without a line, so --port chooses which simulator each upload
        // reads.
        uploads.push_back({"--port", sims.back()->slavePath(), "--baud", "38400", "upload", name});
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Outcome> done = Together(uploads);
        for (const Outcome& o : done)
            EXPECT_EQ(o.exit, 0) << o.err;
    }
    std::unique_ptr<Database> user = OpenUser();
    ASSERT_TRUE(user);
    for (int n = 1; n <= 3; ++n) {
        std::map<std::string, std::string> values;
        for (const ParameterRecord& r : test::TableRows(*user, "P" + std::to_string(n) + "_01V03"))
            values[r.code] = r.currentValue;
        EXPECT_EQ(values["b0.05"], "10.0" + std::to_string(n));
        // The expected value is n, the address that station's simulator answers at.
        EXPECT_EQ(values["H0.03"], std::to_string(n));
    }
}

}  // namespace
}  // namespace velmora
