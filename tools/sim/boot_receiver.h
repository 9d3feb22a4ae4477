// SPDX-License-Identifier: GPL-3.0-or-later
// Receive side of the boot loader's framing: a frame starts with 0x02, bytes 2 and 3 both give
// the length of the rest after byte 8, and its bytes sum to 0 modulo 256. Anything else is
// thrown away until the line has been silent for the inter-frame time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wire_time.h"

namespace velmora::sim {

struct BootFrameIn {
    std::vector<std::uint8_t> bytes;
    Clock::time_point wireEnd;  // when its last byte would have left a real wire
    bool checksumOk = false;
};

class BootReceiver {
  public:
    explicit BootReceiver(LineFormat format) : format_(format) {}

    // Bytes read from the line at `arrival`; completed frames are appended to frames.
    void Feed(const std::uint8_t* bytes, std::size_t count, Clock::time_point arrival,
              std::vector<BootFrameIn>& frames);

    // Bytes thrown away so far because they made no frame (counted when they are dropped:
    // the start of a frame cut short by a silence at the next bytes that come).
    long discarded() const { return discarded_; }

  private:
    enum class State { Idle, Frame, Discard };

    LineFormat format_;
    State state_ = State::Idle;
    std::vector<std::uint8_t> frame_;
    Clock::time_point wireEnd_{};
    long discarded_ = 0;
};

}  // namespace velmora::sim
