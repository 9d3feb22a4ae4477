// SPDX-License-Identifier: GPL-3.0-or-later
// What the command controls of the status page send: the command word of each control for the
// direction the converter reports, and the frequency set-point as the register value.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace velmora {

enum class Direction { Forward, Reverse };

enum class Action { Forward, Reverse, Run, Stop, JogPress, JogRelease, FaultReset };

// Jog is held: its press and its release replace a command still waiting; every other action
// waits its turn behind one (a second click before the first was sent is ignored).
inline bool IsJog(Action action) {
    return action == Action::JogPress || action == Action::JogRelease;
}

// The word written to register 0x4000. The direction is the converter's, as its status word last
// reported it, not the one the radio buttons show; Forward and Reverse name their own.
int CommandWord(Action action, Direction direction);

// The set-point as written to register 0x4001: the text times 100, computed on its decimal
// digits ("0.29" is 29, "35.5" is 3550). The text must be a plain decimal number (digits with at
// most one point, no sign, blanks or letters) the converter can take as it stands (hundredths of
// a hertz: "12.345" is refused, not cut to 12.34; "12.340" is 1234) within [lower, upper] Hz,
// the frequency limits b1.07 and b1.06. Anything else is refused with the reason, in the
// language in use, and nothing is to be sent.
Result<std::uint16_t> SetPointRegister(std::string_view text, double lower, double upper);

}  // namespace velmora
