// Time on a real RS-485 wire: every character is 1 start bit, 8 data bits, a parity bit when
// the format has one, and one or two stop bits.
#pragma once

#include <chrono>
#include <cstddef>

namespace velmora::sim {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

struct LineFormat {
    int baud = 9600;
    int format = 0;  // 0 8N1, 1 8E1, 2 8O1, 3 8N2

    int BitsPerChar() const;
    Nanos CharTime() const;
    Nanos WireTime(std::size_t chars) const { return CharTime() * static_cast<long>(chars); }
    // The inter-frame silence: 3.5 characters, a fixed 1.75 ms above 19200 bit/s.
    Nanos FrameSilence() const;
};

}  // namespace velmora::sim
