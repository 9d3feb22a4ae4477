// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/trend_record.h"

namespace velmora {

bool TrendRecord::Add(const MonitorSample& sample) {
    if (!sample.image.Complete()) return false;
    if (!samples_.empty() && sample.time < samples_.back().time) return false;
    samples_.push_back(sample);
    // The break flag belongs to this sample only and is reset after it.
    beginsRun_.push_back(breakNext_);
    breakNext_ = false;
    const auto oldest = sample.time - kTrendSpan;
    // The new sample is later than `oldest`, so it is never dropped and the loop stops before the
    // deque is empty.
    while (samples_.front().time < oldest) {
        samples_.pop_front();
        beginsRun_.pop_front();
    }
    return true;
}

void TrendRecord::Clear() {
    samples_.clear();
    beginsRun_.clear();
    breakNext_ = false;
}

double MonitorNumber(const MonitorValue& value, std::uint16_t raw) {
    // A zero or negative divisor counts as 1; raw 500 with divisor 10 gives 50.0.
    return static_cast<double>(raw) / (value.divisor > 0 ? value.divisor : 1);
}

}  // namespace velmora
