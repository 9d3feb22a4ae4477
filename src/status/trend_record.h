// SPDX-License-Identifier: GPL-3.0-or-later
// The samples of the trend chart: the complete readings the status page's poll brought, kept for
// the last ten minutes. Recording costs no exchange of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "status/monitor_sample.h"
#include "status/register_image.h"

namespace velmora {

inline constexpr std::chrono::minutes kTrendSpan{10};

class TrendRecord {
  public:
    // Adds a sample (a complete image; others are not recorded) and drops the samples more than
    // kTrendSpan older than it. Samples come in time order; one older than the last is not
    // recorded. True when recorded.
    bool Add(const MonitorSample& sample);
    // The readings stopped for a while (monitoring paused, the chart paused): the next sample
    // recorded begins a new run, and the chart's lines break before it.
    void Break() { breakNext_ = true; }
    void Clear();

    const std::deque<MonitorSample>& samples() const { return samples_; }
    std::vector<MonitorSample> Copy() const { return {samples_.begin(), samples_.end()}; }
    // Whether sample k begins a run (the oldest one kept always does).
    bool BeginsRun(std::size_t k) const { return k == 0 || beginsRun_[k]; }

  private:
    std::deque<MonitorSample> samples_;
    std::deque<bool> beginsRun_;  // in step with samples_
    bool breakNext_ = false;
};

// A monitoring value as the number the chart plots: the register divided by its divisor.
double MonitorNumber(const MonitorValue& value, std::uint16_t raw);

}  // namespace velmora
