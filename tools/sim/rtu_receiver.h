// SPDX-License-Identifier: GPL-3.0-or-later
// Receive side of the RTU framing, driven by length as a slave does it: the function code
// tells how long the request is. Bytes that make no frame are thrown away until the line has
// been silent for the inter-frame time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wire_time.h"

namespace velmora::sim {

struct ReceivedFrame {
    std::vector<std::uint8_t> bytes;
    Clock::time_point wireEnd;  // when its last byte would have left a real wire
    bool crcOk = false;
};

class RtuReceiver {
  public:
    explicit RtuReceiver(LineFormat format) : format_(format) {}

    // Bytes read from the line at `arrival`; completed frames are appended to frames.
    void Feed(const std::uint8_t* bytes, std::size_t count, Clock::time_point arrival,
              std::vector<ReceivedFrame>& frames);
    // Bytes that came at other line settings: on a real wire they are noise.
    void Noise(std::size_t count, Clock::time_point arrival);

    // Bytes thrown away so far because they made no frame.
    long discarded() const { return discarded_; }

  private:
    enum class State { Idle, Frame, Discard };
    // Wire time of the bytes up to now: a burst from the pseudo-terminal would have taken
    // count character times on a real line.
    Clock::time_point Advance(std::size_t count, Clock::time_point arrival);
    // Total request length once enough of it is known; 0 = not yet, -1 = unknown function.
    int ExpectedLength() const;

    LineFormat format_;
    State state_ = State::Idle;
    std::vector<std::uint8_t> frame_;
    Clock::time_point wireEnd_{};
    long discarded_ = 0;
};

}  // namespace velmora::sim
