// SPDX-License-Identifier: GPL-3.0-or-later
// monitor ADDR [--interval MS] [--count N]: the status word and both monitoring blocks of one
// converter, polled and printed as CSV, one line a poll.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "commands.h"
#include "status/monitor_csv.h"
#include "status/monitor_sample.h"
#include "status/status_poll.h"

namespace velmora::cli {
namespace {

struct MonitorOptions {
    int address = 0;
    int intervalMs = 1000;
    int count = 0;  // 0: until Ctrl+C
};

// Fills o; the reason of a usage error, empty when fine.
std::string Parse(const Args& args, MonitorOptions& o) {
    if (args.empty()) return "monitor wants ADDR";
    if (!ParseNumber(args[0], 1, 247, o.address)) return "ADDR wants a slave address from 1 to 247";
    for (std::size_t i = 1; i < args.size(); i += 2) {
        const std::string_view option = args[i];
        if (i + 1 >= args.size()) return "missing value after " + std::string(option);
        const std::string_view value = args[i + 1];
        if (option == "--interval") {
            if (!ParseNumber(value, 0, 3600000, o.intervalMs))
                return "--interval wants milliseconds from 0 to 3600000";
        } else if (option == "--count") {
            if (!ParseNumber(value, 1, 1000000000, o.count))
                return "--count wants a number of lines from 1 to 1000000000";
        } else {
            return "unknown monitor option " + std::string(option);
        }
    }
    return {};
}

// Waits until `until`; true when Ctrl+C (or SIGTERM) came meanwhile or before.
bool WaitForStop(const sigset_t& stopSignals, std::chrono::steady_clock::time_point until) {
    for (;;) {
        const long long ns =
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       until - std::chrono::steady_clock::now())
                                       .count());
        timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        const int got = sigtimedwait(&stopSignals, nullptr, &timeout);
        if (got > 0) return true;
        if (ns == 0 || (got < 0 && errno == EAGAIN)) return false;
    }
}

int Monitor(const MonitorOptions& o, const sigset_t& stopSignals) {
    std::fputs((MonitorCsvHeader() + "\n").c_str(), stdout);
    std::fflush(stdout);
    const auto interval = std::chrono::milliseconds(o.intervalMs);
    auto next = std::chrono::steady_clock::now();
    int printed = 0;
    int missed = 0;
    for (;;) {
        next += interval;
        if (std::optional<MonitorSample> sample = ReadMonitorSample(o.address)) {
            missed = 0;
            std::fputs((MonitorCsvRow(*sample) + "\n").c_str(), stdout);
            std::fflush(stdout);
            if (o.count > 0 && ++printed >= o.count) return kExitOk;
        } else if (std::string gone = LineGoneText(); !gone.empty()) {
            // No poll can come through a line whose device has gone.
            return Failure("monitor: " + gone);
        } else if (++missed > kPollFailureLimit) {
            return Failure("monitor: the converter at address " + std::to_string(o.address) +
                           " did not answer " + std::to_string(missed) + " polls in a row.");
        }
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;  // a slow poll does not make the next ones come in a burst
        if (WaitForStop(stopSignals, next)) return kExitOk;
    }
}

}  // namespace

int RunMonitor(const LineOptions& options, const Args& args) {
    MonitorOptions o;
    if (std::string problem = Parse(args, o); !problem.empty()) return UsageError(problem);
    // Ctrl+C is taken between polls, never in the middle of an exchange.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    OpenLine line(options);
    if (!line.ok()) return kExitFailed;
    return Monitor(o, stopSignals);
}

}  // namespace velmora::cli
