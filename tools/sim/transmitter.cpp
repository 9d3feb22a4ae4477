#include "transmitter.h"

namespace velmora::sim {

void Transmitter::Schedule(std::vector<std::uint8_t> bytes, Clock::time_point start) {
    bytes_ = std::move(bytes);
    sent_ = 0;
    start_ = start;
    nextDue_ = start + format_.WireTime(1);
}

std::optional<Clock::time_point> Transmitter::NextDue() const {
    if (!Busy()) return std::nullopt;
    return nextDue_;
}

bool Transmitter::Pump(Line& line, Clock::time_point now) {
    if (!Busy() || now < nextDue_) return true;
    long n = line.Send(bytes_.data() + sent_, 1);
    if (n < 0) return false;
    if (n == 0) {
        // Nobody drains the line: the rest of the answer is lost, as on a wire.
        sent_ = bytes_.size();
        return true;
    }
    const Nanos late = now - nextDue_;
    const Nanos character = format_.WireTime(1);
    ++sent_;
    // The next byte at its own wire time; after a wake-up later than half a character, a
    // character time after this one, so the rest follows evenly rather than in a burst.
    // (Waking a few microseconds late, as usual, must not stretch the answer byte by byte.)
    if (late > character / 2) start_ += late;
    nextDue_ = start_ + format_.WireTime(sent_ + 1);
    return true;
}

}  // namespace velmora::sim
