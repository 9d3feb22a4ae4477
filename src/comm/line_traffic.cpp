#include "comm/line_traffic.h"

#include <atomic>
#include <utility>

namespace velmora {

namespace {
std::atomic<TraceFn> g_trace{nullptr};
}  // namespace

ExchangeRing& TrafficRing() {
    static ExchangeRing ring;
    return ring;
}

LineStatistics& TrafficStatistics() {
    static LineStatistics statistics;
    return statistics;
}

void SetTrace(TraceFn trace) {
    g_trace = trace;
}

void RecordExchange(ExchangeRecord record) {
    if (TraceFn trace = g_trace.load()) trace(record);
    TrafficStatistics().Count(record);
    TrafficRing().Add(std::move(record));
}

}  // namespace velmora
