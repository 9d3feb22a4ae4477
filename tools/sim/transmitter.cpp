#include "transmitter.h"

namespace velmora::sim {

void Transmitter::Schedule(std::vector<std::uint8_t> bytes, Clock::time_point start) {
    bytes_ = std::move(bytes);
    sent_ = 0;
    start_ = start;
}

std::optional<Clock::time_point> Transmitter::NextDue() const {
    if (!Busy()) return std::nullopt;
    return start_ + format_.WireTime(sent_ + 1);
}

bool Transmitter::Pump(Line& line, Clock::time_point now) {
    std::size_t due = sent_;
    while (due < bytes_.size() && start_ + format_.WireTime(due + 1) <= now)
        ++due;
    if (due == sent_) return true;
    long n = line.Send(bytes_.data() + sent_, due - sent_);
    if (n < 0) return false;
    if (n == 0) {
        // Nobody drains the line: the rest of the answer is lost, as on a wire.
        sent_ = bytes_.size();
        return true;
    }
    sent_ += static_cast<std::size_t>(n);
    return true;
}

}  // namespace velmora::sim
