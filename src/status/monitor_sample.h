// SPDX-License-Identifier: GPL-3.0-or-later
// One complete reading of a converter's state for scripts and the trend chart: the status word and
// both monitoring blocks, with the time it was taken.
#pragma once

#include <chrono>
#include <optional>

#include "status/register_image.h"

namespace velmora {

struct MonitorSample {
    std::chrono::system_clock::time_point time;
    RegisterImage image;  // complete: status word and both blocks read
};

// Reads the status word and both monitoring blocks of the converter at `address` on the open
// line: a sample when all three came, nothing otherwise.
std::optional<MonitorSample> ReadMonitorSample(int address);

}  // namespace velmora
