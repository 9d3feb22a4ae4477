// SPDX-License-Identifier: GPL-3.0-or-later
// stats: echoes to one address, then the line's counts for it.
#include <chrono>
#include <cstdio>

#include "comm/line_traffic.h"
#include "commands.h"

namespace velmora::cli {
namespace {

constexpr int kDefaultCount = 100;
constexpr int kMaxCount = 100000;

void PrintStatistics(const AddressStatistics& s) {
    struct Line {
        const char* name;
        long value;
    };
    const Line lines[] = {
        {"requests", s.requests},
        {"answered", s.count(Verdict::kAnswered)},
        {"no answer", s.count(Verdict::kNoAnswer)},
        {"crc error", s.count(Verdict::kCrcError)},
        {"wrong address", s.count(Verdict::kWrongAddress)},
        {"wrong function", s.count(Verdict::kWrongFunction)},
        {"wrong length", s.count(Verdict::kWrongLength)},
        {"exception", s.count(Verdict::kException)},
        {"line failure", s.count(Verdict::kLineFailure)},
    };
    for (const Line& l : lines)
        std::printf("%s %ld\n", l.name, l.value);
    std::printf("response ms %s\n", ResponseTimesText(s).c_str());
}

}  // namespace

int RunStats(const LineOptions& options, const Args& args) {
    int address = 0, count = kDefaultCount;
    if (args.size() != 1 && args.size() != 3)
        return UsageError("wrong number of arguments for stats");
    if (!ParseNumber(args[0], 1, 247, address))
        return UsageError("ADDR wants a slave address from 1 to 247");
    if (args.size() == 3 && (args[1] != "--count" || !ParseNumber(args[2], 1, kMaxCount, count)))
        return UsageError("--count wants a number from 1 to 100000");

    OpenLine line(options);
    if (!line.ok()) return kExitFailed;
    // Each echo carries other data, so that a late answer is never taken for a later one's and
    // each echo is its own check: the line adds no exchange of its own.
    auto data = static_cast<std::uint16_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() >> 10);
    for (int i = 0; i < count && SerialPort::IsOpen(); ++i, ++data)
        [[maybe_unused]] ModbusAnswer answer = Exchange(ModbusRequest::Echo(address, data));
    PrintStatistics(TrafficStatistics().Of(address).value_or(AddressStatistics{}));
    // The figures so far, and then why they end early: a count cut short is no measurement.
    if (std::string gone = LineGoneText(); !gone.empty()) return Failure(gone);
    return kExitOk;
}

}  // namespace velmora::cli
