// SPDX-License-Identifier: GPL-3.0-or-later
#include "transmitter.h"

#include <algorithm>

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
    ++sent_;
    if (!Busy()) return true;
    // The next byte at its own wire time; when that has passed already (a late wake-up), the
    // bytes left share the time until the answer's wire end evenly.
    const Clock::time_point own = start_ + format_.WireTime(sent_ + 1);
    const Clock::time_point end = start_ + format_.WireTime(bytes_.size());
    const auto left = static_cast<long>(bytes_.size() - sent_);
    nextDue_ = own > now ? own : std::max(now, now + (end - now) / left);
    return true;
}

}  // namespace velmora::sim
