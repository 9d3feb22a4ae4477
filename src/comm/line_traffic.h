// SPDX-License-Identifier: GPL-3.0-or-later
// The line's own record of its traffic: every exchange goes to the trace (when one is set),
// the ring of the last exchanges and the statistics per address. The exchange layer records;
// the traffic view and the command-line tool read.
#pragma once

#include "comm/exchange_record.h"
#include "comm/exchange_ring.h"
#include "comm/line_statistics.h"

namespace velmora {

// The record of the thread's line (comm/line_port.h): the program's line unless the thread
// bound another.
ExchangeRing& TrafficRing();
LineStatistics& TrafficStatistics();

// Called with each exchange as it is recorded, on the thread that made it, while the line is
// still held: keep it short. nullptr: no trace.
using TraceFn = void (*)(const ExchangeRecord& record);
void SetTrace(TraceFn trace);
bool Tracing();

// Traces, counts and keeps one exchange in the thread's line's record.
void RecordExchange(ExchangeRecord record);

// Recording is on from the start; a benchmark turns it off to measure what it costs.
void SetRecording(bool on);
bool Recording();

}  // namespace velmora
