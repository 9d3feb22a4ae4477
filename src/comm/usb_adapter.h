// SPDX-License-Identifier: GPL-3.0-or-later
// What a USB serial adapter adds to a serial line: a driver that holds received bytes back
// (the latency timer, lowered by low-latency mode) and a device name that changes when the
// adapter is plugged in again (the stable /dev/serial/by-id links name it by maker, product and
// serial number).
#pragma once

#include <optional>
#include <string>

namespace velmora {

// Where the kernel shows its devices. Tests point these at folders of their own.
struct AdapterPaths {
    std::string sysRoot = "/sys";  // holds bus/usb-serial/devices/<tty>/latency_timer
    std::string byIdFolder = "/dev/serial/by-id";  // links named after maker, product, serial
};
AdapterPaths CurrentAdapterPaths();
void SetAdapterPaths(AdapterPaths paths);

// Above this the latency timer costs an exchange noticeably (2 ms is about two characters at
// 9600 bit/s, inside the answer's own frame silence).
inline constexpr int kLatencyTimerLimitMs = 2;

// Exchanges of a parameter upload, for the cost told to the operator.
inline constexpr int kUploadExchangesForCost = 300;

// How a driver took the request for low-latency mode.
enum class LowLatency {
    kGranted,  // the flag is set (it was already, or the driver took it)
    kRefused,  // the driver has no serial settings (a pseudo-terminal) or refused the flag
};

// The ioctl a request goes through; tests record the requests.
using IoctlFn = int (*)(int fd, unsigned long request, void* argument);

// Asks the driver of fd for low-latency mode: reads its serial settings (TIOCGSERIAL) and, when
// the flag is not set, writes them back with ASYNC_LOW_LATENCY added (TIOCSSERIAL), every other
// setting as read. A refusal changes nothing on the line.
LowLatency RequestLowLatency(int fd, IoctlFn ioctlFn);
LowLatency RequestLowLatency(int fd);

// The latency timer in ms of the adapter behind a device path ("/dev/ttyUSB0", or a link to it
// such as a /dev/serial/by-id name), read from the sysfs folder of the paths; none when the
// driver has no such timer (or the device is not a USB serial adapter).
std::optional<int> AdapterLatencyTimerMs(const std::string& device);

// The operator's note on a latency timer above kLatencyTimerLimitMs: the figure, what it costs
// per exchange and per upload, and how to lower it; empty for a timer within the limit. `port`
// is the name the operator knows ("COM3"), `device` the device path.
std::string LatencyTimerNote(const std::string& port, const std::string& device, int timerMs);

// The note on the open line's USB adapter when its latency timer, read after low-latency mode
// was asked for, is above kLatencyTimerLimitMs; empty otherwise and while no line is open.
std::string OpenLineLatencyNote();

// The path a device path leads to through its links ("/dev/ttyUSB0" for a by-id link), whether
// or not the device is there now; the path itself when it is no link.
std::string ResolveDeviceLinks(const std::string& device);

// The kernel's name of a device path: the last part of the path the links lead to ("ttyUSB0"
// for /dev/serial/by-id/usb-...-if00-port0).
std::string KernelTtyName(const std::string& device);

// The by-id name of a device: the entry of the by-id folder that leads to the same device
// ("usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0"); empty when there is none.
std::string ByIdName(const std::string& device);

}  // namespace velmora
