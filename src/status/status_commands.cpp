// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/status_commands.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "comm/modbus.h"
#include "data/param_value.h"
#include "pages/value_edit_rules.h"
#include "program/language.h"

namespace velmora {

namespace {

// Accepts only digits with at most one point, and needs at least one digit: ".5" and "5." pass,
// while "", ".", "1.2.3", "-1" and " 1" fail.
bool IsPlainDecimal(std::string_view text) {
    bool digit = false;
    bool point = false;
    for (char c : text) {
        if (IsDigit(c)) {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

std::string Filled(std::string_view key, const std::vector<std::string>& places) {
    return FillPlaces(LoadText(key), places);
}

}  // namespace

// Forward and Reverse ignore the direction. FaultReset falls out of the switch to the fault-reset
// word.
int CommandWord(Action action, Direction direction) {
    const bool reverse = direction == Direction::Reverse;
    switch (action) {
        case Action::Forward:
            return kControlForward;
        case Action::Reverse:
            return kControlReverse;
        case Action::Run:
            return reverse ? kControlRunReverse : kControlRunForward;
        case Action::Stop:
            return reverse ? kControlStopReverse : kControlStopForward;
        case Action::JogPress:
            return reverse ? kControlJogReverse : kControlJogForward;
        case Action::JogRelease:
            return reverse ? kControlJogReleaseReverse : kControlJogReleaseForward;
        case Action::FaultReset:
            break;
    }
    return kControlFaultReset;
}

Result<std::uint16_t> SetPointRegister(std::string_view text, double lower, double upper) {
    const std::string shown(text);
    // The format is checked first, then the decimals, then the range, so "abc" reports
    // not-a-number rather than out of range.
    if (!IsPlainDecimal(text)) return Error{Filled("ID_STATUS_SETPOINT_NAN", {shown})};
    if (FinerThanDecimals(text, 2)) return Error{Filled("ID_STATUS_SETPOINT_DECIMALS", {shown})};
    // The limits come from texts with two decimals; compared in hundredths they are exact.
    const long long raw = ScaleToRaw(text, 100);
    // Rounding absorbs binary error: 0.29 * 100 is 28.999…, and llround gives 29, matching
    // ScaleToRaw("0.29").
    const long long low = std::llround(lower * 100);
    const long long high = std::llround(upper * 100);
    // Keeps the 16-bit cast exact even if upper exceeds 655.35 Hz: "700" gives 70000, which is
    // refused.
    if (raw < low || raw > high || raw > 0xFFFF)
        return Error{
            Filled("ID_STATUS_SETPOINT_RANGE", {shown, RawToText(low, 100), RawToText(high, 100)})};
    return static_cast<std::uint16_t>(raw);
}

}  // namespace velmora
