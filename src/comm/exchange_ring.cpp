// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/exchange_ring.h"

#include <utility>

namespace velmora {

// A capacity of 0 becomes 1, so the modulo in Add never divides by zero and the ring always keeps
// at least the newest record.
ExchangeRing::ExchangeRing(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

std::uint64_t ExchangeRing::Add(ExchangeRecord record) {
    std::lock_guard lock(mutex_);
    record.sequence = ++lastSequence_;
    if (slots_.size() < capacity_) {
        slots_.push_back(std::move(record));
    } else {
        slots_[oldest_] = std::move(record);
        // Once full, the newest record overwrites the oldest slot and the start moves one on: with
        // capacity 3, the fourth Add writes slot 0 and oldest_ becomes 1.
        oldest_ = (oldest_ + 1) % capacity_;
    }
    return lastSequence_;
}

std::vector<ExchangeRecord> ExchangeRing::Since(std::uint64_t after) const {
    std::lock_guard lock(mutex_);
    std::vector<ExchangeRecord> out;
    const std::size_t n = slots_.size();
    // Sequence numbers rise by one from the oldest slot on.
    const std::uint64_t oldest = lastSequence_ - n + 1;
    // With lastSequence_ 10 and three records, oldest is 8, and after = 8 skips one record and
    // returns 9 and 10. After Clear, n is 0, so skip is never below n and the result is empty.
    const std::size_t skip = after < oldest ? 0 : static_cast<std::size_t>(after - oldest + 1);
    if (skip >= n) return out;
    out.reserve(n - skip);
    for (std::size_t i = skip; i < n; ++i)
        out.push_back(slots_[(oldest_ + i) % n]);
    return out;
}

void ExchangeRing::Clear() {
    std::lock_guard lock(mutex_);
    slots_.clear();
    // lastSequence_ is left as it is, so a caller holding an old `after` never sees numbers
    // reused.
    oldest_ = 0;
}

std::size_t ExchangeRing::size() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

}  // namespace velmora
