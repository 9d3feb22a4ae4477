// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port on a pseudo-terminal pair made here.
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "comm/line.h"
#include "comm/serial_port.h"
#include "program/app_state.h"
#include "program/prompt.h"
#include "pty_pair.h"

namespace velmora {
namespace {

using test::PtyPair;

// Collects the messages the port layer raises instead of showing them.
class RecordingSink : public PromptSink {
  public:
    RecordingSink() { SetPromptSink(this); }
    ~RecordingSink() override { SetPromptSink(nullptr); }
    void Message(int number) override { messages.push_back(number); }
    bool Question(int) override { return false; }
    void Error(const std::string&) override {}
    void Info(const std::string&) override {}
    std::vector<int> messages;
};

class SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }
    void TearDown() override {
        SerialPort().Close();
        PortOpen = 0;
    }

    // Waits until the port has `n` bytes queued (the pty hands them over asynchronously).
    bool WaitQueued(int n) {
        for (int i = 0; i < 200; ++i) {
            if (SerialPort().QueuedBytes() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    PtyPair pty;
};

speed_t Speed(int baud) {
    speed_t s{};
    EXPECT_TRUE(BaudRateToSpeed(baud, s)) << baud;
    return s;
}

struct LineCase {
    int baud, format;
    bool twoStops, odd;
};
// What a pseudo-terminal keeps of the settings: the speed, two stop bits and the odd-parity
// bit (it forces 8 data bits and clears parity enable, so even looks like none there).
const LineCase kLineCases[] = {
    {9600, 0, false, false}, {19200, 1, false, false}, {38400, 2, false, true},
    {9600, 3, true, false},  {38400, 0, false, false}, {19200, 2, false, true},
};

void ExpectLine(const termios& t, const LineCase& c) {
    EXPECT_EQ(cfgetospeed(&t), Speed(c.baud)) << c.baud << "/" << c.format;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.baud << "/" << c.format;
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd) << c.baud << "/" << c.format;
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
}

TEST_F(SerialPortTest, EachBaudRateAndFormatReachesTheLine) {
    for (const LineCase& c : kLineCases) {
        SerialPort port;
        ASSERT_TRUE(port.OpenDevice(pty.slavePath(), c.baud, c.format));
        ExpectLine(pty.LineSettings(), c);
        port.Close();
    }
}

TEST_F(SerialPortTest, OpenByComNumberUsesThePortMapAndCharFormat) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("velmora-open-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "ports.ini") << "[Ports]\r\nCOM47=" << pty.slavePath() << "\r\n";
    AppPaths saved = AppState::Get().Paths();
    AppState::Get().SetPaths(MakePaths(dir.string()));
    CharFormat = 2;

    EXPECT_TRUE(SerialPort().Open(47, 19200));
    ExpectLine(pty.LineSettings(), {19200, 2, false, true});
    SerialPort().Close();
    EXPECT_FALSE(SerialPort().Open(48, 19200));
    EXPECT_EQ(SerialPort::LastOpenError().failure, PortOpenFailure::kNotFound);

    CharFormat = 0;
    AppState::Get().SetPaths(saved);
    fs::remove_all(dir);
}

TEST_F(SerialPortTest, ReconfiguringTheOpenLineReachesItToo) {
    ASSERT_TRUE(SerialPort().OpenDevice(pty.slavePath(), 9600, 0));
    for (const LineCase& c : kLineCases) {
        ASSERT_TRUE(SerialPort::Configure(c.baud, c.format));
        ExpectLine(pty.LineSettings(), c);
    }
    EXPECT_FALSE(SerialPort::Configure(12345, 0));  // no such speed: the line keeps its own
    ExpectLine(pty.LineSettings(), kLineCases[std::size(kLineCases) - 1]);
}

TEST_F(SerialPortTest, AskingAgainForTheParityInForceSucceeds) {
    // A pseudo-terminal drops the parity-enable bit, so the second request for the same parity
    // differs from what the line reports: reopening a simulator line at 8O1 must still work.
    for (int format : {1, 2}) {
        for (int round = 0; round < 2; ++round) {
            SerialPort port;
            ASSERT_TRUE(port.OpenDevice(pty.slavePath(), 19200, format)) << format << "/" << round;
            EXPECT_TRUE(SerialPort::Configure(19200, format)) << format << "/" << round;
            port.Close();
        }
    }
}

TEST_F(SerialPortTest, TermiosFlagsOfTheFourFormats) {
    int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios current{};
    ASSERT_EQ(tcgetattr(fd, &current), 0);
    close(fd);
    current.c_cflag |= CRTSCTS;  // flow control that must go
    current.c_iflag |= IXON;

    struct Case {
        int format;
        bool parity, odd, twoStops;
    };
    const Case cases[] = {
        {0, false, false, false},
        {1, true, false, false},
        {2, true, true, false},
        {3, false, false, true},
    };
    for (const Case& c : cases) {
        termios t{};
        ASSERT_TRUE(MakeLineTermios(current, 19200, c.format, t));
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity) << c.format;
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd) << c.format;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.format;
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity) << c.format;
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
        EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B19200));
    }

    // Any other selector keeps parity and stop bits as the driver has them.
    current.c_cflag |= PARENB | PARODD | CSTOPB;
    termios t{};
    ASSERT_TRUE(MakeLineTermios(current, 9600, 7, t));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CSTOPB),
              static_cast<tcflag_t>(PARENB | PARODD | CSTOPB));
    EXPECT_FALSE(MakeLineTermios(current, 12345, 0, t));
}

TEST_F(SerialPortTest, ReadTakesWhatIsQueuedAndLeavesTheRest) {
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.slavePath(), 9600, 0));
    std::uint8_t buf[16] = {};
    EXPECT_EQ(port.QueuedBytes(), 0);
    EXPECT_EQ(port.Read(buf, 16), 0);  // nothing there: returns at once

    pty.Send({1, 2, 3, 4, 5});
    ASSERT_TRUE(WaitQueued(5));
    EXPECT_EQ(port.Read(buf, 1), 1);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(port.QueuedBytes(), 4);
    EXPECT_EQ(port.Read(buf, 16), 4);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 4), (std::vector<std::uint8_t>{2, 3, 4, 5}));
    EXPECT_EQ(port.QueuedBytes(), 0);
}

// A line whose other end takes nothing (a stalled adapter) fills up; the write gives up at its
// time limit with what went out instead of hanging, and the line works again once drained.
TEST_F(SerialPortTest, AWriteNobodyTakesEndsAtItsTimeLimit) {
    LineOpenResult opened = OpenTtyLine(pty.slavePath(), 9600, 0);
    ASSERT_TRUE(opened.line) << opened.error.text;
    const std::vector<std::uint8_t> block(1 << 20, 0x55);
    const auto start = std::chrono::steady_clock::now();
    const int written = opened.line->Write(block.data(), static_cast<int>(block.size()), 200);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(written, 0);
    EXPECT_LT(written, static_cast<int>(block.size()));
    // It waited for its time limit, and not much longer: a loaded machine may add a little.
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_LT(took, std::chrono::milliseconds(200 + 400));

    while (!pty.Receive(block.size(), 50).empty()) {
    }
    const std::uint8_t frame[] = {1, 3, 0, 0, 0, 1, 0x84, 0x0A};
    EXPECT_EQ(opened.line->Write(frame, 8, 200), 8);
}

TEST_F(SerialPortTest, SecondOpenOfTheSameDeviceFailsSilently) {
    RecordingSink sink;
    SerialPort first;
    ASSERT_TRUE(first.OpenDevice(pty.slavePath(), 9600, 0));

    SerialPort second;
    EXPECT_FALSE(second.OpenDevice(pty.slavePath(), 9600, 0));
    EXPECT_EQ(SerialPort::LastOpenError().failure, PortOpenFailure::kBusy);
    EXPECT_TRUE(sink.messages.empty());

    // The line that was open is untouched and still carries bytes.
    const std::uint8_t hello[] = {0x55, 0xAA};
    EXPECT_EQ(SerialPort().Write(hello, 2), 2);
    EXPECT_EQ(pty.Receive(2, 1000), (std::vector<std::uint8_t>{0x55, 0xAA}));
}

TEST_F(SerialPortTest, AnotherProgramHoldingTheDeviceKeepsUsOut) {
    int other = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(SerialPort().OpenDevice(pty.slavePath(), 9600, 0));
    EXPECT_FALSE(SerialPort::IsOpen());
    close(other);
    EXPECT_TRUE(SerialPort().OpenDevice(pty.slavePath(), 9600, 0));
}

TEST_F(SerialPortTest, OnlyCloseClosesTheLine) {
    {
        SerialPort opener;
        ASSERT_TRUE(opener.OpenDevice(pty.slavePath(), 9600, 0));
    }
    EXPECT_TRUE(SerialPort::IsOpen());
    const std::uint8_t byte[] = {0x42};
    EXPECT_EQ(SerialPort().Write(byte, 1), 1);  // a later object uses the same line
    EXPECT_EQ(pty.Receive(1, 1000), (std::vector<std::uint8_t>{0x42}));

    EXPECT_TRUE(SerialPort().Close());
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_EQ(SerialPort().Write(byte, 1), 0);
    // Closed for real: the device can be opened again.
    EXPECT_TRUE(SerialPort().OpenDevice(pty.slavePath(), 9600, 0));
}

// The window's timers ask whether the line is open while a worker's exchange holds it; the
// answer must not wait for that exchange.
TEST_F(SerialPortTest, IsOpenAnswersWhileAnExchangeHoldsTheLine) {
    ASSERT_TRUE(SerialPort().OpenDevice(pty.slavePath(), 9600, 0));
    std::promise<void> holding, release;
    std::thread exchange([&] {
        auto lock = LockLine();
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    auto asked = std::async(std::launch::async, [] { return SerialPort::IsOpen(); });
    const bool answered = asked.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.set_value();
    exchange.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(asked.get());
}

TEST_F(SerialPortTest, FailedOpensAndMessage27) {
    // A plain file opens like a device but takes no line settings.
    std::string notALine =
        std::filesystem::temp_directory_path() / ("velmora-not-a-line-" + std::to_string(getpid()));
    { std::ofstream(notALine).put('x'); }
    struct Case {
        std::string device;
        int portOpen;
        PortOpenFailure failure;
        bool message27;
    };
    const Case cases[] = {
        {"/dev/velmora-no-such-device", 0, PortOpenFailure::kNotFound, false},
        {notALine, 0, PortOpenFailure::kConfigure, true},
        {notALine, 1, PortOpenFailure::kConfigure, false},
        {"tcp://127.0.0.1", 0, PortOpenFailure::kNotFound, false},  // no port number
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        PortOpen = c.portOpen;
        EXPECT_FALSE(SerialPort().OpenDevice(c.device, 9600, 0)) << c.device;
        EXPECT_EQ(SerialPort::LastOpenError().failure, c.failure) << c.device;
        EXPECT_EQ(sink.messages, c.message27 ? std::vector<int>{27} : std::vector<int>{})
            << c.device << " PortOpen " << c.portOpen;
        EXPECT_FALSE(SerialPort::IsOpen());
    }
    std::filesystem::remove(notALine);
}

// Root may open anything, so the permission case runs in a child that has given up root.
TEST(SerialPortPermission, TextNamesTheDeviceAndItsGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a device nobody may open";
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("velmora-perm-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);
    fs::path device = dir / "ttyLOCKED0";
    { std::ofstream(device.string()).put('x'); }
    group* g = getgrnam("dialout");
    gid_t gid = g ? g->gr_gid : 20;
    std::string groupName = g ? "dialout" : std::to_string(gid);
    if (!g) {
        if (group* other = getgrgid(gid)) groupName = other->gr_name;
    }
    ASSERT_EQ(chown(device.c_str(), 0, gid), 0);
    ASSERT_EQ(chmod(device.c_str(), 0660), 0);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        bool opened = SerialPort().OpenDevice(device.string(), 9600, 0);
        PortOpenError e = SerialPort::LastOpenError();
        bool good = !opened && e.failure == PortOpenFailure::kPermission &&
                    e.text.find(device.string()) != std::string::npos &&
                    e.text.find("\"" + groupName + "\"") != std::string::npos;
        if (!good) std::fprintf(stderr, "got: %s\n", e.text.c_str());
        _exit(good ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace velmora
