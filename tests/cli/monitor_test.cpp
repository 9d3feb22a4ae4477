// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli monitor against the simulated converter: the CSV lines, Ctrl+C, a silent converter,
// a line pulled out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "status/register_image.h"
#include "support/cli_process.h"
#include "support/files.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using test::Control;
using test::SimRegister;

// velmora-cli run as a child whose standard output is read line by line while it runs, so that
// it can be interrupted.
class CliChild {
  public:
    // Both pipes are made with O_CLOEXEC so the parent's ends do not leak into the child past
    // execv; the copies dup2 makes on descriptors 1 and 2 lack that flag and stay open in the new
    // program.
    CliChild(std::vector<std::string> args, const std::string& home) {
        int out[2], err[2];
        // On failure pid_, out_ and err_ stay -1, so the destructor has nothing to kill or close.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        std::string program = std::string(VELMORA_BIN_DIR) + "/velmora-cli";
        args.insert(args.begin(), program);
        // The pointers point into args, which lives until the end of the constructor and so past
        // fork and execv.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            setenv("VELMORA_HOME", home.c_str(), 1);
            execv(program.c_str(), argv.data());
            // _exit runs no destructors or atexit handlers of the test process in the child; 127
            // marks a failed execv.
            _exit(127);
        }
        // The parent closes its write ends so that a read sees end of file once the child's copies
        // close.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~CliChild() {
        // Reached only when Wait was not called, since Wait sets pid_ to -1; the child is killed
        // and reaped so that no process outlives the test.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    // The next line of standard output; false at its end or after ten seconds.
    bool ReadLine(std::string& line) {
        // The ten seconds cover the whole line, however many reads it takes.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // Bytes after the first newline stay in pending_ for the next call, so two lines
            // arriving in one read are both returned.
            if (std::size_t nl = pending_.find('\n'); nl != std::string::npos) {
                line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                limit - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            // A timeout or a poll error ends the wait; the remaining time shrinks on each pass.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[512];
            ssize_t n = read(out_, buf, sizeof buf);
            // A read of 0 is end of file: the child closed its standard output.
            if (n <= 0) return false;
            pending_.append(buf, static_cast<std::size_t>(n));
        }
    }
    void Signal(int sig) { kill(pid_, sig); }
    // Waits for the end: the exit status (-1 when it did not exit normally) and the rest of
    // standard error.
    int Wait(std::string& err) {
        int status = 0;
        // Standard error is read only after the child has ended; setting pid_ to -1 keeps the
        // destructor from killing a reaped process.
        waitpid(pid_, &status, 0);
        pid_ = -1;
        char buf[512];
        ssize_t n;
        while ((n = read(err_, buf, sizeof buf)) > 0)
            err.append(buf, static_cast<std::size_t>(n));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string pending_;
};

// A fresh simulated converter at address 3 for each test, polled by monitor at that same address.
class MonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(home_.empty());
        sim_ = test::StartQuietSim({"--address", "3"});
        ASSERT_TRUE(sim_->ok());
    }
    std::vector<std::string> Args(std::vector<std::string> monitor) {
        // --port is an option before the command; monitor's own options follow the address.
        std::vector<std::string> args = {"--port", sim_->slavePath(), "monitor", "3"};
        args.insert(args.end(), monitor.begin(), monitor.end());
        return args;
    }

    test::ScratchDir scratch_{"velmora-monitor"};
    const std::string home_ = scratch_.path().string();
    std::unique_ptr<test::SimProcess> sim_;
};

TEST_F(MonitorTest, HeaderAndOneLineAPollWithTheConvertersValues) {
    // A converter at rest with a fault and two inputs; registers set by hand stay as set.
    Control(*sim_, "trip 21");
    Control(*sim_, "input 1 on");
    Control(*sim_, "input 3 on");
    Control(*sim_, "set 0x0D00 5000");
    Control(*sim_, "set 0x0D05 123");
    Control(*sim_, "set 0x0D10 41");

    // --count 2 stops after two polls, so the output is the header and two rows.
    const test::Outcome o = test::RunCli(Args({"--interval", "50", "--count", "2"}), home_);
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const std::vector<std::string> lines = SplitSkipEmpty(o.out, '\n');
    ASSERT_EQ(lines.size(), 3u) << o.out;
    EXPECT_EQ(lines[0],
              "time,state,fault,Output frequency (Hz),Output velocity (rpm),Set frequency (Hz),"
              "Set velocity (rpm),Output voltage (V),Output current (A),Output power (kW),"
              "DC bus voltage (V),analog input AIV (V),analog input AIC (A),"
              "User-defined set velocity (rpm),User-defined output velocity (rpm),"
              "digital output status,PID target engineer value,PID feedback engineer value,"
              "module temperature (\u2103),firmware version 1,firmware version 2,"
              "firmware version 3,actual carrier frequency (kHz),X1,X2,X3,X4,X5");

    // Every value as the page shows it, from the simulator's own registers.
    std::string expected = "FAULT,OH";
    // The expected row is built with MonitorValueText from the simulator's own registers, so the
    // scaling is not written out here; 816 and 817 check that the hand-set values show up scaled.
    for (const MonitorValue& value : kMonitorValues)
        expected += "," + MonitorValueText(value, static_cast<std::uint16_t>(SimRegister(
                                                      *sim_, Format("0x%04X", value.reg))));
    // The five digital inputs X1 to X5, with 1 and 3 switched on above.
    expected += ",1,0,1,0,0";
    EXPECT_NE(expected.find(",50.00,"), std::string::npos);
    EXPECT_NE(expected.find(",12.3,"), std::string::npos);
    for (std::size_t line = 1; line < lines.size(); ++line) {
        const std::string& row = lines[line];
        // Each row starts with a 23-character time, a T at index 10 and a point at index 19, then
        // a comma at 23; the values start at 24.
        ASSERT_GT(row.size(), 24u);
        EXPECT_EQ(row[10], 'T') << row;
        EXPECT_EQ(row[19], '.') << row;
        EXPECT_EQ(row.substr(24), expected);
    }
}

TEST_F(MonitorTest, CtrlCEndsItWithSuccess) {
    CliChild cli(Args({"--interval", "20"}), home_);
    std::string line;
    // The header and two data rows; the last one shows a stopped converter with no fault.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(cli.ReadLine(line)) << k;
    EXPECT_NE(line.find(",STOP,,0.00,"), std::string::npos) << line;
    cli.Signal(SIGINT);
    std::string err;
    // SIGINT ends monitor with exit 0, not as a killed process (which Wait reports as -1).
    EXPECT_EQ(cli.Wait(err), 0);
}

TEST_F(MonitorTest, FourPollsWithoutAnAnswerEndItWithTheReason) {
    Control(*sim_, "silent on");
    // Without --count, monitor runs until four polls in a row go unanswered; an interval of 0
    // makes that quick.
    const test::Outcome o = test::RunCli(Args({"--interval", "0"}), home_);
    EXPECT_EQ(o.exit, 1);
    // Only the header was written: not one poll got an answer.
    EXPECT_EQ(SplitSkipEmpty(o.out, '\n').size(), 1u) << o.out;  // the header alone
    EXPECT_EQ(o.err,
              "velmora-cli: monitor: the converter at address 3 did not answer 4 polls in a "
              "row.\n");
}

// The adapter pulled out (the simulator ends; over TCP, the device server's connection ends):
// the next poll ends the command with why, rather than four polls later.
TEST_F(MonitorTest, APulledLineEndsItAtTheNextPoll) {
    for (bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "tty");
        std::vector<std::string> simArgs = {"--address", "3"};
        if (tcp) simArgs.insert(simArgs.end(), {"--tcp", "0"});
        // Replacing sim_ ends the previous simulator; the tcp case runs the device server on a
        // port of its own choice.
        sim_ = test::StartQuietSim(simArgs);
        ASSERT_TRUE(sim_->ok());
        // Kept before Stop because the expected message names the device.
        const std::string device = sim_->slavePath();
        CliChild cli(Args({"--interval", "500"}), home_);
        std::string line;
        // Two lines, the header and one row, prove the connection worked before it is pulled.
        for (int k = 0; k < 2; ++k)
            ASSERT_TRUE(cli.ReadLine(line)) << k;
        sim_->Stop();
        const auto pulled = std::chrono::steady_clock::now();
        std::string err;
        EXPECT_EQ(cli.Wait(err), 1);
        // Four polls half a second apart would take one and a half seconds at least.
        EXPECT_LT(std::chrono::steady_clock::now() - pulled, std::chrono::seconds(1));
        EXPECT_EQ(err, "velmora-cli: monitor: " +
                           (tcp ? "The device server of " + device + " closed the connection."
                                : "The serial adapter " + device + " was removed.") +
                           "\n");
    }
}

TEST_F(MonitorTest, UsageErrorsExitTwo) {
    // A missing or out-of-range address, a count of 0, an option without value, an unknown option,
    // and no --port.
    const std::vector<std::vector<std::string>> cases = {
        {"--port", sim_->slavePath(), "monitor"},
        {"--port", sim_->slavePath(), "monitor", "248"},
        {"--port", sim_->slavePath(), "monitor", "3", "--count", "0"},
        {"--port", sim_->slavePath(), "monitor", "3", "--interval"},
        {"--port", sim_->slavePath(), "monitor", "3", "--every", "5"},
        {"monitor", "3"},
    };
    for (const auto& args : cases) {
        const test::Outcome o = test::RunCli(args, home_);
        EXPECT_EQ(o.exit, 2) << args.back();
        EXPECT_NE(o.err.find("usage: velmora-cli"), std::string::npos) << o.err;
    }
}

}  // namespace
}  // namespace velmora
