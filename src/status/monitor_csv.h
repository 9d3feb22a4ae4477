// SPDX-License-Identifier: GPL-3.0-or-later
// The monitoring values as CSV, for the monitor command of velmora-cli and the trend chart's
// "Save as CSV...": one writer, one header, the values as the status page shows them.
//
//   time,state,fault,Output frequency (Hz),Output velocity (rpm),...,X1,X2,X3,X4,X5
//   2026-12-13T10:15:02.120,RUNNING,,35.50,1022,...,1,0,1,0,0
//
// time is local ISO 8601 with milliseconds; state STOP, RUNNING or FAULT; fault the fault name
// while the fault bit is set, else empty; then the twenty values with their decimals and without
// unit (the header gives the English label, with the unit in brackets where there is one); then
// the inputs X1..X5, 1 active and 0 inactive. Texts are the built-in English ones, whatever the
// language in use, so that scripts can rely on them.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"
#include "status/monitor_sample.h"

namespace velmora {

// The header line, without the line end.
std::string MonitorCsvHeader();
// One sample as a line, without the line end.
std::string MonitorCsvRow(const MonitorSample& sample);
// "2026-12-13T10:15:02.120", local time.
std::string LocalIsoTime(std::chrono::system_clock::time_point time);

// Header and samples, one line each, each ended by "\n".
std::string MonitorCsv(const std::vector<MonitorSample>& samples);
// The same written to a file (replaced when it exists), after the UTF-8 byte-order mark, for
// spreadsheet programs; the command line's output has none.
Status SaveMonitorCsv(const std::string& path, const std::vector<MonitorSample>& samples);

}  // namespace velmora
