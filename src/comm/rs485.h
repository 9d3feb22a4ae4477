// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's RS-485 mode of a serial port: the driver raises RTS while it sends, to switch an
// RS-485 transceiver to sending, and drops it afterwards, with delays before and after. Most
// USB-RS485 adapters switch by themselves and need none of it; a UART with a bare transceiver
// does. The setting lives in [Setting] of setting.ini beside the line settings and is applied
// whenever a serial port is opened.
#pragma once

#include <string>

#include "base/result.h"
#include "comm/usb_adapter.h"

namespace velmora {

// Delays the dialog offers, in ms.
inline constexpr int kRs485DelayMaxMs = 100;

struct Rs485Settings {
    bool enabled = false;   // off: the driver's mode is left as it is
    int delayBeforeMs = 0;  // RTS raised this long before the first bit
    int delayAfterMs = 0;   // RTS dropped this long after the last bit
};

// Keys Rs485, Rs485DelayBefore and Rs485DelayAfter of [Setting]; a missing or unreadable
// value reads as off, a delay outside 0..kRs485DelayMaxMs as 0.
Rs485Settings ReadRs485Settings(const std::string& settingsFile);
Status WriteRs485Settings(const std::string& settingsFile, const Rs485Settings& settings);

// Whether a port can be given RS-485 mode, and if not why.
enum class Rs485Support {
    kSupported,
    kNoDriverSupport,  // the driver has no RS-485 mode (USB adapters, pseudo-terminals)
    kNetwork,          // a device server over TCP switches its own transceiver
    kNotPresent,       // the device is not there
    kInUse,            // another program (or this one) holds the port
    kNoPermission,     // the user may not open the device
};

// Asks the driver of a device for its RS-485 mode (TIOCGRS485) and hands the mode back as read
// (TIOCSRS485): a UART whose driver cannot switch answers the first and refuses the second.
// Nothing changes on the port.
Rs485Support ProbeRs485(const std::string& device);
Rs485Support ProbeRs485(int fd, IoctlFn ioctlFn);

// Puts fd in RS-485 mode with RTS on while sending and the delays (TIOCGRS485, then
// TIOCSRS485 with every other flag as read). Nothing is asked when the settings are off.
// False when the driver refuses.
bool ApplyRs485(int fd, const Rs485Settings& settings, IoctlFn ioctlFn);
bool ApplyRs485(int fd, const Rs485Settings& settings);

}  // namespace velmora
