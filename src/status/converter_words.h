// SPDX-License-Identifier: GPL-3.0-or-later
// What the converter's status word (register 0x5000) and command word (register 0x4000) carry,
// and the control source under which it takes both its frequency and its run commands over the
// line. The converter simulator and the status page read the same bits.
#pragma once

#include <cstdint>

namespace velmora {

// Status word: low byte the bits below, high byte the fault code.
inline constexpr int kStatusReverse = 0x01;  // clear: forward
inline constexpr int kStatusRunning = 0x02;
inline constexpr int kStatusJogging = 0x04;
inline constexpr int kStatusAccelerating = 0x08;
inline constexpr int kStatusDecelerating = 0x10;
inline constexpr int kStatusVoltageStall = 0x20;  // over-voltage stall protection active
inline constexpr int kStatusCurrentStall = 0x40;  // over-current stall protection active
inline constexpr int kStatusFault = 0x80;

inline int FaultCodeOf(std::uint16_t status) {
    return status >> 8;
}

// Command word: a word without kCommandValid is not a command. Fault Reset acts alone; a stop
// ends Run and Jog; a word without the jog bit ends a jog (the release of the Jog button).
inline constexpr int kCommandRun = 0x01;
inline constexpr int kCommandJog = 0x02;
inline constexpr int kCommandReverse = 0x04;
inline constexpr int kCommandStop = 0x08;
inline constexpr int kCommandFaultReset = 0x20;
inline constexpr int kCommandValid = 0x80;

// b1.00 (main frequency source) and b1.02 (run command source) when both come over the line.
inline constexpr int kLineFrequencySource = 5;
inline constexpr int kLineCommandSource = 2;

}  // namespace velmora
