// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's flash as the firmware update sees it: 320 KB of the 24-bit address space,
// 0xC00000 to 0xC4FFFF, in five banks of 64 KB (address bits 16 to 23 are 0xC0 to 0xC4). Of
// it, region 1 (0xC08000 to 0xC0EFFF) and region 2 (0xC10000 to 0xC4FFFF) are programmed;
// the boot loader below 0xC08000 and the sector at 0xC0F000 are never touched. The last 128
// bytes of region 2 are the CRC block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

inline constexpr std::uint32_t kFlashStart = 0xC00000;
inline constexpr std::uint32_t kFlashEnd = 0xC50000;                 // one past the last byte
inline constexpr std::size_t kFlashBytes = kFlashEnd - kFlashStart;  // 327,680
inline constexpr int kFirstBank = 0xC0;
inline constexpr int kBankCount = 5;
inline constexpr std::uint32_t kBankSize = 0x10000;

inline constexpr std::uint32_t kRegion1Start = 0xC08000;
inline constexpr std::uint32_t kRegion1End = 0xC0F000;  // one past
inline constexpr std::uint32_t kRegion2Start = 0xC10000;
inline constexpr std::uint32_t kRegion2End = kFlashEnd;  // one past

inline constexpr std::uint32_t kSectorSize = 0x1000;  // what one erase frame clears
inline constexpr std::uint32_t kBlockSize = 128;      // what one program frame carries
inline constexpr std::uint32_t kCrcBlockAddress = kRegion2End - kBlockSize;  // 0xC4FF80

// Whether an update sends the byte at `address` as the image holds it: regions 1 and 2, but
// not the CRC block, which every programming run fills afresh.
inline constexpr bool SentFromImage(std::uint32_t address) {
    return (address >= kRegion1Start && address < kRegion1End) ||
           (address >= kRegion2Start && address < kCrcBlockAddress);
}

// Every byte of the five banks, all 0x00 when made. One image lives as long as the operation
// that fills it (a dialog's opening, a command-line run); loading a file overwrites only the
// bytes the file carries.
class FirmwareImage {
  public:
    FirmwareImage() : bytes_(kFlashBytes, 0x00) {}

    // Whether an address lies in the five banks.
    static bool Holds(std::uint32_t address) {
        return address >= kFlashStart && address < kFlashEnd;
    }

    // Byte access; the address must be one the image holds.
    std::uint8_t At(std::uint32_t address) const { return bytes_[address - kFlashStart]; }
    void Set(std::uint32_t address, std::uint8_t value) { bytes_[address - kFlashStart] = value; }

    // `count` bytes from `address`; the whole range must lie in the image.
    std::span<const std::uint8_t> Bytes(std::uint32_t address, std::size_t count) const {
        return std::span<const std::uint8_t>(bytes_).subspan(address - kFlashStart, count);
    }
    std::span<std::uint8_t> Bytes(std::uint32_t address, std::size_t count) {
        return std::span<std::uint8_t>(bytes_).subspan(address - kFlashStart, count);
    }

    // The whole image, 0xC00000 first.
    const std::vector<std::uint8_t>& data() const { return bytes_; }

    bool operator==(const FirmwareImage&) const = default;

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace velmora
