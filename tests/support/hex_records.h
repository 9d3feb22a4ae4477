// SPDX-License-Identifier: GPL-3.0-or-later
// Intel HEX text made by the tests themselves: single records with their checksums, and whole
// files of an image's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "firmware/firmware_image.h"

namespace velmora::test {

inline constexpr int kHexData = 0x00;
inline constexpr int kHexEndOfFile = 0x01;
inline constexpr int kHexExtendedLinear = 0x04;

// One record with its checksum, upper-case digits: ":LLAAAATT<data>CC".
std::string HexRecord(int type, std::uint32_t address, const std::vector<std::uint8_t>& data);

// The extended linear address record for a bank (0xC0 .. 0xC4).
std::string BankRecord(int bank);

// A HEX file of the image's bytes in the ranges [first, end): an extended linear address
// record for every bank entered, 16-byte data records, CR LF line ends, and an end-of-file
// record.
std::string HexTextOf(const FirmwareImage& image,
                      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges);

}  // namespace velmora::test
