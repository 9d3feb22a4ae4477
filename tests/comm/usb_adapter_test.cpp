// SPDX-License-Identifier: GPL-3.0-or-later
// USB adapters: the low-latency request, the latency timer and its note, the by-id names.
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "comm/serial_port.h"
#include "comm/usb_adapter.h"
#include "pty_pair.h"
#include "support/files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::PtyPair;
using test::ScratchDir;
using test::WriteBytes;

// A driver played by the test: what it reports, which requests it refuses, what it was asked.
struct FakeDriver {
    // Reported through TIOCGSERIAL as the driver's current flags; the cases choose them so that
    // the low-latency bit is either already present or still missing.
    int flags = 0;
    int customDivisor = 0;
    bool refuseGet = false;
    bool refuseSet = false;
    // Every request code in call order, recorded even when the fake refuses it, so each case can
    // compare the exact get/set sequence.
    std::vector<unsigned long> requests;
    // A full copy of the struct passed to TIOCSSERIAL, kept so the test can check both the new
    // flags and the untouched custom divisor.
    serial_struct written{};
};
// Global because FakeIoctl is passed as a plain function with no context argument; each case
// overwrites it with a fresh FakeDriver.
FakeDriver g_driver;

// Stands in for ioctl: the descriptor is ignored, and any request other than the serial get/set is
// refused with -1.
int FakeIoctl(int, unsigned long request, void* argument) {
    g_driver.requests.push_back(request);
    auto* settings = static_cast<serial_struct*>(argument);
    // A get fills in only flags and custom_divisor and leaves every other field of the caller's
    // struct as it was.
    if (request == TIOCGSERIAL) {
        if (g_driver.refuseGet) return -1;
        settings->flags = g_driver.flags;
        settings->custom_divisor = g_driver.customDivisor;
        return 0;
    }
    if (request == TIOCSSERIAL) {
        if (g_driver.refuseSet) return -1;
        g_driver.written = *settings;
        return 0;
    }
    return -1;
}

// The four cases cover each path: the bit is missing and gets written, the bit is present so
// nothing is written, the get is refused so no set follows, and the set is refused.
TEST(LowLatencyTest, AsksTheDriverAndKeepsItsOtherSettings) {
    struct Case {
        const char* what;
        int flags;
        bool refuseGet, refuseSet;
        std::vector<unsigned long> requests;
        LowLatency result;
    };
    const Case cases[] = {
        {"flag added",
         ASYNC_SPD_CUST,
         false,
         false,
         {TIOCGSERIAL, TIOCSSERIAL},
         LowLatency::kGranted},
        {"already set", ASYNC_LOW_LATENCY, false, false, {TIOCGSERIAL}, LowLatency::kGranted},
        {"no serial settings (pty)", 0, true, false, {TIOCGSERIAL}, LowLatency::kRefused},
        {"flag refused", 0, false, true, {TIOCGSERIAL, TIOCSSERIAL}, LowLatency::kRefused},
    };
    for (const Case& c : cases) {
        // Reset first, so that the request list and written struct from the previous case cannot
        // satisfy this one.
        g_driver = FakeDriver{};
        g_driver.flags = c.flags;
        // The divisor 7 is only a marker: if it comes back in the written struct, the code wrote
        // back what it read and changed only the flags.
        g_driver.customDivisor = 7;
        g_driver.refuseGet = c.refuseGet;
        g_driver.refuseSet = c.refuseSet;
        EXPECT_EQ(RequestLowLatency(3, FakeIoctl), c.result) << c.what;
        EXPECT_EQ(g_driver.requests, c.requests) << c.what;
        // A written struct exists only when a set was issued and accepted, which among these cases
        // is only "flag added".
        if (c.requests.size() == 2 && !c.refuseSet) {
            // For example, ASYNC_SPD_CUST read in must come back as ASYNC_SPD_CUST |
            // ASYNC_LOW_LATENCY, so no other bit is lost.
            EXPECT_EQ(g_driver.written.flags, c.flags | ASYNC_LOW_LATENCY) << c.what;
            EXPECT_EQ(g_driver.written.custom_divisor, 7) << c.what;
        }
    }
}

TEST(LowLatencyTest, APseudoTerminalRefusesAndTheLineStillWorks) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // O_NOCTTY keeps the slave from becoming the test process's controlling terminal.
    int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // This call uses the real ioctl, which a pseudo-terminal answers with a refusal.
    EXPECT_EQ(RequestLowLatency(fd), LowLatency::kRefused);
    close(fd);

    // The refusal must not stop the line from working: both directions are checked after a normal
    // OpenDevice.
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty.slavePath(), 19200, 0));
    const std::uint8_t request[] = {0x01, 0x03, 0x00, 0x00};
    EXPECT_EQ(port.Write(request, 4), 4);
    EXPECT_EQ(pty.Receive(4, 1000), std::vector<std::uint8_t>(request, request + 4));
    pty.Send({0x05, 0x06});
    std::uint8_t answer[2] = {};
    int got = 0;
    // A Read can return fewer bytes than asked, so the loop adds them up, retrying every 5 ms for
    // about one second at most.
    for (int i = 0; i < 200 && got < 2; ++i) {
        got += port.Read(answer + got, 2 - got);
        if (got < 2) usleep(5000);
    }
    EXPECT_EQ(got, 2);
    EXPECT_EQ(answer[1], 0x06);
    EXPECT_TRUE(OpenLineLatencyNote().empty());  // a pty has no latency timer
    port.Close();
}

// Kernel folders of the test's own, put back when it ends.
class AdapterFolders : public ::testing::Test {
  protected:
    // The paths in use are saved before they are pointed into the scratch directory, and TearDown
    // restores them so later tests see the originals.
    void SetUp() override {
        // An empty path means the scratch directory could not be made, and nothing below would be
        // valid.
        ASSERT_FALSE(dir.path().empty());
        saved = CurrentAdapterPaths();
        SetAdapterPaths({(dir.path() / "sys").string(), (dir.path() / "by-id").string()});
        fs::create_directories(dir.path() / "dev");
        fs::create_directories(dir.path() / "by-id");
    }
    void TearDown() override { SetAdapterPaths(saved); }

    // A device node stand-in under dev/ and, when timer is not empty, its latency timer.
    std::string Device(const std::string& name, const std::string& timer) {
        fs::path device = dir.path() / "dev" / name;
        WriteBytes(device, "");
        if (!timer.empty()) SetTimer(name, timer);
        return device.string();
    }
    void SetTimer(const std::string& name, const std::string& text) {
        // The layout mirrors sys/bus/usb-serial/devices/<name>/latency_timer under the sys root
        // set in SetUp, where the adapter code looks for the timer.
        fs::path folder = dir.path() / "sys/bus/usb-serial/devices" / name;
        fs::create_directories(folder);
        WriteBytes(folder / "latency_timer", text);
    }

    ScratchDir dir{"velmora-adapter"};
    AdapterPaths saved;
};

// Only timers above 2 ms give a note; a missing file, and a file whose text is not a number, both
// give no value.
TEST_F(AdapterFolders, LatencyTimerIsReadAndAboveTwoMillisecondsNoted) {
    struct Case {
        const char* timer;
        std::optional<int> ms;
        bool noted;
    };
    const Case cases[] = {
        {"16\n", 16, true},
        {"3\n", 3, true},
        {"2\n", 2, false},
        {"1\n", 1, false},
        {"", std::nullopt, false},  // no timer: not a USB serial adapter
        {"fast\n", std::nullopt, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own device name, so a timer file left by an earlier case cannot answer
        // for this one.
        const std::string name = "ttyUSB" + std::to_string(n++);
        const std::string device = Device(name, c.timer);
        std::optional<int> ms = AdapterLatencyTimerMs(device);
        EXPECT_EQ(ms, c.ms) << c.timer;
        // With no timer, 0 is passed, and the expected result is no note.
        std::string note = LatencyTimerNote("COM3", device, ms.value_or(0));
        EXPECT_EQ(!note.empty(), c.noted) << c.timer;
    }
    const std::string note = LatencyTimerNote("COM3", Device("ttyUSB9", "16"), 16);
    for (const char* part : {"COM3", "ttyUSB9", "16 ms", "4.8 s", "latency_timer", "udev"})
        EXPECT_NE(note.find(part), std::string::npos) << part << " in: " << note;
}

TEST_F(AdapterFolders, TheOpenLineCarriesTheNoteOfItsAdapter) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // The pseudo-terminal stands for an adapter whose driver kept a 16 ms timer.
    const std::string kernelName = KernelTtyName(pty.slavePath());
    SetTimer(kernelName, "16\n");
    SerialPort port;
    // The fourth argument is the user-facing port label, which the note must quote.
    ASSERT_TRUE(port.OpenDevice(pty.slavePath(), 9600, 0, "COM4"));
    const std::string note = OpenLineLatencyNote();
    EXPECT_NE(note.find("COM4"), std::string::npos) << note;
    EXPECT_NE(note.find("16 ms"), std::string::npos) << note;
    port.Close();
    // Closing the line clears its note.
    EXPECT_TRUE(OpenLineLatencyNote().empty());

    // The timer is read again on each open, so a lowered value gives no note the next time.
    SetTimer(kernelName, "1\n");  // lowered: nothing to say
    ASSERT_TRUE(port.OpenDevice(pty.slavePath(), 9600, 0, "COM4"));
    EXPECT_TRUE(OpenLineLatencyNote().empty());
    port.Close();
}

TEST_F(AdapterFolders, ByIdNameOfADeviceAndOfItsLink) {
    const std::string usb0 = Device("ttyUSB0", "");
    const std::string usb1 = Device("ttyUSB1", "");
    const std::string name = "usb-Maker_RS485_Cable_A10K3XYZ-if00-port0";
    // The link targets the absolute device path; ByIdName must find it from either the device or
    // the link itself.
    fs::create_symlink(usb0, dir.path() / "by-id" / name);
    EXPECT_EQ(ByIdName(usb0), name);
    EXPECT_EQ(ByIdName((dir.path() / "by-id" / name).string()), name);
    EXPECT_EQ(KernelTtyName((dir.path() / "by-id" / name).string()), "ttyUSB0");
    EXPECT_EQ(ByIdName(usb1), "");
    // Unplugged: udev's relative link is left dangling, or another takes its place later.
    fs::create_symlink("../../ttyUSB3", dir.path() / "by-id" / "usb-Gone-if00-port0");
    EXPECT_EQ(KernelTtyName((dir.path() / "by-id" / "usb-Gone-if00-port0").string()), "ttyUSB3");
    // With an empty sys root and a by-id folder that does not exist, lookups yield an empty name
    // rather than failing.
    SetAdapterPaths({"", (dir.path() / "none").string()});  // no by-id folder at all
    EXPECT_EQ(ByIdName(usb0), "");
}

}  // namespace
}  // namespace velmora
