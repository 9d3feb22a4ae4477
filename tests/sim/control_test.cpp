// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator as a process: its command line, its control lines, how it ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/sim_process.h"

namespace velmora {
namespace {

using test::SimProcess;

// Each command gets exactly one reply line, compared whole. Register numbers may be hex in either
// case or decimal, so "get 3073" and "get 0x0c01" reach 0x0C01, and "get 2928" reaches 0x0B70. A
// parameter code names a register too: b1.07 is read back at 0x0107. Values run 0..65535, and a
// refused set leaves the old value standing.
TEST(SimControl, RepliesOneLinePerCommand) {
    SimProcess sim({"--model", "415"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    struct Step {
        const char* command;
        const char* reply;
    };
    // In order: later steps see what earlier ones changed.
    const Step script[] = {
        {"get 0x0C01", "ok 415"},
        {"get 3073", "ok 415"},
        {"model 204", "ok"},
        {"get 0x0c01", "ok 204"},
        {"get 0x5000", "ok 0"},
        {"set 0x0B70 65535", "ok"},
        {"get 2928", "ok 65535"},
        {"set b1.07 1234", "ok"},
        {"get 0x0107", "ok 1234"},
        {"get 0x7777", "error no register 0x7777"},
        {"get 0x10000", "error bad register '0x10000'"},
        {"set 0x0107 65536", "error bad value '65536' (0..65535)"},
        {"get 0x0107", "ok 1234"},
        {"silent on", "ok"},
        {"silent maybe", "error unknown command 'silent maybe'"},
        {"fault drop 3", "ok"},
        {"fault late-ms 50", "ok"},
        {"fault explode 1", "error unknown fault 'explode'"},
        {"fault corrupt -1", "error bad count '-1'"},
        {"version 1V05", "error a version name has five characters"},
        {"", "error empty command"},
        {"stats", "ok requests 0 answers 0 bad-crc 0 other-station 0 busy 0"},
    };
    // The steps run in order on one process, and a failing step is reported with its command text.
    for (const Step& s : script)
        EXPECT_EQ(sim.Command(s.command), s.reply) << s.command;

    // "quit" is answered before the process goes, and it must then exit normally with code 0.
    EXPECT_EQ(sim.Command("quit"), "ok bye");
    // Stop hands back the raw wait status, which WIFEXITED and WEXITSTATUS decode.
    int status = sim.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Closing standard input must not count as a quit.
TEST(SimControl, EndOfInputDoesNotEndIt) {
    SimProcess sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    sim.CloseInput();
    // Still alive after its stdin closed: it goes only on a signal.
    usleep(200 * 1000);
    // With WNOHANG, waitpid returns 0 while the child is still running. Its pid would mean it had
    // already exited.
    EXPECT_EQ(waitpid(sim.pid(), nullptr, WNOHANG), 0);
    // Even when ended by Stop, the exit must be a normal one with code 0 and not a death by
    // signal.
    int status = sim.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// --link makes a symbolic link to the pseudo-terminal's slave path, and the link is removed again
// at exit.
TEST(SimControl, LinkFollowsTheSlaveAndGoesAtExit) {
    // The pid in the name keeps test runs that happen at the same time from sharing one link path.
    std::string link = testing::TempDir() + "velmora-sim-link-" + std::to_string(getpid());
    // A stale link from an earlier run is replaced.
    unlink(link.c_str());
    // A dangling link is planted first, so the simulator must replace an existing link rather than
    // fail on it.
    ASSERT_EQ(symlink("/nonexistent/old-pty", link.c_str()), 0);

    SimProcess sim({"--link", link});
    ASSERT_TRUE(sim.ok()) << sim.error();
    char target[256] = {};
    // readlink writes no terminating zero. The zeroed buffer and the size minus one keep the last
    // byte a terminator.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), sim.slavePath());

    int status = sim.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st {};
    // lstat looks at the link itself, so even a dangling link would still be found. A nonzero
    // result means the link is gone.
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "link left behind";
}

// Each bad command line must keep the process from starting and must end it with the given exit
// code.
TEST(SimControl, StartFailuresExitWithTheirCode) {
    struct Case {
        std::vector<std::string> args;
        int code;  // 2: usage error, 1: cannot run
    };
    // Some examples: 248 is above the address range, and 70000 is above a TCP port's range.
    // "1,5-3" is a reversed range, "1,2,1" and "1-3,2" repeat an address, and "1,,2" has an empty
    // item. --tcp together with --link is refused.
    const Case cases[] = {
        {{"--baud", "4800"}, 2},
        {{"--format", "4"}, 2},
        {{"--address", "0"}, 2},
        {{"--address", "248"}, 2},
        {{"--address", "1,5-3"}, 2},
        {{"--address", "1,2,1"}, 2},
        {{"--address", "1-3,2"}, 2},
        {{"--address", "1,,2"}, 2},
        {{"--address", "1-248"}, 2},
        {{"--model", "12x"}, 2},
        {{"--version", "01V0"}, 2},
        {{"--version", "99V99"}, 2},
        {{"--drop"}, 2},
        {{"--frobnicate", "1"}, 2},
        {{"--tcp", "70000"}, 2},
        {{"--tcp", "0", "--link", "/tmp/x"}, 2},
        {{"--db", "/nonexistent/Default Database.db"}, 1},
    };
    for (const Case& c : cases) {
        SimProcess sim(c.args);
        // The first argument names the case in failure messages. Stop still collects the exit
        // status of a process that never came up.
        EXPECT_FALSE(sim.ok()) << c.args[0];
        int status = sim.Stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code)
            << c.args[0] << " " << status;
    }
}

}  // namespace
}  // namespace velmora
