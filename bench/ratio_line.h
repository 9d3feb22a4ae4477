// SPDX-License-Identifier: GPL-3.0-or-later
// One output form for every benchmark, so that a script can compare runs: a ratio on a line of
// its own as "<measure> ratio <R> (measured <M> s, limit <L> s)", a speed-up as
// "<measure> speed-up <S>".
#pragma once

#include <cstdio>

namespace velmora::bench {

inline void PrintRatio(const char* measure, double measuredSeconds, double limitSeconds) {
    std::printf("%s ratio %.3f (measured %.6f s, limit %.6f s)\n", measure,
                measuredSeconds / limitSeconds, measuredSeconds, limitSeconds);
}

inline void PrintSpeedUp(const char* measure, double speedUp) {
    std::printf("%s speed-up %.3f\n", measure, speedUp);
}

}  // namespace velmora::bench
