// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/line_traffic.h"

#include <atomic>
#include <utility>

#include "comm/line_port.h"

namespace velmora {

namespace {
// Atomic, so the trace may be set from one thread while others record.
std::atomic<TraceFn> g_trace{nullptr};
std::atomic<bool> g_recording{true};
}  // namespace

ExchangeRing& TrafficRing() {
    return ThreadLine().traffic();
}

LineStatistics& TrafficStatistics() {
    return ThreadLine().statistics();
}

void SetTrace(TraceFn trace) {
    g_trace = trace;
}

bool Tracing() {
    return g_trace.load() != nullptr;
}

void SetRecording(bool on) {
    g_recording = on;
}

bool Recording() {
    return g_recording.load();
}

// The trace sees every exchange even while recording is off; the statistics count the record
// before it is moved into the ring.
void RecordExchange(ExchangeRecord record) {
    if (TraceFn trace = g_trace.load()) trace(record);
    if (!g_recording.load()) return;
    TrafficStatistics().Count(record);
    TrafficRing().Add(std::move(record));
}

}  // namespace velmora
