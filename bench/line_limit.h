// SPDX-License-Identifier: GPL-3.0-or-later
// The physical limit of the exchanges a run made, which the benchmarks measure against: for
// each exchange both frames on the wire at 1 start bit + 8 data bits + parity + stop bits a
// character, the converter's turnaround, and then the silence the master keeps before the next
// frame (FrameSilence, as the line keeps it) or whatever longer pause the protocol asks for
// after that exchange. The exchanges are taken from the line's own traffic record, so a check
// the line added or a block read that was split counts as it went over the wire.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "comm/exchange_record.h"
#include "comm/line_timing.h"
#include "comm/line_traffic.h"
#include "ratio_line.h"

namespace velmora::bench {

struct LineExchange {
    int requestBytes = 0;
    int answerBytes = 0;
    std::chrono::microseconds pauseAfter{0};  // the protocol's quiet time after it, if any
};

struct LineSettings {
    int baudRate = 9600;
    int format = 0;  // as BitsPerCharacter takes it
    std::chrono::microseconds turnaround{0};
};

inline double ExchangeLimitSeconds(const LineExchange& e, const LineSettings& line) {
    const double charSeconds =
        static_cast<double>(BitsPerCharacter(line.format)) / static_cast<double>(line.baudRate);
    const std::chrono::microseconds quiet =
        std::max(FrameSilence(line.baudRate, line.format), e.pauseAfter);
    return (e.requestBytes + e.answerBytes) * charSeconds +
           std::chrono::duration<double>(line.turnaround + quiet).count();
}

inline double LimitSeconds(const std::vector<LineExchange>& exchanges, const LineSettings& line) {
    double limit = 0;
    for (const LineExchange& e : exchanges)
        limit += ExchangeLimitSeconds(e, line);
    return limit;
}

using PauseRule = std::function<std::chrono::microseconds(const ExchangeRecord&)>;

// What went over the wire, in order, from records of the traffic: a request kept back unsent
// took no time on the line; an answer counts with the bytes that came.
inline std::vector<LineExchange> WireExchanges(const std::vector<ExchangeRecord>& records,
                                               const PauseRule& pauseAfter = {}) {
    std::vector<LineExchange> exchanges;
    for (const ExchangeRecord& r : records) {
        if (r.notSent) continue;
        LineExchange e{static_cast<int>(r.request.size()), static_cast<int>(r.answer.size())};
        if (pauseAfter) e.pauseAfter = pauseAfter(r);
        exchanges.push_back(e);
    }
    return exchanges;
}

// Empties the traffic record, so that what a run makes next can be taken from it.
inline void StartCounting() {
    TrafficRing().Clear();
}

// The exchanges recorded since StartCounting; nothing (with the reason on standard error) when
// recording is off or the record ran over, so that no limit is built from part of a run.
inline std::optional<std::vector<LineExchange>> CountedExchanges(const PauseRule& pauseAfter = {}) {
    if (!Recording()) {
        std::fprintf(stderr, "the line records nothing: no exchanges to count\n");
        return std::nullopt;
    }
    if (TrafficRing().size() >= TrafficRing().capacity()) {
        std::fprintf(stderr, "the run made more exchanges than the traffic record keeps\n");
        return std::nullopt;
    }
    return WireExchanges(TrafficRing().Since(0), pauseAfter);
}

}  // namespace velmora::bench
