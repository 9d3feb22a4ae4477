// SPDX-License-Identifier: GPL-3.0-or-later
// The thread's line (comm/line_port.h: the program's line unless the calling thread bound
// another). SerialPort objects are cheap views on it: a transaction makes one on the stack and
// lets it go; destroying one never closes the line, only Close does.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "comm/line.h"

namespace velmora {

// The program's line settings, chosen by the operator or the device search.
inline std::atomic<int> PortNumber{1};   // n of COMn
inline std::atomic<int> BaudRate{9600};  // bit/s: 9600, 19200, 38400
inline std::atomic<int> CharFormat{0};   // 0 8N1, 1 8E1, 2 8O1, 3 8N2; others keep the driver's
// Set by the callers to 1 after they opened the port, to 0 when they close it or it failed.
inline std::atomic<int> PortOpen{0};

// Shown by the Connection command and the command-line tool when Open fails.
inline constexpr const char* kCantOpenPortText =
    "Can't open the port. The port number was wrong or occupied by other application.";

// The thread's line's lock. Every exchange holds it from the write of its request to the end of the
// answer's collection; a caller that needs several steps in a row (change the settings, then
// exchange) may hold it around them. It is recursive, so the calls below still work inside.
std::unique_lock<std::recursive_mutex> LockLine();

class SerialPort {
  public:
    SerialPort() = default;
    ~SerialPort() = default;  // the line stays open

    // Opens COM<port> (see port_map.h) at baudRate with the format in CharFormat. Fails
    // silently when the device cannot be opened (wrong number, in use); when it opened but
    // refused the settings it shows message 27 unless PortOpen is set. If another line was
    // open, it is closed once the new one is open; a failed open leaves it as it was.
    bool Open(int port, int baudRate);
    // The same for a device string ("/dev/...", a path, or "tcp://host:port"). `name` is how
    // the traffic record calls the port ("COM3"); empty: the device string.
    bool OpenDevice(const std::string& device, int baudRate, int format,
                    const std::string& name = {});

    // Closes the line, waiting for an exchange in flight to end. Always true. The reason of a
    // line that failed (and was closed then) is kept until the next open.
    bool Close();

    // Writes bytes, waiting for room at most 5000 ms; returns the bytes written.
    int Write(const std::uint8_t* bytes, int count);
    // Received bytes waiting in the input queue.
    int QueuedBytes();
    // Reads min(maxCount, queued) bytes without waiting; 0 when none or on failure.
    int Read(std::uint8_t* buffer, int maxCount);

    // Changes baud rate and format of the open line without closing it (the device search
    // tries thousands of settings on one port). False when no line is open or the driver
    // refuses them; a device that has gone is closed as a failed line.
    static bool Configure(int baudRate, int format);
    // Drops whatever has been received and not read.
    static void DiscardInput();
    static bool IsOpen();
    // The reason of the most recent failed Open (for a permission problem, the text names the
    // device and the group the user must join); kNone after a successful one.
    static PortOpenError LastOpenError();
    // Why the line failed (its device or connection went away), naming the port and the
    // device: "The serial adapter COM1 (/dev/ttyUSB0) was removed."; empty while it works,
    // after a working line was closed and once a line is open again. A line that failed is
    // closed at once (line_state.h).
    static std::string LineFailureReason();
    // The same, once: the first call after the line failed has the reason, later ones nothing
    // until it fails again. Whoever tells the operator takes it, so that a failure met by
    // several users of the line (a transfer, the polls, the online check) is told once.
    static std::string TakeLineFailureNotice();

  private:
    int openFlag_ = 0;  // 1 after Open succeeded on this object, 0 after Close
};

}  // namespace velmora
