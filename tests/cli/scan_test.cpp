// SPDX-License-Identifier: GPL-3.0-or-later
// scan against several simulated converters on one line: exactly those present are found, and
// --add registers the new ones on that line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_process.h"
#include "support/files.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using test::Outcome;
using test::RunCli;
using test::SimProcess;

class CliScan : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<SimProcess>(std::vector<std::string>{
            "--address", "2,5-6,9", "--model", "415", "--version", "01V03"});
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        port_ = sim_->slavePath();
    }
    Outcome Cli(std::vector<std::string> args) { return RunCli(args, home_.string()); }
    Outcome Scan(std::vector<std::string> args) {
        std::vector<std::string> all{"--port", port_, "--delay-ms", "100", "scan"};
        all.insert(all.end(), args.begin(), args.end());
        return Cli(all);
    }

    test::ScratchDir scratch_{"velmora-scan"};
    const std::filesystem::path home_ = scratch_.path();
    std::unique_ptr<SimProcess> sim_;
    std::string port_;
};

TEST_F(CliScan, FindsExactlyTheConvertersPresentAndAddsTheNewOnes) {
    ASSERT_EQ(sim_->Command("@5 model 204"), "ok");
    // A firmware this program does not know: found, shown, never registered.
    ASSERT_EQ(sim_->Command("@9 set 0x0D11 999"), "ok");
    // The station at 5 on this port is known; the one at 6 is on another port.
    const std::string line = port_ + ",9600,0";
    ASSERT_EQ(
        Cli({"station", "add", "Pump", "01V03", "single phase_0.4kW", "5", "--line", line}).exit,
        0);
    ASSERT_EQ(
        Cli({"station", "add", "Fan", "01V03", "three phase_1.5kW", "6", "--line", "/dev/ttyUSB7"})
            .exit,
        0);

    Outcome found = Scan({"--from", "1", "--to", "10"});
    EXPECT_EQ(found.exit, 0) << found.err;
    EXPECT_EQ(found.out,
              "2\t415\tthree phase_1.5kW\t01V03\t-\n"
              "5\t204\tsingle phase_0.4kW\t01V03\tPump\n"
              "6\t415\tthree phase_1.5kW\t01V03\t-\n"
              "9\t415\tthree phase_1.5kW\t09V99\t-\n");

    // A range scans that range only.
    EXPECT_EQ(Scan({"--from", "3", "--to", "5"}).out, "5\t204\tsingle phase_0.4kW\t01V03\tPump\n");

    // --add registers 2 and 6 on this line under automatic names; 9 cannot be, and says so.
    Outcome added = Scan({"--to", "10", "--add"});
    EXPECT_EQ(added.exit, 1) << added.err;
    EXPECT_NE(added.err.find("address 9 is not added: The firmware version is not supported."),
              std::string::npos)
        << added.err;
    EXPECT_EQ(added.out,
              "2\t415\tthree phase_1.5kW\t01V03\tKVD7700_000\n"
              "5\t204\tsingle phase_0.4kW\t01V03\tPump\n"
              "6\t415\tthree phase_1.5kW\t01V03\tKVD7700_001\n"
              "9\t415\tthree phase_1.5kW\t09V99\t-\n");
    EXPECT_EQ(Cli({"station", "list"}).out,
              "Pump\t5\t01V03\tsingle phase_0.4kW\t\t" + line + "\n" +
                  "Fan\t6\t01V03\tthree phase_1.5kW\t\t/dev/ttyUSB7,9600,0\n" +
                  "KVD7700_000\t2\t01V03\tthree phase_1.5kW\t\t" + line + "\n" +
                  "KVD7700_001\t6\t01V03\tthree phase_1.5kW\t\t" + line + "\n");

    // Once its firmware is one this program knows, a second --add registers it, and only it.
    ASSERT_EQ(sim_->Command("@9 set 0x0D11 103"), "ok");
    Outcome again = Scan({"--to", "10", "--add"});
    EXPECT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(again.out,
              "2\t415\tthree phase_1.5kW\t01V03\tKVD7700_000\n"
              "5\t204\tsingle phase_0.4kW\t01V03\tPump\n"
              "6\t415\tthree phase_1.5kW\t01V03\tKVD7700_001\n"
              "9\t415\tthree phase_1.5kW\t01V03\tKVD7700_002\n");
}

TEST_F(CliScan, RefusesARangeThatIsNone) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--from", "0"},
                                          {"--to", "248"},
                                          {"--from", "7", "--to", "6"},
                                          {"--from"},
                                          {"everything"}}) {
        Outcome o = Scan(args);
        EXPECT_EQ(o.exit, 2) << args.front() << ": " << o.err;
        EXPECT_EQ(o.out, "");
    }
}

}  // namespace
}  // namespace velmora
