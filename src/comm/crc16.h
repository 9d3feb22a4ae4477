// SPDX-License-Identifier: GPL-3.0-or-later
// The Modbus RTU CRC-16 (polynomial 0xA001 reflected, initial value 0xFFFF), the only CRC-16
// of the program: requests, answers, the simulator and the test peers all use this one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count);

// Appends nothing: stores the CRC of the first n bytes at frame[n] (low) and frame[n+1] (high).
void PutCrc16(std::uint8_t* frame, std::size_t n);

// True when the last two bytes of a frame of `count` bytes are the CRC of the bytes before.
bool Crc16Matches(const std::uint8_t* frame, std::size_t count);

}  // namespace velmora
