// SPDX-License-Identifier: GPL-3.0-or-later
// The physical limit of one request/answer exchange on the line, which the benchmarks measure
// against: both frames on the wire at 1 start bit + 8 data bits + parity + stop bits per
// character, the converter's turnaround, and then the 3.5-character silence between frames or
// whatever longer quiet time the master keeps after the exchange.
#pragma once

#include <algorithm>

#include "comm/line_timing.h"

namespace velmora::bench {

inline double ExchangeLimitSeconds(int requestChars, int answerChars, int baudRate, int format,
                                   double turnaroundSeconds, double quietAfterSeconds = 0) {
    const double charSeconds = static_cast<double>(BitsPerCharacter(format)) / baudRate;
    return (requestChars + answerChars) * charSeconds + turnaroundSeconds +
           std::max(3.5 * charSeconds, quietAfterSeconds);
}

}  // namespace velmora::bench
