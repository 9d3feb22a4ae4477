// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmware/firmware_crc.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320;
// Not the usual all-ones start: the converter's boot loader starts from this value.
constexpr std::uint32_t kInitialRegister = 0xF00FFFFF;

// Reflected CRC-32 table, one entry per byte value, shifted through eight bits at compile time.
constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

std::uint32_t Update(std::uint32_t reg, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        reg = (reg >> 8) ^ kTable[(reg ^ b) & 0xFF];
    return reg;
}

// `at` must hold four bytes; the least significant byte goes first.
void PutLittleEndian(std::span<std::uint8_t> at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

FirmwareCrc FirmwareCrc32(const FirmwareImage& image) {
    std::uint32_t reg = kInitialRegister;
    // Region 1 is 0x7000 bytes (28,672); region 2 up to the CRC block is 0x3FF80 (262,016):
    // 290,688 in all. The sector at 0xC0F000 lies between them and is skipped.
    reg = Update(reg, image.Bytes(kRegion1Start, kRegion1End - kRegion1Start));
    reg = Update(reg, image.Bytes(kRegion2Start, kCrcBlockAddress - kRegion2Start));
    // The register is returned without a final XOR; the complement is stored beside it.
    return {reg, ~reg};
}

void WriteCrcBlock(FirmwareImage& image, const FirmwareCrc& crc) {
    std::span<std::uint8_t> block = image.Bytes(kCrcBlockAddress, kBlockSize);
    // Zeroed first so bytes 8 to 127 of the block are 0.
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    PutLittleEndian(block.subspan(0, 4), crc.crcRegister);
    PutLittleEndian(block.subspan(4, 4), crc.finalCrc);
}

}  // namespace velmora
