// The process-wide open line, shared by SerialPort and the Modbus exchange. Touch it only
// while holding LockLine() (serial_port.h).
#pragma once

#include <chrono>
#include <memory>

#include "comm/line.h"

namespace velmora {

struct LineState {
    std::unique_ptr<LineBackend> backend;  // null while the port is closed
    int baudRate = 0;
    int format = 0;
    // When the last character crossed the wire in either direction, as far as we know; the
    // next request waits for the frame silence after it.
    std::chrono::steady_clock::time_point lastActivity{};
};

LineState& CurrentLine();

}  // namespace velmora
