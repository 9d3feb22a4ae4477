// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the master is in step with each station on the line. After a read to a station
// failed without its answer, the station may still send that answer later, while the next
// request waits; an answer to a read names no register, so it would pass for the answer to the
// next read. Until the station is in step again, a read goes out only after the station has
// answered an echo with data it was not sent since.
// A request whose answer repeats it whole (an echo, a write) needs no such check: a late
// answer can only pass for it when the same request is still unanswered, and then it is
// checked too. Nor does its own failure put reads out of step: its late answer names its
// function and cannot pass for a read's. Any answer puts the station back in step, since a
// station answers its requests in order.
// When the line has just been opened or its settings changed, nothing is known about a
// station: another program may have left a read unanswered, and the converter may still hold
// its answer. Its first read is checked the same way, and goes out only after the check was
// answered: a converter holding a late answer takes no request meanwhile, so a silent check
// proves nothing. A station without the echo function answers the check with an exception,
// which counts when no echo of that station is still pending.
#pragma once

#include <array>
#include <cstdint>

#include "comm/modbus.h"

namespace velmora {

class LineSync {
  public:
    LineSync();

    // Nothing is known about any station.
    void Reset();

    // True when the request may go out as it is: its answer repeats it whole and the same
    // request is not unanswered (it is its own check), or its station is in step.
    bool MayGo(const ModbusRequest& request) const;

    // An echo to `address` with data that station was not sent since it fell out of step.
    ModbusRequest CheckFor(int address);

    // The exchange with the request's station ended with its answer, or without it.
    void Answered(const ModbusRequest& request);
    void Unanswered(const ModbusRequest& request);

    // Whether the station was sent an echo or a write of this function that it has not
    // answered since its last answer (an exception answer of that function may be its late
    // one).
    bool Pending(int address, int function) const;

  private:
    // Requests a station may still answer late, by their first six bytes. A station that has
    // not answered this many in a row is not expected to bring back the first of them any more.
    static constexpr int kRemembered = 32;
    using Frame = std::array<std::uint8_t, 6>;

    enum class State : std::uint8_t { kUnknown, kInStep, kOutOfStep };
    struct Station {
        State state = State::kUnknown;
        std::array<Frame, kRemembered> unanswered{};  // a ring
        int count = 0;
        int next = 0;
        bool Holds(const Frame& frame) const;
    };
    static Frame FrameOf(const ModbusRequest& request);
    const Station& Slot(int address) const { return stations_[address & 0xFF]; }
    Station& Slot(int address) { return stations_[address & 0xFF]; }

    std::array<Station, 256> stations_;
    std::uint16_t nextData_;
};

}  // namespace velmora
