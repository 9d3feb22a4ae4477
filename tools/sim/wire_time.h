// SPDX-License-Identifier: GPL-3.0-or-later
// Time on a real RS-485 wire at the simulator's own line settings.
#pragma once

#include <chrono>
#include <cstddef>

#include "comm/line_timing.h"

namespace velmora::sim {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

struct LineFormat {
    int baud = 9600;
    int format = 0;  // 0 8N1, 1 8E1, 2 8O1, 3 8N2

    // Time that `chars` characters take on the wire.
    Nanos WireTime(std::size_t chars) const {
        return velmora::WireTime(static_cast<int>(chars), baud, format);
    }
    // The silence that ends a frame.
    Nanos FrameSilence() const { return velmora::FrameSilence(baud, format); }
};

}  // namespace velmora::sim
