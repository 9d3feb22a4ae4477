// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/rs485.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.h"
#include "data/ini_file.h"

namespace velmora {

namespace {

constexpr const char* kSection = "Setting";

// This wrapper gives ::ioctl the shape of IoctlFn, so the probe and apply functions can take it or
// any other function of that shape.
int SystemIoctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}

// A missing key reads as "0". A value that is not a whole number within 0..kRs485DelayMaxMs gives
// 0: " 20 " gives 20, while "250" gives 0.
int Delay(const std::string& settingsFile, const char* key) {
    std::optional<long long> ms =
        ParseWholeNumber(Trim(IniRead(settingsFile, kSection, key, "0")), 0, kRs485DelayMaxMs);
    return ms ? static_cast<int>(*ms) : 0;
}

}  // namespace

Rs485Settings ReadRs485Settings(const std::string& settingsFile) {
    Rs485Settings s;
    // On only when the value parses as exactly 1, since the range is 1..1. Missing, "0", "2" or
    // any text means off.
    s.enabled =
        ParseWholeNumber(Trim(IniRead(settingsFile, kSection, "Rs485", "0")), 1, 1).has_value();
    s.delayBeforeMs = Delay(settingsFile, "Rs485DelayBefore");
    s.delayAfterMs = Delay(settingsFile, "Rs485DelayAfter");
    return s;
}

// Writing stops at the first key that fails, and that key's status is returned. Keys already
// written stay written.
Status WriteRs485Settings(const std::string& settingsFile, const Rs485Settings& settings) {
    if (Status s = IniWrite(settingsFile, kSection, "Rs485", settings.enabled ? "1" : "0"); !s)
        return s;
    if (Status s = IniWrite(settingsFile, kSection, "Rs485DelayBefore",
                            std::to_string(settings.delayBeforeMs));
        !s)
        return s;
    return IniWrite(settingsFile, kSection, "Rs485DelayAfter",
                    std::to_string(settings.delayAfterMs));
}

Rs485Support ProbeRs485(int fd, IoctlFn ioctlFn) {
    // Every UART answers the question; only one whose driver can switch takes the mode back.
    // Writing what was read changes nothing.
    serial_rs485 rs485{};
    if (ioctlFn(fd, TIOCGRS485, &rs485) != 0) return Rs485Support::kNoDriverSupport;
    if (ioctlFn(fd, TIOCSRS485, &rs485) != 0) return Rs485Support::kNoDriverSupport;
    return Rs485Support::kSupported;
}

Rs485Support ProbeRs485(const std::string& device) {
    if (device.rfind("tcp://", 0) == 0) return Rs485Support::kNetwork;
    // Opened only to ask: no settings change, and closing it leaves the port as it was.
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Only permission and busy errors are told apart. Any other failure, such as a missing
        // device file, is reported as not present.
        switch (errno) {
            case EACCES:
            case EPERM:
                return Rs485Support::kNoPermission;
            case EBUSY:
                return Rs485Support::kInUse;
            default:
                return Rs485Support::kNotPresent;
        }
    }
    // The descriptor is closed whatever the probe answers.
    Rs485Support support = ProbeRs485(fd, SystemIoctl);
    close(fd);
    return support;
}

bool ApplyRs485(int fd, const Rs485Settings& settings, IoctlFn ioctlFn) {
    if (!settings.enabled) return true;
    serial_rs485 rs485{};
    // If the driver refuses the read, the function returns false before anything is set.
    if (ioctlFn(fd, TIOCGRS485, &rs485) != 0) return false;
    rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    // The transceiver listens again once sent: the converter's answer follows at once.
    rs485.flags &=
        ~static_cast<decltype(rs485.flags)>(SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX);
    // The kernel takes these delays in ms. A value from ReadRs485Settings is at most
    // kRs485DelayMaxMs, so the cast keeps it whole.
    rs485.delay_rts_before_send =
        static_cast<decltype(rs485.delay_rts_before_send)>(settings.delayBeforeMs);
    rs485.delay_rts_after_send =
        static_cast<decltype(rs485.delay_rts_after_send)>(settings.delayAfterMs);
    // True only when the driver accepted the changed mode. False leaves the port's mode to
    // whatever the driver kept.
    return ioctlFn(fd, TIOCSRS485, &rs485) == 0;
}

bool ApplyRs485(int fd, const Rs485Settings& settings) {
    return ApplyRs485(fd, settings, SystemIoctl);
}

}  // namespace velmora
