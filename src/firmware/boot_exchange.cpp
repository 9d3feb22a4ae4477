// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmware/boot_exchange.h"

#include <cerrno>

#include "comm/line_state.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"

namespace velmora {
namespace {

const Error kNoLine{"The port is not open."};

// The line failed under the exchange and has been closed: why, as the operator is told it.
Error LineFailedError() {
    std::string why = SerialPort::LineFailureReason();
    return Error{why.empty() ? "The port failed during the exchange." : why};
}

// The line was found gone by a look at it rather than by a failed read or write.
Error CloseGoneLine(LineState& line) {
    CloseFailedLine(line, EPIPE);
    return LineFailedError();
}

// Whether the line has gone (device unplugged, simulator or device server ended). An exchange
// on a failed line ends with nothing collected, like one nobody answered; the line tells the
// two apart: a hung-up tty refuses to count its input, a closed connection is readable with
// nothing to read.
bool LineGone(LineBackend& backend) {
    const int queued = backend.Queued();
    if (queued < 0) return true;
    return queued == 0 && backend.WaitInput(std::chrono::microseconds(0)) != 0;
}

}  // namespace

Result<std::vector<std::uint8_t>> ExchangeBootFrame(const BootFrame& frame, int expected,
                                                    std::chrono::milliseconds wait) {
    // Held around the exchange and the look at the line after it, so that nothing comes
    // between them.
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend) return kNoLine;
    const ModbusAnswer answer =
        ExchangeRaw(frame.data(), static_cast<int>(frame.size()), expected, wait);
    // A failed exchange closes the line it failed on.
    if (!line.backend) return LineFailedError();
    if (answer.count < expected && LineGone(*line.backend)) return CloseGoneLine(line);
    return std::vector<std::uint8_t>(answer.bytes.begin(), answer.bytes.begin() + answer.count);
}

Result<int> DrainLine(std::chrono::milliseconds silence, std::chrono::milliseconds limit) {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend) return kNoLine;
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    int dropped = 0;
    for (;;) {
        const int ready = line.backend->WaitInput(silence);
        if (ready < 0) {
            CloseFailedLine(line, errno);
            return LineFailedError();
        }
        if (ready == 0) return dropped;
        std::uint8_t chunk[256];
        const int n = line.backend->Read(chunk, sizeof chunk);
        if (n < 0) {
            CloseFailedLine(line, errno);
            return LineFailedError();
        }
        // Readable with nothing to read: a connection closed at the far end.
        if (n == 0 && LineGone(*line.backend)) return CloseGoneLine(line);
        dropped += n;
        line.lastActivity = std::chrono::steady_clock::now();
        if (line.lastActivity >= giveUp) return dropped;
    }
}

Status UseBootSpeed() {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend) return kNoLine;
    if (line.baudRate == kBootBaudRate) return {};
    if (!SerialPort::Configure(kBootBaudRate, line.format))
        return Error{"The port does not take 38400 bit/s."};
    return {};
}

}  // namespace velmora
