#include "firmware/boot_exchange.h"

#include <algorithm>

#include "comm/line_state.h"
#include "comm/line_timing.h"
#include "comm/serial_port.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// A line that keeps chattering must not hold a frame back, nor an answer's collection open,
// for ever.
constexpr auto kSettleLimit = std::chrono::milliseconds(500);
constexpr auto kOverrunLimit = std::chrono::milliseconds(1000);

const Error kNoLine{"The port is not open."};
const Error kLineFailed{"The port failed during the exchange."};

// Drops what was received and waits until the line has been quiet for `silence`, dropping
// whatever still comes. False when the line failed.
bool Drain(LineState& line, microseconds silence) {
    LineBackend& backend = *line.backend;
    if (backend.DiscardInput()) line.lastActivity = Clock::now();
    const auto limit = Clock::now() + kSettleLimit;
    for (;;) {
        const auto now = Clock::now();
        const auto quietAt = line.lastActivity + silence;
        if (now >= quietAt || now >= limit) return true;
        int r = backend.WaitInput(
            std::chrono::duration_cast<microseconds>(std::min(quietAt, limit) - now));
        if (r < 0) return false;
        if (r == 0) continue;
        std::uint8_t sink[256];
        if (backend.Read(sink, sizeof sink) < 0) return false;
        line.lastActivity = Clock::now();
    }
}

}  // namespace

Result<std::vector<std::uint8_t>> ExchangeBootFrame(const BootFrame& frame, int expected,
                                                    std::chrono::milliseconds wait) {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend) return kNoLine;
    LineBackend& backend = *line.backend;
    const bool timed = backend.HasCharacterTiming();
    const microseconds silence = timed ? FrameSilence(line.baudRate, line.format) : microseconds(0);
    if (!Drain(line, silence)) return kLineFailed;

    const int length = static_cast<int>(frame.size());
    const auto start = Clock::now();
    if (backend.Write(frame.data(), length, kWriteLimitMs) != length) return kLineFailed;
    const auto frameEnd =
        start + (timed ? WireTime(length, line.baudRate, line.format) : microseconds(0));
    line.lastActivity = frameEnd;
    const auto deadline = frameEnd + wait;
    const auto hardStop = deadline + kOverrunLimit;

    std::vector<std::uint8_t> answer;
    while (static_cast<int>(answer.size()) < expected) {
        const auto now = Clock::now();
        const auto stopAt = std::min(std::max(deadline, line.lastActivity + silence), hardStop);
        if (now >= stopAt) break;
        int r = backend.WaitInput(std::chrono::duration_cast<microseconds>(stopAt - now));
        if (r < 0) return kLineFailed;
        if (r == 0) continue;
        std::uint8_t chunk[256];
        const int want =
            std::min(expected - static_cast<int>(answer.size()), static_cast<int>(sizeof chunk));
        int n = backend.Read(chunk, want);
        if (n < 0) return kLineFailed;
        if (n == 0) continue;
        line.lastActivity = Clock::now();
        answer.insert(answer.end(), chunk, chunk + n);
    }
    return answer;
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
