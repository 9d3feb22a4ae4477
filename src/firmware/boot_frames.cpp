// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmware/boot_frames.h"

#include <numeric>

namespace velmora {
namespace {

// The erase frame's length parameter, one sector of 0x1000 bytes, sent as four bytes after the
// sector address.
constexpr std::uint32_t kSectorSizeField = kSectorSize;
constexpr std::uint8_t kBlockLengthCode = 0x04;  // follows the block address: 128 data bytes

// The fixed part of a frame with `parameters` parameter bytes after the command.
BootFrame Frame(std::uint8_t kind, std::uint8_t sequence, std::uint8_t command,
                std::size_t parameters) {
    // Both length bytes count the three fixed bytes plus the parameters. An erase frame (8
    // parameters) gets 11 and is 8 + 11 = 19 bytes long; a program frame gets 3 + 133 = 136. The
    // cast keeps only the low byte, so `parameters` must stay below 253.
    const auto rest = static_cast<std::uint8_t>(3 + parameters);  // sequence, 0x80, command
    // Byte 1 is left 0 here and set by SealBootFrame once the parameters are in.
    return {kBootFrameStart, 0, rest, rest, 0x08, kind, 0x7F, 0x80, sequence, 0x80, command};
}

// Only the low `bytes` bytes of `value` are sent. Block 0xC08000 with 3 bytes gives 00 80 C0.
void PutLittleEndian(BootFrame& frame, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        frame.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Half-open range. Sectors give 7 in region 1 (0x7000 / 0x1000) and 64 in region 2, 71 in all.
// Blocks give 224 and 2048, 2272 in all.
void AddRange(std::vector<std::uint32_t>& out, std::uint32_t from, std::uint32_t to,
              std::uint32_t step) {
    for (std::uint32_t a = from; a < to; a += step)
        out.push_back(a);
}

}  // namespace

void SealBootFrame(std::span<std::uint8_t> frame) {
    // Cleared first so a checksum already present does not enter the sum; sealing twice gives the
    // same byte.
    frame[1] = 0;
    const unsigned sum = std::accumulate(frame.begin(), frame.end(), 0u);
    // If the other bytes sum to 0x3A modulo 256, byte 1 becomes 0xC6. If they already sum to 0,
    // 0x100 casts to 0.
    frame[1] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

// A frame from SealBootFrame always passes.
bool BootChecksumOk(std::span<const std::uint8_t> frame) {
    return (std::accumulate(frame.begin(), frame.end(), 0u) & 0xFF) == 0;
}

BootFrame ConnectFrame() {
    BootFrame f = Frame(0x00, 0, kBootConnect, 0);
    SealBootFrame(f);
    return f;
}

BootFrame EraseFrame(std::uint8_t sequence, std::uint32_t sector) {
    BootFrame f = Frame(0x02, sequence, kBootErase, 8);
    PutLittleEndian(f, sector, 4);
    PutLittleEndian(f, kSectorSizeField, 4);
    SealBootFrame(f);
    return f;
}

BootFrame ProgramFrame(std::uint8_t sequence, std::uint32_t block,
                       std::span<const std::uint8_t> data) {
    BootFrame f = Frame(0x02, sequence, kBootProgram, 5 + kBlockSize);
    PutLittleEndian(f, block, 3);
    // After the 3-byte block address come a zero byte and the length code: the 5 bytes counted in
    // `5 + kBlockSize`.
    f.push_back(0x00);
    f.push_back(kBlockLengthCode);
    // Only the first kBlockSize bytes of `data` are sent, and `data` must hold at least that many.
    f.insert(f.end(), data.begin(), data.begin() + kBlockSize);
    SealBootFrame(f);
    return f;
}

BootFrame RebootFrame() {
    // Carries sequence 0 whatever the session's numbering has reached.
    BootFrame f = Frame(0x02, 0, kBootReboot, 4);
    PutLittleEndian(f, kRebootAddress, 4);
    SealBootFrame(f);
    return f;
}

std::vector<std::uint32_t> EraseSectors() {
    std::vector<std::uint32_t> sectors;
    AddRange(sectors, kRegion1Start, kRegion1End, kSectorSize);
    AddRange(sectors, kRegion2Start, kRegion2End, kSectorSize);
    return sectors;
}

std::vector<std::uint32_t> ProgramBlocks() {
    std::vector<std::uint32_t> blocks;
    AddRange(blocks, kRegion1Start, kRegion1End, kBlockSize);
    AddRange(blocks, kRegion2Start, kRegion2End, kBlockSize);
    return blocks;
}

}  // namespace velmora
