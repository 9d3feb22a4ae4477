// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/stop_wait.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/text.h"
#include "data/parameter_table.h"

namespace velmora {

namespace {

// The E0.0x options that make terminals choose among the four ramp times.
constexpr int kRampTimeBit1 = 16;
constexpr int kRampTimeBit2 = 17;

// Returns empty when the value cannot be read or is blank, or when the number read from it is
// negative, infinite or NaN.
std::optional<double> Seconds(Database& user, std::string_view table, std::string_view code) {
    Result<std::string> value = GetCurrentValue(user, table, code);
    if (!value || Trim(*value).empty()) return std::nullopt;
    const double seconds = LeadingDouble(*value);
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    return seconds;
}

double SecondsOrUnknown(Database& user, std::string_view table, std::string_view code) {
    // Any time that cannot be read becomes kUnknownDeceleration, 60 s, so the wait runs long
    // rather than short.
    return Seconds(user, table, code).value_or(static_cast<double>(kUnknownDeceleration.count()));
}

bool TerminalsSelectRampTime(Database& user, std::string_view table) {
    for (const char* code : {"E0.01", "E0.02", "E0.03", "E0.04", "E0.05"}) {
        Result<std::string> value = GetCurrentValue(user, table, code);
        // A terminal whose value cannot be read is skipped; it does not count as selecting the
        // ramp time.
        if (!value) continue;
        const long long function = LeadingInt(*value);
        if (function == kRampTimeBit1 || function == kRampTimeBit2) return true;
    }
    return false;
}

}  // namespace

std::chrono::milliseconds StopConfirmLimit(Database& user, std::string_view table, bool jogging) {
    // Starts at 0 so that the max over the four ramp times yields the longest one.
    double seconds = 0;
    if (jogging) {
        seconds = SecondsOrUnknown(user, table, "S3.02");
    } else if (TerminalsSelectRampTime(user, table)) {
        for (const char* code : {"b1.09", "b1.11", "b1.13", "b1.15"})
            seconds = std::max(seconds, SecondsOrUnknown(user, table, code));
    } else {
        seconds = SecondsOrUnknown(user, table, "b1.09");
    }
    // Worked example: b1.09 at 12.5 s gives 12500 ms, and the 5 s margin added makes the limit
    // 17500 ms.
    return std::chrono::milliseconds(std::llround(seconds * 1000)) +
           std::chrono::milliseconds(kStopMargin);
}

}  // namespace velmora
