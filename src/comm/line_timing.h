// SPDX-License-Identifier: GPL-3.0-or-later
// How long characters and frames take on an RS-485 line at a given baud rate and format.
#pragma once

#include <chrono>

namespace velmora {

// Bits on the wire per character: 1 start + 8 data + the parity bit if any + the stop bits.
// A format outside 0..3 keeps whatever the driver has; it is counted as the longest (11 bits)
// so that waits are never too short.
int BitsPerCharacter(int format);

// Time that `bytes` characters take on the wire.
std::chrono::microseconds WireTime(int bytes, int baudRate, int format);

// The silence that ends an RTU frame and must pass before the next one: 3.5 character times,
// and never less than 1.75 ms above 19200 bit/s, where slaves use that fixed value.
std::chrono::microseconds FrameSilence(int baudRate, int format);

}  // namespace velmora
