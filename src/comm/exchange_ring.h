// SPDX-License-Identifier: GPL-3.0-or-later
// The last exchanges of the line, for the traffic view and "Save as...". Bounded: the oldest
// record goes when a new one comes and the ring is full. Safe to use from any thread; adding
// costs a short lock and no copy of the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "comm/exchange_record.h"

namespace velmora {

inline constexpr std::size_t kExchangeRingCapacity = 10000;

class ExchangeRing {
  public:
    explicit ExchangeRing(std::size_t capacity = kExchangeRingCapacity);

    // Gives the record the next sequence number and keeps it; returns that number.
    std::uint64_t Add(ExchangeRecord record);

    // The records whose sequence number is above `after`, oldest first.
    std::vector<ExchangeRecord> Since(std::uint64_t after) const;

    // Forgets every record; sequence numbers go on from where they were.
    void Clear();

    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }

  private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::vector<ExchangeRecord> slots_;  // grows up to capacity_, then is written round
    std::size_t oldest_ = 0;             // slot of the oldest record once full
    std::uint64_t lastSequence_ = 0;
};

}  // namespace velmora
