// SPDX-License-Identifier: GPL-3.0-or-later
// The line under the serial port: a transport chosen by its device string. "/dev/..." (or any
// other path) is a tty configured with termios; "tcp://host:port" carries the same RTU frames
// over a TCP connection to a serial device server.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace velmora {

// How long a frame may wait for room on the line before the write gives up.
inline constexpr int kWriteLimitMs = 5000;

class LineBackend {
  public:
    virtual ~LineBackend() = default;

    // Applies baud rate and character format (0..3) on the open line; false when the driver
    // refuses them. A TCP line has no settings and accepts anything.
    virtual bool Configure(int baudRate, int format) = 0;

    // Writes all bytes, waiting for room at most timeoutMs (kWriteLimitMs for every frame). Returns
    // the bytes written, which is less than count after the time limit, or -1 when the line failed.
    virtual int Write(const std::uint8_t* bytes, int count, int timeoutMs) = 0;

    // Bytes received and waiting; -1 when the line failed.
    virtual int Queued() = 0;

    // Up to maxCount received bytes without waiting: 0 when none, -1 when the line failed
    // (device gone, peer closed).
    virtual int Read(std::uint8_t* buffer, int maxCount) = 0;

    // Drops every received byte. Returns true when something was dropped.
    virtual bool DiscardInput() = 0;

    // Waits up to timeout for received bytes: 1 when some are there, 0 after the time-out,
    // -1 when the line failed.
    virtual int WaitInput(std::chrono::microseconds timeout) = 0;

    // Whether characters take wire time on this line (a tty), so frames are delimited by
    // silence. Over TCP they are not.
    virtual bool HasCharacterTiming() const = 0;
};

// Why an open failed.
enum class PortOpenFailure {
    kNone,
    kNotFound,    // no such port number, device or host
    kBusy,        // already open, in this process or another program
    kPermission,  // the device exists but the user may not open it
    kConfigure,   // the device opened but refused the line settings
    kOther,
};

struct PortOpenError {
    PortOpenFailure failure = PortOpenFailure::kNone;
    // What went wrong, naming the device. For kPermission: that the user must be a member of
    // the group owning the device (usually dialout).
    std::string text;
};

struct LineOpenResult {
    std::unique_ptr<LineBackend> line;
    PortOpenError error;
};

// Opens and configures a line by its device string, exclusively.
LineOpenResult OpenLine(const std::string& device, int baudRate, int format);
LineOpenResult OpenTtyLine(const std::string& path, int baudRate, int format);
LineOpenResult OpenTcpLine(const std::string& url, int baudRate, int format);

// The termios of a raw RTU line: raw mode, receiver on, modem lines ignored, no flow control,
// 8 data bits, parity and stop bits of the format (a format outside 0..3 keeps what `current`
// has), reads return at once (VMIN 0, VTIME 0). False for a baud rate termios cannot express.
bool MakeLineTermios(const termios& current, int baudRate, int format, termios& out);

// The termios speed constant of a baud rate; false when there is none.
bool BaudRateToSpeed(int baudRate, speed_t& speed);

}  // namespace velmora
