// SPDX-License-Identifier: GPL-3.0-or-later
// The CRC-32 the converter checks its firmware with, and the CRC block it finds it in.
#pragma once

#include <cstdint>

#include "firmware/firmware_image.h"

namespace velmora {

struct FirmwareCrc {
    std::uint32_t crcRegister = 0;  // the register after the last byte
    std::uint32_t finalCrc = 0;     // its bitwise complement
};

// Table CRC-32 with the reflected polynomial 0xEDB88320 over region 1 and then region 2 up to
// the CRC block (290,688 bytes), starting from the register 0xF00FFFFF.
FirmwareCrc FirmwareCrc32(const FirmwareImage& image);

// Fills the CRC block: the register, then the final CRC, each least significant byte first,
// then 120 zero bytes.
void WriteCrcBlock(FirmwareImage& image, const FirmwareCrc& crc);

}  // namespace velmora
