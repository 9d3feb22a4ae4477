#include "status/trend_record.h"

namespace velmora {

bool TrendRecord::Add(const MonitorSample& sample) {
    if (!sample.image.Complete()) return false;
    if (!samples_.empty() && sample.time < samples_.back().time) return false;
    samples_.push_back(sample);
    const auto oldest = sample.time - kTrendSpan;
    while (samples_.front().time < oldest)
        samples_.pop_front();
    return true;
}

double MonitorNumber(const MonitorValue& value, std::uint16_t raw) {
    return static_cast<double>(raw) / (value.divisor > 0 ? value.divisor : 1);
}

}  // namespace velmora
