// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/line_timing.h"

#include <algorithm>

namespace velmora {

int BitsPerCharacter(int format) {
    switch (format) {
        case 0:
            return 10;  // 8N1
        case 1:         // 8E1
        case 2:         // 8O1
        case 3:         // 8N2
        default:
            return 11;
    }
}

std::chrono::microseconds WireTime(int bytes, int baudRate, int format) {
    if (baudRate <= 0 || bytes <= 0) return std::chrono::microseconds(0);
    long long bits = static_cast<long long>(bytes) * BitsPerCharacter(format);
    // Rounded up: a wait that ends a little late is harmless, one that ends early is not.
    return std::chrono::microseconds((bits * 1000000 + baudRate - 1) / baudRate);
}

std::chrono::microseconds FrameSilence(int baudRate, int format) {
    if (baudRate <= 0) return std::chrono::microseconds(0);
    long long bits = 7LL * BitsPerCharacter(format);  // 3.5 characters, in half characters
    auto silence =
        std::chrono::microseconds((bits * 1000000 + 2LL * baudRate - 1) / (2LL * baudRate));
    if (baudRate > 19200) silence = std::max(silence, std::chrono::microseconds(1750));
    return silence;
}

}  // namespace velmora
