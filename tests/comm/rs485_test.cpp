// SPDX-License-Identifier: GPL-3.0-or-later
// RS-485 direction control: what is asked of the driver, the stored setting, which ports offer
// it, and a line that cannot take it.
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "comm/rs485.h"
#include "comm/serial_port.h"
#include "program/app_state.h"
#include "pty_pair.h"
#include "support/files.h"

namespace velmora {
namespace {

using test::PtyPair;
using test::ScratchDir;

// Tests RS-485 direction control at four levels: the ioctl calls ApplyRs485 and ProbeRs485 make,
// the three values ReadRs485Settings and WriteRs485Settings keep in a settings file, what
// ProbeRs485 reports for device paths and network addresses, and how SerialPort::OpenDevice fails
// when the stored mode is refused. FakeUart plays the driver through the global g_uart, which
// FakeIoctl reads and changes. Each case starts by assigning a fresh FakeUart, so no case sees
// another's held struct, refusals or request log.
struct FakeUart {
    serial_rs485 held{};
    bool refuseGet = false;
    bool refuseSet = false;
    std::vector<unsigned long> requests;
};
FakeUart g_uart;

// Each request is logged before it is answered, so refused calls show up in requests too.
// TIOCGRS485 copies held out, TIOCSRS485 stores the caller's struct, and any other request fails
// with -1.
int FakeIoctl(int, unsigned long request, void* argument) {
    g_uart.requests.push_back(request);
    auto* rs485 = static_cast<serial_rs485*>(argument);
    if (request == TIOCGRS485) {
        if (g_uart.refuseGet) return -1;
        *rs485 = g_uart.held;
        return 0;
    }
    if (request == TIOCSRS485) {
        if (g_uart.refuseSet) return -1;
        g_uart.held = *rs485;
        return 0;
    }
    return -1;
}

TEST(Rs485Test, TheModeAskedOfTheDriver) {
    g_uart = FakeUart{};
    g_uart.held.flags = SER_RS485_RTS_AFTER_SEND | SER_RS485_TERMINATE_BUS;
    EXPECT_TRUE(ApplyRs485(3, {false, 5, 5}, FakeIoctl));
    EXPECT_TRUE(g_uart.requests.empty());  // off: the driver's mode stays as it is

    // Enabling reads the driver's struct and writes it back: RTS_AFTER_SEND gives way to ENABLED
    // and RTS_ON_SEND, while TERMINATE_BUS, which the settings do not name, survives. The delays 2
    // and 7 land before and after send.
    EXPECT_TRUE(ApplyRs485(3, {true, 2, 7}, FakeIoctl));
    EXPECT_EQ(g_uart.requests, (std::vector<unsigned long>{TIOCGRS485, TIOCSRS485}));
    EXPECT_EQ(g_uart.held.flags, static_cast<__u32>(SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND |
                                                    SER_RS485_TERMINATE_BUS));
    EXPECT_EQ(g_uart.held.delay_rts_before_send, 2u);
    EXPECT_EQ(g_uart.held.delay_rts_after_send, 7u);

    // With the set refused, both calls fail whether or not the get succeeds, so a driver that
    // reports the mode but will not take it counts as unsupported.
    for (bool refuseGet : {true, false}) {
        g_uart = FakeUart{};
        g_uart.refuseGet = refuseGet;
        g_uart.refuseSet = true;
        EXPECT_FALSE(ApplyRs485(3, {true, 0, 0}, FakeIoctl)) << refuseGet;
        EXPECT_EQ(ProbeRs485(3, FakeIoctl), Rs485Support::kNoDriverSupport) << refuseGet;
    }
    g_uart = FakeUart{};
    g_uart.held.flags = SER_RS485_RTS_ON_SEND;
    // A probe against a working driver leaves the held flags as they were.
    EXPECT_EQ(ProbeRs485(3, FakeIoctl), Rs485Support::kSupported);
    EXPECT_EQ(g_uart.held.flags, static_cast<__u32>(SER_RS485_RTS_ON_SEND));  // unchanged
}

TEST(Rs485Test, TheSettingIsStoredBesideTheLineSettings) {
    ScratchDir dir("velmora-rs485");
    const std::string file = (dir.path() / "setting.ini").string();
    Rs485Settings missing = ReadRs485Settings(file);
    EXPECT_FALSE(missing.enabled);
    EXPECT_EQ(missing.delayBeforeMs, 0);

    ASSERT_TRUE(WriteRs485Settings(file, {true, 3, 12}).ok());
    Rs485Settings read = ReadRs485Settings(file);
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.delayBeforeMs, 3);
    EXPECT_EQ(read.delayAfterMs, 12);

    // Delays of -4 and 5000 are out of range, and the whole setting falls back to off with zero
    // delays, even though Rs485=yes.
    std::ofstream(file, std::ios::binary)
        << "[Setting]\r\nRs485=yes\r\nRs485DelayBefore=-4\r\nRs485DelayAfter=5000\r\n";
    read = ReadRs485Settings(file);
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(read.delayBeforeMs, 0);
    EXPECT_EQ(read.delayAfterMs, 0);
}

TEST(Rs485Test, PortsWithoutTheModeSayWhy) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    EXPECT_EQ(ProbeRs485(pty.slavePath()), Rs485Support::kNoDriverSupport);
    EXPECT_EQ(ProbeRs485("tcp://gateway:4001"), Rs485Support::kNetwork);
    EXPECT_EQ(ProbeRs485("/dev/velmora-no-such-tty"), Rs485Support::kNotPresent);
}

TEST(Rs485Test, AStoredModeTheDriverRefusesKeepsTheLineClosedWithTheReason) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ScratchDir dir("velmora-rs485-open");
    // AppState is process-wide, so its paths are saved here and restored at the end.
    const AppPaths saved = AppState::Get().Paths();
    AppState::Get().SetPaths(MakePaths(dir.dir()));
    PortOpen = 1;  // no message box from the port layer

    ASSERT_TRUE(WriteRs485Settings(AppState::Get().Paths().settingsFile, {true, 0, 0}).ok());
    EXPECT_FALSE(SerialPort().OpenDevice(pty.slavePath(), 9600, 0));
    const PortOpenError error = SerialPort::LastOpenError();
    EXPECT_EQ(error.failure, PortOpenFailure::kConfigure);
    EXPECT_NE(error.text.find("RS-485"), std::string::npos) << error.text;

    // The same pty opens once the mode is off, so the refused open left the device free.
    ASSERT_TRUE(WriteRs485Settings(AppState::Get().Paths().settingsFile, {false, 0, 0}).ok());
    EXPECT_TRUE(SerialPort().OpenDevice(pty.slavePath(), 9600, 0));
    SerialPort().Close();
    PortOpen = 0;
    AppState::Get().SetPaths(saved);
}

}  // namespace
}  // namespace velmora
