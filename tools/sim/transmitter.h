// SPDX-License-Identifier: GPL-3.0-or-later
// Sends an answer at wire speed, one byte at a time, as a UART puts it on the wire: byte i is
// never written before it would have been complete on a real line, and the answer ends when it
// would have ended there. When the simulator wakes late, the bytes still to come are spread
// evenly over the time left instead of going out in a burst.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "line.h"
#include "wire_time.h"

namespace velmora::sim {

class Transmitter {
  public:
    explicit Transmitter(LineFormat format) : format_(format) {}

    // From the start of its first bit until its last byte is out.
    bool Busy() const { return sent_ < bytes_.size(); }
    // The answer's first start bit goes on the wire at `start`.
    void Schedule(std::vector<std::uint8_t> bytes, Clock::time_point start);
    // When the next byte is due; nothing when idle.
    std::optional<Clock::time_point> NextDue() const;
    // Writes the next byte when it is due at `now`; false when the line broke.
    bool Pump(Line& line, Clock::time_point now);

  private:
    LineFormat format_;
    std::vector<std::uint8_t> bytes_;
    std::size_t sent_ = 0;
    Clock::time_point start_{};
    Clock::time_point nextDue_{};
};

}  // namespace velmora::sim
