// SPDX-License-Identifier: GPL-3.0-or-later
// One boot-loader frame and its answer on the program's one line. Boot frames carry no Modbus
// address and no CRC-16: they go through the line's raw exchange, which drains what an earlier
// frame left and sends nothing but the boot frame (no Modbus frame ever reaches a boot loader).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "base/result.h"
#include "firmware/boot_frames.h"

namespace velmora {

// How long an answer is waited for after a frame has left the wire. The boot loader's own:
// the Modbus response delay is 0 until a connection has set it.
inline constexpr std::chrono::milliseconds kBootAnswerWait{100};

// Under the line lock: drops whatever was received before (a late answer to an earlier frame
// must not be taken for this one's), waits for the frame silence after the last traffic,
// sends the frame, and collects the answer until `expected` bytes have come, or until `wait`
// has passed after the frame left the wire and the line has then been silent for a frame
// silence. The value is what came, at most `expected` bytes: bytes beyond them are dropped
// with the rest of the input before the next frame, so an over-long answer counts as one of
// the expected length (its content is not looked at either). An error when no line is open
// or the line failed.
Result<std::vector<std::uint8_t>> ExchangeBootFrame(const BootFrame& frame, int expected,
                                                    std::chrono::milliseconds wait);

// Under the line lock: reads and drops whatever comes until the line has been silent for
// `silence`, or until `limit` has passed (a line that never falls silent is left to the frame
// that follows). The value is the number of bytes dropped; an error when no line is open or
// the line failed.
Result<int> DrainLine(std::chrono::milliseconds silence, std::chrono::milliseconds limit);

// Brings the open line to the boot loader's speed, keeping its character format. An error
// when no line is open or the driver refuses the speed.
Status UseBootSpeed();

}  // namespace velmora
