// SPDX-License-Identifier: GPL-3.0-or-later
// The frames of the converter's boot loader. It speaks on the Modbus line but not Modbus: a
// frame is 0x02, a checksum byte that makes all bytes sum to 0 modulo 256, the length of the
// rest twice (bytes from 8 to the end), 08 00|02 7F 80, a sequence number, 0x80, the command
// and its parameters, all multi-byte values least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "firmware/firmware_image.h"

namespace velmora {

// The boot loader listens at this speed only, whatever the line's Modbus settings.
inline constexpr int kBootBaudRate = 38400;

inline constexpr std::uint8_t kBootFrameStart = 0x02;
inline constexpr std::uint8_t kBootConnect = 0x02;
inline constexpr std::uint8_t kBootErase = 0x94;
inline constexpr std::uint8_t kBootProgram = 0x96;
inline constexpr std::uint8_t kBootReboot = 0x91;
// Bytes before the length-counted part of a frame.
inline constexpr std::size_t kBootHeaderLength = 8;

// Answers are judged by their length alone.
inline constexpr int kConnectAnswerLength = 30;
inline constexpr int kBootAnswerLength = 12;  // erase, program, reboot

// Where the new firmware starts after a reboot.
inline constexpr std::uint32_t kRebootAddress = 0xC10000;

using BootFrame = std::vector<std::uint8_t>;

BootFrame ConnectFrame();
BootFrame EraseFrame(std::uint8_t sequence, std::uint32_t sector);
// `data` is the 128 bytes of the block.
BootFrame ProgramFrame(std::uint8_t sequence, std::uint32_t block,
                       std::span<const std::uint8_t> data);
BootFrame RebootFrame();

// Sets byte 1 so that the bytes of the frame sum to 0 modulo 256.
void SealBootFrame(std::span<std::uint8_t> frame);
// Whether the bytes of a frame sum to 0 modulo 256.
bool BootChecksumOk(std::span<const std::uint8_t> frame);

// The 71 sectors of an erase run in their order: region 1 (0xC08000 to 0xC0E000) and region 2
// (0xC10000 to 0xC4F000). The sector at 0xC0F000 is never erased.
std::vector<std::uint32_t> EraseSectors();
// The 2272 blocks of a programming run in their order: the 224 of region 1, then the 2048 of
// region 2, so that the CRC block at 0xC4FF80 goes last.
std::vector<std::uint32_t> ProgramBlocks();

}  // namespace velmora
