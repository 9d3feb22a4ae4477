// SPDX-License-Identifier: GPL-3.0-or-later
// The boot loader's frames byte for byte, and which sectors and blocks a run sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "firmware/boot_frames.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BootFrames, FixedFramesCarryTheirChecksums) {
    struct Case {
        const char* what;
        BootFrame frame;
        Bytes expected;
    };
    const Case cases[] = {
        {"connect",
         ConnectFrame(),
         {0x02, 0x6F, 0x03, 0x03, 0x08, 0x00, 0x7F, 0x80, 0x00, 0x80, 0x02}},
        {"reboot",
         RebootFrame(),
         {0x02, 0x15, 0x07, 0x07, 0x08, 0x02, 0x7F, 0x80, 0x00, 0x80, 0x91, 0x00, 0x00, 0xC1,
          0x00}},
        {"first erase",
         EraseFrame(0, 0xC08000),
         {0x02, 0x7B, 0x0B, 0x0B, 0x08, 0x02, 0x7F, 0x80, 0x00, 0x80, 0x94, 0x00, 0x80, 0xC0, 0x00,
          0x00, 0x10, 0x00, 0x00}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.frame, c.expected) << c.what;
}

TEST(BootFrames, AProgramFrameCarriesItsBlock) {
    Bytes data(kBlockSize);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(0xFF - i);
    const BootFrame f = ProgramFrame(0x47, 0xC4FF80, data);
    ASSERT_EQ(f.size(), 144u);
    // The checksum by hand: the other header bytes sum to 1471, the data bytes (255 down to
    // 128) to 24512; (1471 + 24512) mod 256 = 0x7F, and 0x100 - 0x7F = 0x81.
    const Bytes head = {0x02, 0x81, 0x88, 0x88, 0x08, 0x02, 0x7F, 0x80,
                        0x47, 0x80, 0x96, 0x80, 0xFF, 0xC4, 0x00, 0x04};
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 16), head);
    EXPECT_EQ(Bytes(f.begin() + 16, f.end()), data);
    EXPECT_TRUE(BootChecksumOk(f));
}

TEST(BootFrames, RunsSkipTheSectorAt0xC0F000AndEndWithTheCrcBlock) {
    const std::vector<std::uint32_t> sectors = EraseSectors();
    const std::vector<std::uint32_t> blocks = ProgramBlocks();
    ASSERT_EQ(sectors.size(), 71u);
    ASSERT_EQ(blocks.size(), 2272u);
    EXPECT_EQ(sectors.front(), 0xC08000u);
    EXPECT_EQ(sectors[6], 0xC0E000u);
    EXPECT_EQ(sectors[7], 0xC10000u);
    EXPECT_EQ(sectors.back(), 0xC4F000u);
    EXPECT_EQ(blocks.front(), 0xC08000u);
    EXPECT_EQ(blocks[223], 0xC0EF80u);
    EXPECT_EQ(blocks[224], 0xC10000u);
    EXPECT_EQ(blocks.back(), kCrcBlockAddress);
    EXPECT_TRUE(std::is_sorted(sectors.begin(), sectors.end()));
    EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end()));
    auto untouched = [](std::uint32_t a) { return a >= 0xC0F000 && a < 0xC10000; };
    EXPECT_TRUE(std::none_of(sectors.begin(), sectors.end(), untouched));
    EXPECT_TRUE(std::none_of(blocks.begin(), blocks.end(), untouched));
    // Every erased sector is programmed whole, and nothing is programmed that was not erased.
    std::vector<std::uint32_t> fromSectors;
    for (std::uint32_t s : sectors)
        for (std::uint32_t b = s; b < s + kSectorSize; b += kBlockSize)
            fromSectors.push_back(b);
    EXPECT_EQ(fromSectors, blocks);
}

}  // namespace
}  // namespace velmora
