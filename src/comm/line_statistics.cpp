// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/line_statistics.h"

#include <algorithm>

namespace velmora {

void LineStatistics::Count(int address, Verdict verdict, std::int64_t lastByteUs) {
    std::lock_guard lock(mutex_);
    // The map's operator[] creates a zeroed entry on a station's first count.
    AddressStatistics& s = byAddress_[address];
    ++s.requests;
    ++s.verdicts[static_cast<int>(verdict)];
    // Every request counts toward its verdict, but only answered ones with a non-negative time
    // feed the timing figures.
    if (verdict != Verdict::kAnswered || lastByteUs < 0) return;
    // The first timed answer sets both min and max, since they start at 0: times 5000 then 3000
    // give min 3000, max 5000, sum 8000, timed 2.
    s.minUs = s.timed == 0 ? lastByteUs : std::min(s.minUs, lastByteUs);
    s.maxUs = s.timed == 0 ? lastByteUs : std::max(s.maxUs, lastByteUs);
    s.sumUs += lastByteUs;
    ++s.timed;
}

void LineStatistics::Count(const ExchangeRecord& record) {
    // Records that are not counted leave the statistics unchanged.
    if (record.counted()) Count(record.address(), record.verdict, record.lastByteUs);
}

void LineStatistics::Reset() {
    std::lock_guard lock(mutex_);
    byAddress_.clear();
}

std::map<int, AddressStatistics> LineStatistics::All() const {
    std::lock_guard lock(mutex_);
    // The map is returned as a copy taken under the lock, so callers read it without holding the
    // mutex.
    return byAddress_;
}

std::optional<AddressStatistics> LineStatistics::Of(int address) const {
    std::lock_guard lock(mutex_);
    auto it = byAddress_.find(address);
    if (it == byAddress_.end()) return std::nullopt;
    return it->second;
}

std::string ResponseTimesText(const AddressStatistics& s) {
    if (s.timed == 0) return "-/-/-";
    // The mean is integer division of the sum by the count: sum 8000 over 2 gives 4000 µs.
    return Milliseconds(s.minUs) + "/" + Milliseconds(s.meanUs()) + "/" + Milliseconds(s.maxUs);
}

}  // namespace velmora
