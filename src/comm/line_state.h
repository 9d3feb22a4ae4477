// SPDX-License-Identifier: GPL-3.0-or-later
// The transport of a line and what the exchange keeps about it, shared by SerialPort and the
// Modbus exchange. Touch it only while holding the line's lock (LockLine(), serial_port.h).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "comm/line.h"
#include "comm/line_sync.h"

namespace velmora {

struct LineState {
    std::unique_ptr<LineBackend> backend;  // null while the port is closed
    std::string port;                      // "COM3" or the device, for the traffic record
    std::string device;                    // "/dev/ttyUSB0", "tcp://host:port"
    int baudRate = 0;
    int format = 0;
    // When the last character crossed the wire in either direction, as far as we know; the
    // next request waits for the frame silence after it.
    std::chrono::steady_clock::time_point lastActivity{};
    // Which stations the master is in step with.
    LineSync sync;
};

// The state of the thread's line (comm/line_port.h).
LineState& CurrentLine();

// Notes why the thread's open line failed, with `tell` for the operator to be told once; cleared
// when a line is opened or a working one closed. Read with LineFailureReason() and
// TakeLineFailureNotice() (serial_port.h).
void NoteLineFailure(std::string reason, bool tell = true);

// The thread's line's device or connection failed (`error` the errno: a vanished adapter's EIO,
// a hang-up, a reset connection): it is closed at once, freeing its descriptor, and why is
// noted; for the program's line PortOpen and NetworkConnected are cleared too. Nothing waits on a
// line that cannot come back; the next Connection opens the device afresh. Under the line lock.
void CloseFailedLine(LineState& line, int error);

}  // namespace velmora
