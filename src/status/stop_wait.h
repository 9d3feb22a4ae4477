// SPDX-License-Identifier: GPL-3.0-or-later
// How long the operator's Stop may take before the converter must report the motor stopped:
// the deceleration time in force, from the station's table, and a margin for the line and the
// last revolutions.
#pragma once

#include <chrono>
#include <string_view>

#include "data/store.h"

namespace velmora {

// Added to the deceleration time: the poll cycles that read the status after the Stop, and a
// motor that takes a moment longer than its ramp.
inline constexpr std::chrono::seconds kStopMargin{5};
// Stands for a deceleration time the station's table does not hold (or holds no number for):
// longer than the factory ramp of 10 s, short enough that the operator is not kept waiting
// for an hour's maximum ramp.
inline constexpr std::chrono::seconds kUnknownDeceleration{60};

// The deceleration time in force for a motor that runs or jogs, plus kStopMargin:
// - jogging: the jog deceleration time S3.02;
// - running: deceleration time 1 (b1.09), unless a terminal X1..X5 (E0.01..E0.05) selects the
//   ramp time ("Ramp time selection bit 1" or "bit 2", options 16 and 17): then any of the
//   four may be in force, and the longest of b1.09, b1.11, b1.13 and b1.15 is taken.
// A time that cannot be read counts as kUnknownDeceleration.
std::chrono::milliseconds StopConfirmLimit(Database& user, std::string_view table, bool jogging);

}  // namespace velmora
