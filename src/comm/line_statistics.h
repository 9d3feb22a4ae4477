// SPDX-License-Identifier: GPL-3.0-or-later
// Counts per station address since the line was opened: how each request ended and how long
// answers took. One set serves the traffic view and the command-line tool's stats. Exchanges
// the line layer makes by itself (getting back in step) and boot-loader frames are not
// counted. Safe to use from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "comm/exchange_record.h"

namespace velmora {

struct AddressStatistics {
    long requests = 0;  // the sum of the verdict counts
    std::array<long, kVerdictCount> verdicts{};
    // From the end of the request to the last answer byte, over answered exchanges.
    long timed = 0;
    std::int64_t minUs = 0;
    std::int64_t maxUs = 0;
    std::int64_t sumUs = 0;

    long count(Verdict verdict) const { return verdicts[static_cast<int>(verdict)]; }
    std::int64_t meanUs() const { return timed > 0 ? sumUs / timed : 0; }
};

// "min/mean/max" in milliseconds with one decimal, "-/-/-" when nothing was answered.
std::string ResponseTimesText(const AddressStatistics& s);

class LineStatistics {
  public:
    // Counts a request to `address` that ended with `verdict`; lastByteUs is its response time
    // when answered.
    void Count(int address, Verdict verdict, std::int64_t lastByteUs);
    // Counts a recorded exchange, unless it is one that is not counted.
    void Count(const ExchangeRecord& record);
    void Reset();

    std::map<int, AddressStatistics> All() const;
    std::optional<AddressStatistics> Of(int address) const;

  private:
    mutable std::mutex mutex_;
    std::map<int, AddressStatistics> byAddress_;
};

}  // namespace velmora
