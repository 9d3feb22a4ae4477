// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli as a script uses it: exit status, values on stdout, messages on stderr.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "comm/modbus.h"
#include "support/cli_process.h"
#include "support/files.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::RunCli;
using test::SimProcess;

// Why user `uid` cannot run velmora-cli with the program directory `home` (a build below a
// folder that user cannot enter, such as root's home); empty when it can.
std::string UnreachableAs(int uid, const std::string& home) {
    // The path of the built velmora-cli; the child checks that the switched user may execute it.
    const std::string program = std::string(VELMORA_BIN_DIR) + "/velmora-cli";
    int pipeFd[2];
    // The pipe carries the child's reason back to this process; a failed pipe returns a non-empty
    // reason, so the caller skips rather than runs the test.
    if (pipe2(pipeFd, O_CLOEXEC) != 0) return "no pipe for the check";
    // The identity change happens only in the forked child, so the test process keeps running as
    // root for the rest of the test.
    pid_t pid = fork();
    if (pid == 0) {
        std::string why;
        // The order matters: supplementary groups are dropped and the group id is set while the
        // process still has root rights, since after setuid it could no longer change them. The
        // group id uses the same number as the user id.
        if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(uid)) != 0 ||
            setuid(static_cast<uid_t>(uid)) != 0)
            why = "cannot become that user";
        else if (access(program.c_str(), X_OK) != 0)
            why = "cannot run " + program + ": " + std::strerror(errno);
        else if (access(home.c_str(), R_OK | W_OK | X_OK) != 0)
            why = "cannot use " + home + ": " + std::strerror(errno);
        // Only a non-empty reason is written. `_exit` leaves the child without running the test
        // process's exit handlers. The child's exit status is never looked at, because only the
        // text counts.
        if (!why.empty() && write(pipeFd[1], why.data(), why.size()) < 0) _exit(2);
        _exit(0);
    }
    // The parent must close its own write end, or the read loop below would never see end-of-file
    // after the child exits.
    close(pipeFd[1]);
    std::string why;
    char buf[512];
    ssize_t n;
    // Reads until end-of-file (0) or an error (-1), gathering however many chunks the child's
    // message arrives in.
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
        why.append(buf, static_cast<std::size_t>(n));
    close(pipeFd[0]);
    // Reaps the child so it does not linger; its status is ignored.
    waitpid(pid, nullptr, 0);
    return why;
}

// The exact texts the command line prints on stderr, matched by the tests below.
constexpr const char* kTransmissionError = "Error occurs in data transmission.";
constexpr const char* kCantOpen =
    "Can't open the port. The port number was wrong or occupied by other application.";

// Each test gets its own scratch directory as the program directory, so ini files and stations
// never leak between tests; a simulator is started only by tests that need one.
class CliTest : public ::testing::Test {
  protected:
    // An empty path means the scratch directory could not be made, and no test can run without a
    // program directory.
    void SetUp() override { ASSERT_FALSE(home.empty()); }

    // Assigning a new simulator destroys any earlier one, so loops may call this once per case.
    void StartSim(std::vector<std::string> args = {}) {
        sim = std::make_unique<SimProcess>(std::move(args));
        ASSERT_TRUE(sim->ok()) << sim->error();
    }
    Outcome Cli(std::vector<std::string> args) { return RunCli(args, home.string()); }

    // `scratch` is declared before `home`, so it is constructed first and `home` can take its
    // path.
    test::ScratchDir scratch{"velmora-cli"};
    const fs::path home = scratch.path();
    std::unique_ptr<SimProcess> sim;
};

// The simulator reports model 422 at 0x0C01 and holds the values set here. An echo prints nothing
// on success, and a count of 3 prints three values in register order.
TEST_F(CliTest, ReadsPrintOneDecimalValueALine) {
    StartSim({"--model", "422"});
    ASSERT_EQ(sim->Command("set 0x0D00 11"), "ok");
    ASSERT_EQ(sim->Command("set 0x0D01 65535"), "ok");
    ASSERT_EQ(sim->Command("set 0x0D02 0"), "ok");
    ASSERT_EQ(sim->Command("set b0.20 77"), "ok");
    const std::string port = sim->slavePath();
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--port", port, "echo", "1"}, ""},
        {{"--port", port, "read", "1", "0x0C01"}, "422\n"},
        {{"--port", port, "read", "1", "3328", "3"}, "11\n65535\n0\n"},  // 3328 = 0x0D00
        {{"--port", port, "--delay-ms", "300", "read", "1", "0x0D00", "3"}, "11\n65535\n0\n"},
        {{"--port", port, "read", "1", "b0.20"}, "77\n"},
    };
    // Every read case must exit 0, print exactly the expected values, and leave stderr empty.
    for (const Case& c : cases) {
        Outcome o = Cli(c.args);
        EXPECT_EQ(o.exit, 0) << c.args.back() << ": " << o.err;
        EXPECT_EQ(o.out, c.out) << c.args.back();
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(CliTest, WriteStoresTheValue) {
    StartSim();
    // `rfind("ok", 0) == 0` is a prefix test: the answer must start with "ok".
    std::string before = sim->Command("get b0.20");
    // The simulator's table must have it: a regression there fails here, it is no reason to skip.
    ASSERT_EQ(before.rfind("ok", 0), 0u) << "the simulator has no b0.20: " << before;
    // The value is given in hexadecimal, 0x9, and the simulator must hold decimal 9 afterwards.
    Outcome o = Cli({"--port", sim->slavePath(), "write", "1", "b0.20", "0x9"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(sim->Command("get b0.20"), "ok 9");
}

TEST_F(CliTest, ComNumbersComeFromThePortMap) {
    StartSim();
    // The map is written with CRLF line endings and points COM9 at the simulator's line; without
    // --model the simulator reports 440 at 0x0C01.
    std::ofstream(home / "ports.ini") << "[Ports]\r\nCOM9=" << sim->slavePath() << "\r\n";
    Outcome o = Cli({"--port", "COM9", "read", "1", "0x0C01"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, "440\n");
}

TEST_F(CliTest, FailedExchangesExitOneWithTheMessage) {
    StartSim({"--baud", "19200"});
    const std::string port = sim->slavePath();
    // The simulator listens at 19200, so the case without --baud (the default rate) and the case
    // with format 2 both talk past it.
    const std::vector<std::string> cases[] = {
        {"--port", port, "--baud", "19200", "echo", "2"},                   // nobody there
        {"--port", port, "--baud", "19200", "read", "1", "0x7777"},         // exception answer
        {"--port", port, "read", "1", "0x0C01"},                            // wrong baud rate
        {"--port", port, "--baud", "19200", "--format", "2", "echo", "1"},  // wrong parity
    };
    for (const auto& args : cases) {
        Outcome o = Cli(args);
        EXPECT_EQ(o.exit, 1) << args.back();
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find(kTransmissionError), std::string::npos) << o.err;
    }
    // The right settings still succeed afterwards, so each failure above came from its own
    // settings and not from a broken simulator.
    EXPECT_EQ(Cli({"--port", port, "--baud", "19200", "echo", "1"}).exit, 0);
}

// A converter that answers late: the answer to one run's read must never be printed as the
// value of the next run's read of another register.
TEST_F(CliTest, ALateAnswerIsNeverPrintedForALaterRead) {
    // Every answer comes 150 ms late, after the command has already given up waiting.
    StartSim({"--baud", "19200", "--late", "1", "--late-ms", "150"});
    ASSERT_EQ(sim->Command("set b0.20 380"), "ok");
    ASSERT_EQ(sim->Command("set b0.21 50"), "ok");
    const std::string port = sim->slavePath();
    Outcome first = Cli({"--port", port, "--baud", "19200", "read", "1", "b0.20"});
    EXPECT_EQ(first.exit, 1) << first.out;
    // If the late answer to the b0.20 read (380) were taken as the answer to this read, the run
    // would print 380 with exit 0.
    Outcome second = Cli({"--port", port, "--baud", "19200", "read", "1", "b0.21"});
    EXPECT_EQ(second.exit, 1) << "every answer is late, yet it printed " << second.out;
    EXPECT_EQ(second.out, "");

    // With lateness off, the same read now returns b0.21's own value.
    ASSERT_EQ(sim->Command("fault late 0"), "ok");
    Outcome third = Cli({"--port", port, "--baud", "19200", "read", "1", "b0.21"});
    EXPECT_EQ(third.exit, 0) << third.err;
    EXPECT_EQ(third.out, "50\n");
}

// Every other answer late, by more than two answer waits: the first run's read fails, and its
// answer is still held by the converter when the next run starts. That run's first check then
// meets a silent line (a converter holding an answer takes no request), and the late answer
// would come in the window of its read of another register.
TEST_F(CliTest, ALateAnswerOfAnEarlierRunIsNeverPrinted) {
    // The delay passed to each run equals the answer wait, and the latenesses below are derived
    // from it.
    const int wait = test::kAnswerWaitMs;
    StartSim({"--baud", "19200", "--late", "2"});
    ASSERT_EQ(sim->Command("set b0.20 380"), "ok");
    ASSERT_EQ(sim->Command("set b0.21 50"), "ok");
    const std::string port = sim->slavePath();
    const std::vector<std::string> line = {"--port", port,         "--baud",
                                           "19200",  "--delay-ms", std::to_string(wait)};
    auto run = [&](const char* code) {
        std::vector<std::string> args = line;
        args.insert(args.end(), {"read", "1", code});
        return Cli(args);
    };
    // Latenesses around the start of the second run's read, as long as a run takes to start.
    for (int late : {wait * 5 / 2, wait * 11 / 4, wait * 3}) {
        SCOPED_TRACE("late-ms " + std::to_string(late));
        ASSERT_EQ(sim->Command("fault late-ms " + std::to_string(late)), "ok");
        // The pattern is armed again each round, so every round starts with the check answered on
        // time and the read answered late.
        ASSERT_EQ(sim->Command("fault late 2"), "ok");  // the check's answer, then the read's late
        Outcome first = run("b0.20");
        EXPECT_EQ(first.exit, 1) << first.out;
        Outcome second = run("b0.21");
        // The second run may fail or succeed; it must never print 380, and if it succeeds it must
        // print b0.21's 50.
        EXPECT_NE(second.out, "380\n") << "b0.20's late answer was taken for b0.21";
        if (second.exit == 0) {
            EXPECT_EQ(second.out, "50\n");
        }
        // Waiting out the lateness lets the held answer go before the next round, so rounds do not
        // disturb each other.
        std::this_thread::sleep_for(std::chrono::milliseconds(late));  // let it go
    }
}

// An unknown COM name, a device path that does not exist, and a refused TCP connection. In every
// case stderr holds the general message, then the specific reason, each on its own line.
TEST_F(CliTest, PortThatCannotBeOpenedExitsOneWithTheReason) {
    struct Case {
        const char* port;
        const char* reason;
    } cases[] = {
        {"COM57", "COM57 is not a known port."},
        {"/dev/velmora-no-such-line", "/dev/velmora-no-such-line does not exist."},
        {"tcp://127.0.0.1:1", "Cannot connect to tcp://127.0.0.1:1: Connection refused."},
    };
    for (const Case& c : cases) {
        Outcome o = Cli({"--port", c.port, "echo", "1"});
        EXPECT_EQ(o.exit, 1) << c.port;
        EXPECT_EQ(o.err, std::string(kCantOpen) + "\n" + c.reason + "\n") << c.port;
    }
}

TEST_F(CliTest, PermissionProblemNamesTheGroup) {
    // Only root can switch to another user in `UnreachableAs`.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    // Opens the scratch directory to everyone, so user 65534 can reach files inside it.
    fs::permissions(home, fs::perms::all);
    if (std::string why = UnreachableAs(65534, home.string()); !why.empty())
        GTEST_SKIP() << "user 65534 " << why;
    fs::path device = home / "ttyLOCKED0";
    // An ordinary one-byte file owned by root and group dialout with mode 0660, so user 65534, who
    // is outside that group, cannot open it.
    std::ofstream(device).put('x');
    group* g = getgrnam("dialout");
    if (!g) GTEST_SKIP() << "no group dialout here";
    ASSERT_EQ(chown(device.c_str(), 0, g->gr_gid), 0);
    ASSERT_EQ(chmod(device.c_str(), 0660), 0);
    // The third argument runs the command line as user 65534; the message must name the port and
    // the group that grants access.
    Outcome o = RunCli({"--port", device.string(), "echo", "1"}, home.string(), 65534);
    EXPECT_EQ(o.exit, 1) << o.err;
    EXPECT_NE(o.err.find(kCantOpen), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(device.string()), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("\"dialout\""), std::string::npos) << o.err;
}

// Lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

TEST_F(CliTest, TracePrintsEachExchangeOnStandardError) {
    StartSim();
    const std::string port = sim->slavePath();
    Outcome o = Cli({"--port", port, "--trace", "--delay-ms", "200", "read", "1", "0x0C01"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, "440\n");
    // The station's first request after opening comes after the line's own check.
    const std::vector<std::string> lines = Lines(o.err);
    // Two lines: the line's own echo check, then the read.
    ASSERT_EQ(lines.size(), 2u) << o.err;
    // A wall-clock time such as 13:05:42.117 followed by a space.
    const std::string time = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3} ";
    const std::string hex = "( [0-9A-F]{2})+";
    // `regex_replace` puts a backslash before each '/' and '.' in the port path (`$&` is the
    // matched character), so the path matches literally. The check is an echo (function 08,
    // subfunction 00 00) with four more bytes, answered with the same bytes and an elapsed time
    // with one decimal.
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(time + std::regex_replace(port, std::regex("[/.]"), "\\$&") +
                             " 01 08 00 00( [0-9A-F]{2}){4} -> 01 08 00 00( [0-9A-F]{2}){4} "
                             "[0-9]+\\.[0-9] answered check")))
        << lines[0];
    const ModbusRequest read = ModbusRequest::Read(1, 0x0C01, 1);
    const std::string readBytes = HexBytes({read.bytes.begin(), read.bytes.end()});
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex(time + ".* " + readBytes + " -> 01 03 02 01 B8" +
                                              hex + " [0-9]+\\.[0-9] answered")))
        << lines[1];

    // A failed exchange, and a trace of nothing but exchanges: the system's message follows.
    Outcome failed = Cli({"--port", port, "--trace", "echo", "9"});
    EXPECT_EQ(failed.exit, 1);
    const std::vector<std::string> failedLines = Lines(failed.err);
    ASSERT_EQ(failedLines.size(), 2u) << failed.err;
    const ModbusRequest echo = ModbusRequest::Echo(9);
    EXPECT_TRUE(std::regex_match(
        failedLines[0], std::regex(time + ".* " + HexBytes({echo.bytes.begin(), echo.bytes.end()}) +
                                   " -> - - no answer")))
        << failedLines[0];
    EXPECT_EQ(failedLines[1], kTransmissionError);
}

TEST_F(CliTest, StatsCountsNEchoesAndPrintsOneNameValueLineEach) {
    // 16 of 20 answered and 4 lost, one in five, which matches the simulator's --drop 5.
    StartSim({"--drop", "5"});
    const std::string port = sim->slavePath();
    // A wait with margin: an answer the loaded machine delays must not count as lost.
    Outcome o = Cli({"--port", port, "--delay-ms", std::to_string(test::kAnswerWaitMs), "stats",
                     "1", "--count", "20"});
    EXPECT_EQ(o.exit, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    // Nine counter lines and one response-time line.
    ASSERT_EQ(lines.size(), 10u) << o.out;
    const std::vector<std::string> counts(lines.begin(), lines.begin() + 9);
    EXPECT_EQ(counts,
              (std::vector<std::string>{"requests 20", "answered 16", "no answer 4", "crc error 0",
                                        "wrong address 0", "wrong function 0", "wrong length 0",
                                        "exception 0", "line failure 0"}));
    std::smatch m;
    // The three response figures, each with one decimal, must come in non-decreasing order.
    ASSERT_TRUE(std::regex_match(lines[9], m,
                                 std::regex("response ms ([0-9]+\\.[0-9])/([0-9]+\\.[0-9])/"
                                            "([0-9]+\\.[0-9])")))
        << lines[9];
    EXPECT_LE(std::stod(m[1]), std::stod(m[2]));
    EXPECT_LE(std::stod(m[2]), std::stod(m[3]));
    // Exactly the echoes asked for reached the converter, and no line check of its own.
    EXPECT_NE(sim->Command("stats").find("requests 20 "), std::string::npos);

    // Nobody answering is still a completed measurement, so it exits 0; with no answers the
    // response times print as "-/-/-".
    Outcome nobody = Cli({"--port", port, "stats", "9", "--count", "3"});
    EXPECT_EQ(nobody.exit, 0) << nobody.err;
    EXPECT_NE(nobody.out.find("requests 3\nanswered 0\nno answer 3\n"), std::string::npos)
        << nobody.out;
    EXPECT_NE(nobody.out.find("\nresponse ms -/-/-\n"), std::string::npos) << nobody.out;

    // A port that cannot be opened gives exit 1 and nothing on stdout.
    Outcome closed = Cli({"--port", "COM57", "stats", "1"});
    EXPECT_EQ(closed.exit, 1);
    EXPECT_EQ(closed.out, "");
}

TEST_F(CliTest, UsageErrorsExitTwo) {
    // The cases reject an address outside 1..247, a register above 0xFFFF, a count outside 1..125,
    // a value above 65535, and unknown formats, rates and options.
    const std::vector<std::string> cases[] = {
        {},
        {"echo", "1"},                    // no port
        {"--port", "COM1"},               // no command
        {"--port", "COM1", "ping", "1"},  // unknown command
        {"--port", "COM1", "echo", "0"},  // address out of range
        {"--port", "COM1", "echo", "248"},
        {"--port", "COM1", "echo", "1", "2"},      // too many arguments
        {"--port", "COM1", "read", "1"},           // no register
        {"--port", "COM1", "read", "1", "X9.12"},  // no such group
        {"--port", "COM1", "read", "1", "0x10000"},
        {"--port", "COM1", "read", "1", "0x0C01", "126"},
        {"--port", "COM1", "read", "1", "0x0C01", "0"},
        {"--port", "COM1", "write", "1", "b0.20"},  // no value
        {"--port", "COM1", "write", "1", "b0.20", "65536"},
        {"--port", "COM1", "--format", "4", "echo", "1"},
        {"--port", "COM1", "--baud", "12345", "echo", "1"},
        {"--port", "COM1", "--delay-ms", "-1", "echo", "1"},
        {"--port", "COM1", "--parity", "odd", "echo", "1"},
        {"--port"},
        {"--port", "COM1", "stats"},  // no address
        {"--port", "COM1", "stats", "1", "--count", "0"},
        {"--port", "COM1", "stats", "1", "--count"},
        {"--port", "COM1", "stats", "1", "--number", "5"},
    };
    for (const auto& args : cases) {
        Outcome o = Cli(args);
        // Joins the arguments so a failing case can be told apart in the message.
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        EXPECT_EQ(o.exit, 2) << shown;
        EXPECT_NE(o.err.find("usage: velmora-cli"), std::string::npos) << shown;
        EXPECT_EQ(o.out, "") << shown;
    }
    // --help is no error: it exits 0 and prints the usage on stdout.
    Outcome help = Cli({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_NE(help.out.find("usage: velmora-cli"), std::string::npos);
}

// ---- stations ----------------------------------------------------------------------------

TEST_F(CliTest, StationsAreAddedListedAndDeleted) {
    // Arguments are name, version, power, address and an optional comment.
    const std::vector<std::string> adds[] = {
        {"station", "add", "Pump", "01V03", "three phase_4.0kW", "5", "by the gate"},
        {"station", "add", "Fan", "01V05", "single phase_0.4kW", "12"},
        // Addresses may repeat; --line may stand anywhere after add.
        {"station", "add", "Mill", "01V03", "three phase_1.5kW", "--line",
         "tcp://gateway.local:4001,19200,2", "5"},
    };
    for (const auto& args : adds) {
        Outcome o = Cli(args);
        EXPECT_EQ(o.exit, 0) << args[2] << ": " << o.err;
        EXPECT_EQ(o.out, "");
    }
    Outcome list = Cli({"station", "list"});
    EXPECT_EQ(list.exit, 0) << list.err;
    // One tab-separated line per station: name, address, version, power, comment (empty when
    // none), and line as port,baud,format. Stations without --line get COM1,9600,0.
    EXPECT_EQ(list.out,
              "Pump\t5\t01V03\tthree phase_4.0kW\tby the gate\tCOM1,9600,0\n"
              "Fan\t12\t01V05\tsingle phase_0.4kW\t\tCOM1,9600,0\n"
              "Mill\t5\t01V03\tthree phase_1.5kW\t\ttcp://gateway.local:4001,19200,2\n");

    Outcome del = Cli({"station", "delete", "Pump"});
    EXPECT_EQ(del.exit, 0) << del.err;
    // Deleting a name that is gone exits 1 and names it.
    Outcome again = Cli({"station", "delete", "Pump"});
    EXPECT_EQ(again.exit, 1);
    EXPECT_NE(again.err.find("no slave named \"Pump\""), std::string::npos) << again.err;
    EXPECT_EQ(Cli({"station", "list"}).out,
              "Fan\t12\t01V05\tsingle phase_0.4kW\t\tCOM1,9600,0\n"
              "Mill\t5\t01V03\tthree phase_1.5kW\t\ttcp://gateway.local:4001,19200,2\n");
    // The name is free again.
    EXPECT_EQ(Cli({"station", "add", "Pump", "02V01", "three phase_4.0kW", "7"}).exit, 0);
}

TEST_F(CliTest, RefusedStationsExitOneAndSayWhy) {
    ASSERT_EQ(Cli({"station", "add", "Pump", "01V03", "three phase_4.0kW", "5"}).exit, 0);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // "Pump " is trimmed to "Pump" and so collides with it. The 121-character comment is one
    // character over the limit, and a name of blanks is empty once trimmed.
    const Case cases[] = {
        {{"Pump", "02V01", "three phase_4.0kW", "6"}, "The name of this slave has been occupied."},
        {{"Fan", "01V04", "three phase_4.0kW", "6"}, "01V04\" is not supported"},
        {{"Fan", "01V03", "three phase 4.0kW", "6"}, "is not a power capacity"},
        {{"Fan", "01V03", "three phase_4.0kW", "248"}, "not a number from 1 to 247"},
        {{"Fan", "01V03", "three phase_4.0kW", "x"}, "not a number from 1 to 247"},
        {{"Fan.2", "01V03", "three phase_4.0kW", "6"}, "holds the character \".\""},
        {{"Fan", "01V03", "three phase_4.0kW", "6", std::string(121, 'c')}, "longer than 120"},
        {{"   ", "01V03", "three phase_4.0kW", "6"}, "Enter a name"},
        {{"Pump ", "01V05", "three phase_4.0kW", "6"}, "The name of this slave has been occupied."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"station", "add"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome o = Cli(args);
        EXPECT_EQ(o.exit, 1) << c.says;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    }
    // None of the refused adds reached the list.
    EXPECT_EQ(Cli({"station", "list"}).out, "Pump\t5\t01V03\tthree phase_4.0kW\t\tCOM1,9600,0\n");

    // A line that cannot be used is a usage error, and nothing is added.
    const std::vector<std::string> badLines[] = {
        {"--line"},
        {"--line", ""},
        {"--line", "ttyUSB0"},
        {"--line", "COM2,1234"},
        {"--line", "COM2,9600,4"},
        {"--line", "COM2", "--line", "COM3"},
    };
    for (const auto& line : badLines) {
        std::vector<std::string> args{"station", "add", "Fan", "01V03", "three phase_4.0kW", "6"};
        args.insert(args.end(), line.begin(), line.end());
        Outcome o = Cli(args);
        EXPECT_EQ(o.exit, 2) << line.back() << ": " << o.err;
        EXPECT_NE(o.err.find("--line"), std::string::npos) << o.err;
    }
    EXPECT_EQ(Cli({"station", "list"}).out, "Pump\t5\t01V03\tthree phase_4.0kW\t\tCOM1,9600,0\n");

    // Blanks around a name are dropped as it is entered.
    ASSERT_EQ(Cli({"station", "add", " Fan\t", "01V03", "three phase_4.0kW", "6"}).exit, 0);
    EXPECT_EQ(Cli({"station", "list"}).out,
              "Pump\t5\t01V03\tthree phase_4.0kW\t\tCOM1,9600,0\n"
              "Fan\t6\t01V03\tthree phase_4.0kW\t\tCOM1,9600,0\n");
}

TEST_F(CliTest, UploadAndDownloadAStationWithProgressAndReadBack) {
    ASSERT_EQ(Cli({"station", "add", "Pump", "01V03", "three phase_4.0kW", "5"}).exit, 0);
    // The simulator matches the station's address and version; its b0.06 acknowledges writes but
    // keeps its value.
    StartSim({"--address", "5", "--baud", "38400", "--version", "01V03", "--stuck", "b0.06"});
    const std::vector<std::string> line = {"--port", sim->slavePath(), "--baud", "38400"};
    auto run = [&](std::vector<std::string> command) {
        std::vector<std::string> args = line;
        args.insert(args.end(), command.begin(), command.end());
        return Cli(args);
    };

    ASSERT_EQ(sim->Command("set b0.05 1234"), "ok");
    Outcome up = run({"upload", "Pump"});
    EXPECT_EQ(up.exit, 0) << up.err;
    EXPECT_EQ(up.out, "Parameter file upload complete.\n");
    // Progress goes to stderr and ends at parameter H0.17, 239 of 239.
    EXPECT_NE(up.err.find("transfer H0.17 239/239\n"), std::string::npos) << up.err;

    // The table holds what was uploaded: a download puts it back.
    ASSERT_EQ(sim->Command("set b0.05 1"), "ok");
    Outcome down = run({"download", "Pump"});
    EXPECT_EQ(down.exit, 0) << down.err;
    EXPECT_NE(down.out.find("The download was verified"), std::string::npos) << down.out;
    // The download wrote back the 1234 that the upload saved.
    EXPECT_EQ(test::SimRegister(*sim, "b0.05"), 1234);

    // A converter that acknowledges a write but keeps its value is caught by the read-back.
    ASSERT_EQ(sim->Command("set b0.06 77"), "ok");
    down = run({"download", "Pump"});
    EXPECT_EQ(down.exit, 1);
    // b0.06 is shown with two decimals, so the raw 77 reads back as 0.77 against the uploaded
    // 1.00.
    EXPECT_NE(down.err.find("b0.06: sent 1.00, read 0.77"), std::string::npos) << down.err;

    Outcome group = run({"upload", "Pump", "--group", "G"});
    EXPECT_EQ(group.exit, 1);
    EXPECT_NE(group.err.find("has no group \"G\""), std::string::npos) << group.err;
}

TEST_F(CliTest, TransfersRefuseAnotherConverterOrARunningOne) {
    ASSERT_EQ(Cli({"station", "add", "Pump", "01V03", "three phase_4.0kW", "5"}).exit, 0);
    struct Case {
        std::vector<std::string> sim;
        std::string control;  // a control line before the command
        std::vector<std::string> command;
        int exit;
        std::string text;
    } cases[] = {
        {{"--address", "6"}, "", {"upload", "Pump"}, 1, "Can't find target frequency converter"},
        {{"--address", "5", "--model", "204"},
         "",
         {"download", "Pump"},
         1,
         "The connected device is not the configured target"},
        {{"--address", "5"}, "set 0x5000 2", {"download", "Pump"}, 1, "the converter runs"},
        {{"--address", "5"}, "set 0x5000 2", {"upload", "Pump"}, 0, ""},
        {{"--address", "5"}, "", {"upload", "Fan"}, 1, "no slave named \"Fan\""},
        {{"--address", "5"}, "", {"upload"}, 2, "usage: velmora-cli"},
        {{"--address", "5"}, "", {"download", "Pump", "--group"}, 2, "usage: velmora-cli"},
    };
    for (const Case& c : cases) {
        // Labels the case by command and a simulator option, so failures in the loop can be told
        // apart.
        SCOPED_TRACE(c.command[0] + " " + (c.sim.size() > 2 ? c.sim[2] : c.sim[1]));
        // A fresh simulator for each case replaces the previous one.
        StartSim(c.sim);
        if (!c.control.empty()) {
            ASSERT_EQ(sim->Command(c.control), "ok");
        }
        std::vector<std::string> args = {"--port", sim->slavePath()};
        args.insert(args.end(), c.command.begin(), c.command.end());
        Outcome o = Cli(args);
        EXPECT_EQ(o.exit, c.exit) << o.err;
        if (!c.text.empty()) {
            EXPECT_NE(o.err.find(c.text), std::string::npos) << o.err;
        }
    }
}

// On a poor line a lost answer during the identification is asked again, as the online check
// does, instead of ending the command.
TEST_F(CliTest, TransfersIdentifyTheConverterOverALineThatLosesAnswers) {
    ASSERT_EQ(Cli({"station", "add", "Pump", "01V03", "three phase_4.0kW", "5"}).exit, 0);
    // Answers: echo, model code, the version's lost, then asked again.
    StartSim({"--address", "5", "--baud", "38400", "--drop", "3"});
    Outcome o =
        Cli({"--port", sim->slavePath(), "--baud", "38400", "--delay-ms", "50", "upload", "Pump"});
    EXPECT_EQ(o.err.find("Can't find target"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("transfer b0.00 1/239\n"), std::string::npos) << o.err;
}

// The ini files hold a few hundred lines: one larger than 1 MiB is not read at all, and the
// command says which file it is.
TEST_F(CliTest, OversizedIniFilesAreRefusedWithTheirName) {
    // The first run creates the program directory and its ini files; a file that was never made
    // reads as empty and is simply removed afterwards.
    ASSERT_EQ(Cli({"station", "list"}).exit, 0);  // the program directory is made
    struct Case {
        std::string file;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"ports.ini", {"--port", "COM1", "echo", "1"}},
        {"KVD7700_Module.ini", {"station", "add", "Pump", "01V03", "three phase_4.0kW", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = home / c.file;
        const std::string kept = test::ReadBytes(path.string());
        { std::ofstream grow(path, std::ios::app); }
        // 2^20 + 1 = 1048577 bytes, one byte over the limit named in the message.
        fs::resize_file(path, (std::uintmax_t{1} << 20) + 1);  // sparse
        Outcome o = Cli(c.args);
        EXPECT_EQ(o.exit, 1);
        for (const std::string& part :
             {"\"" + path.string() + "\" cannot be read",
              std::string("it holds 1048577 bytes, more than the 1048576 a file of its kind may "
                          "hold")})
            EXPECT_NE(o.err.find(part), std::string::npos) << o.err;
        // Restores the original file so the next case starts from a readable directory.
        fs::remove(path);
        if (!kept.empty()) test::WriteBytes(path.string(), kept);
    }
}

// A first start killed while it made the User Database leaves its folder; the next start removes
// it, but not the folder of a start still at work, which holds its lock.
TEST_F(CliTest, AStartRemovesTheFoldersOfStartsCutShort) {
    ASSERT_EQ(Cli({"station", "list"}).exit, 0);
    // Both folder names follow the pattern a start uses while it builds the User Database, each
    // holding a half-written database file.
    const fs::path left = home / "config/.new-user-database-Ab12Cd";
    const fs::path held = home / "config/.new-user-database-Ef34Gh";
    for (const fs::path& folder : {left, held}) {
        fs::create_directories(folder);
        test::WriteBytes((folder / "User Database.db").string(), "half");
    }
    // An exclusive flock on the folder stands for a start still at work; the cleanup must leave a
    // locked folder alone.
    const int lock = open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    Outcome o = Cli({"station", "list"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(held / "User Database.db"));
    // Once the lock is released, the next start finds the folder unlocked and removes it.
    close(lock);
    EXPECT_EQ(Cli({"station", "list"}).exit, 0);
    EXPECT_FALSE(fs::exists(held));
}

// Wrong argument counts, unknown subcommands and extra arguments under station all exit 2 with the
// usage text.
TEST_F(CliTest, StationUsageErrorsExitTwo) {
    const std::vector<std::string> cases[] = {
        {"station"},
        {"station", "rename", "Pump"},
        {"station", "add", "Pump", "01V03", "three phase_4.0kW"},
        {"station", "add", "Pump", "01V03", "three phase_4.0kW", "5", "comment", "more"},
        {"station", "list", "all"},
        {"station", "delete"},
        {"station", "delete", "Pump", "Fan"},
    };
    for (const auto& args : cases) {
        Outcome o = Cli(args);
        EXPECT_EQ(o.exit, 2) << args.back();
        EXPECT_NE(o.err.find("usage: velmora-cli"), std::string::npos) << args.back();
    }
}

}  // namespace
}  // namespace velmora
