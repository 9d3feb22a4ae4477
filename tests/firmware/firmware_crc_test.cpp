// SPDX-License-Identifier: GPL-3.0-or-later
// The CRC-32 over the firmware image and the CRC block it goes into. Expected values of the
// patterned image come from an independent CRC-32 (zlib's, started from the complement of
// 0xF00FFFFF).
#include <gtest/gtest.h>

#include <vector>

#include "firmware/firmware_crc.h"

namespace velmora {
namespace {

// Every byte different from its neighbours and from its bank's.
FirmwareImage Patterned() {
    FirmwareImage image;
    for (std::uint32_t a = kFlashStart; a < kFlashEnd; ++a)
        image.Set(a, static_cast<std::uint8_t>((a ^ (a >> 8) ^ (a >> 16)) & 0xFF));
    return image;
}

TEST(FirmwareCrc, AnEmptyImageGivesTheKnownValuesAndBlock) {
    FirmwareImage image;
    const FirmwareCrc crc = FirmwareCrc32(image);
    EXPECT_EQ(crc.crcRegister, 0xB7F4E0A3u);
    EXPECT_EQ(crc.finalCrc, 0x480B1F5Cu);

    WriteCrcBlock(image, crc);
    std::vector<std::uint8_t> block(128, 0x00);
    const std::uint8_t head[] = {0xA3, 0xE0, 0xF4, 0xB7, 0x5C, 0x1F, 0x0B, 0x48};
    std::copy(std::begin(head), std::end(head), block.begin());
    std::span<const std::uint8_t> written = image.Bytes(kCrcBlockAddress, kBlockSize);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), block);
    // Nothing outside the block changed.
    FirmwareImage outside = image;
    for (std::uint32_t a = kCrcBlockAddress; a < kFlashEnd; ++a)
        outside.Set(a, 0);
    EXPECT_TRUE(outside == FirmwareImage());
}

TEST(FirmwareCrc, CoversRegionsOneAndTwoUpToTheBlockInThatOrder) {
    FirmwareImage image = Patterned();
    const FirmwareCrc crc = FirmwareCrc32(image);
    EXPECT_EQ(crc.crcRegister, 0x18B150B1u);
    EXPECT_EQ(crc.finalCrc, 0xE74EAF4Eu);

    // Bytes outside the two regions, and the CRC block itself, are not covered.
    for (std::uint32_t a : {kFlashStart, kRegion1Start - 1, kRegion1End, kRegion2Start - 1,
                            kCrcBlockAddress, kFlashEnd - 1}) {
        FirmwareImage changed = image;
        changed.Set(a, static_cast<std::uint8_t>(~image.At(a)));
        const FirmwareCrc c = FirmwareCrc32(changed);
        EXPECT_EQ(c.crcRegister, crc.crcRegister) << std::hex << a;
    }
    // The first and last covered bytes of each region are.
    for (std::uint32_t a : {kRegion1Start, kRegion1End - 1, kRegion2Start, kCrcBlockAddress - 1}) {
        FirmwareImage changed = image;
        changed.Set(a, static_cast<std::uint8_t>(~image.At(a)));
        EXPECT_NE(FirmwareCrc32(changed).crcRegister, crc.crcRegister) << std::hex << a;
    }

    // Whatever a file put into the block is replaced.
    WriteCrcBlock(image, crc);
    const std::uint8_t head[] = {0xB1, 0x50, 0xB1, 0x18, 0x4E, 0xAF, 0x4E, 0xE7};
    for (std::uint32_t i = 0; i < kBlockSize; ++i)
        EXPECT_EQ(image.At(kCrcBlockAddress + i), i < 8 ? head[i] : 0) << i;
}

}  // namespace
}  // namespace velmora
