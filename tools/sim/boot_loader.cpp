// SPDX-License-Identifier: GPL-3.0-or-later
#include "boot_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/text.h"
#include "firmware/boot_frames.h"
#include "firmware/firmware_crc.h"

namespace velmora::sim {
namespace {

// What the flash holds before anything is erased: an old firmware, neither 0x00 (a blank
// image) nor 0xFF (erased), so that a dump shows what was touched.
constexpr std::uint8_t kOldFirmwareByte = 0x5A;
constexpr std::uint8_t kErasedByte = 0xFF;
// What an update may erase and program: regions 1 and 2. The boot loader's own sectors lie
// below region 1, and the sector at 0xC0F000 between the regions is never touched either.
bool Writable(std::uint32_t address) {
    return (address >= kRegion1Start && address < kRegion1End) ||
           (address >= kRegion2Start && address < kRegion2End);
}
constexpr char kIdentity[] = "KVD7700 BOOT V1.00";
constexpr std::size_t kConnectFrameLength = 11;

void Log(const std::string& text) {
    std::fprintf(stderr, "velmora-sim: boot loader: %s\n", text.c_str());
}

std::uint32_t LittleEndian(const std::vector<std::uint8_t>& f, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | f[at + static_cast<std::size_t>(i)];
    return v;
}

// An answer in the frame layout of the requests, the direction bytes swapped: the sequence
// number and command it answers, then `extra` bytes.
std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request,
                                 const std::vector<std::uint8_t>& extra) {
    const auto rest = static_cast<std::uint8_t>(3 + extra.size());
    const std::uint8_t head[] = {kBootFrameStart, 0,    rest, rest,       0x08,
                                 request[5],      0x80, 0x7F, request[8], 0x80,
                                 request[10]};
    std::vector<std::uint8_t> a(std::begin(head), std::end(head));
    a.resize(a.size() + extra.size());
    std::copy(extra.begin(), extra.end(), a.end() - static_cast<long>(extra.size()));
    SealBootFrame(a);
    return a;
}

// The status byte of the 12-byte answers.
const std::vector<std::uint8_t> kDone{0x00};

}  // namespace

BootLoader::BootLoader(const SimOptions& options)
    : format_{kBootBaudRate, options.format},
      paced_(!options.bootNoPacing),
      silentRegion2_(options.bootSilentRegion2),
      turnaroundMs_(options.turnaroundMs),
      receiver_(format_),
      transmitter_(format_),
      blank_(kFlashBytes / kBlockSize, false) {
    for (std::uint32_t a = kFlashStart; a < kFlashEnd; ++a)
        flash_.Set(a, kOldFirmwareByte);
    // A converter runs the firmware it holds: its CRC block matches.
    WriteCrcBlock(flash_, FirmwareCrc32(flash_));
}

void BootLoader::Feed(const std::uint8_t* bytes, std::size_t count, Clock::time_point arrival,
                      FaultPlan& faults, int lateMs, bool silent) {
    const bool hadLine = active_;
    const long discardedBefore = receiver_.discarded();
    std::vector<BootFrameIn> frames;
    receiver_.Feed(bytes, count, arrival, frames);
    // Bytes that make no frame are noise to it, but a master that sends them while it holds
    // the line has lost track of the converter (a Modbus request, say).
    if (const long junk = receiver_.discarded() - discardedBefore; junk > 0 && hadLine)
        Log(Format("%ld bytes that make no boot frame while the boot loader has the line", junk));
    for (const BootFrameIn& f : frames) {
        if (!f.checksumOk) {
            if (active_) Log("a frame with a wrong checksum");
            continue;
        }
        // Half duplex: while an answer is still going out, nothing is taken.
        if (silent || transmitter_.Busy()) continue;
        std::optional<std::vector<std::uint8_t>> answer = Handle(f.bytes);
        if (!answer) continue;
        Spoilt spoilt = faults.Apply(*answer);
        if (spoilt.drop) continue;
        Clock::time_point start;
        if (paced_) {
            start = f.wireEnd + std::chrono::milliseconds(turnaroundMs_);
        } else {
            // All of it due at once: as if it had crossed the wire already.
            start = Clock::now() - format_.WireTime(answer->size());
        }
        if (spoilt.late) start += std::chrono::milliseconds(lateMs);
        transmitter_.Schedule(std::move(*answer), start);
    }
}

void BootLoader::Stray(std::size_t count) {
    Log(Format("%zu bytes at other line settings while the boot loader has the line", count));
}

std::optional<std::vector<std::uint8_t>> BootLoader::Handle(
    const std::vector<std::uint8_t>& frame) {
    if (frame.size() < kBootHeaderLength + 3) return std::nullopt;
    const std::uint8_t command = frame[10];
    const bool connect = command == kBootConnect && frame.size() == kConnectFrameLength;
    // A converter running its firmware only listens for the connect frame.
    if (!active_ && !connect) return std::nullopt;
    if (frame[4] != 0x08 || frame[5] != (connect ? 0x00 : 0x02) || frame[6] != 0x7F ||
        frame[7] != 0x80 || frame[9] != 0x80) {
        Log("a frame of an unknown layout");
        return std::nullopt;
    }
    switch (command) {
        case kBootConnect:
            if (!connect) break;
            active_ = true;
            dueSequence_.reset();
            {
                std::vector<std::uint8_t> identity(kIdentity, kIdentity + sizeof kIdentity);
                identity.resize(kConnectAnswerLength - 11, 0);
                return Answer(frame, identity);
            }
        case kBootErase:
            return Erase(frame);
        case kBootProgram:
            return Program(frame);
        case kBootReboot:
            return Reboot(frame);
        default:
            break;
    }
    Log(Format("unknown command 0x%02X", command));
    return std::nullopt;
}

bool BootLoader::SequenceDue(const std::vector<std::uint8_t>& frame) {
    const std::uint8_t sequence = frame[8];
    // An erase numbered 0 starts a new run; every other frame carries the next number.
    if ((frame[10] == kBootErase && sequence == 0) || (dueSequence_ && sequence == *dueSequence_)) {
        dueSequence_ = static_cast<std::uint8_t>(sequence + 1);
        return true;
    }
    Log(dueSequence_ ? Format("sequence number %u, %u was due", sequence, *dueSequence_)
                     : Format("sequence number %u before an erase run", sequence));
    return false;
}

std::optional<std::vector<std::uint8_t>> BootLoader::Erase(const std::vector<std::uint8_t>& frame) {
    if (frame.size() != 19) {
        Log("an erase frame of a wrong length");
        return std::nullopt;
    }
    const std::uint32_t sector = LittleEndian(frame, 11, 4);
    const std::uint32_t size = LittleEndian(frame, 15, 4);
    if (size != kSectorSize || sector % kSectorSize != 0 || !Writable(sector)) {
        Log(Format("refused to erase 0x%X bytes at 0x%06X", size, sector));
        return std::nullopt;
    }
    if (!SequenceDue(frame)) return std::nullopt;
    for (std::uint32_t a = sector; a < sector + kSectorSize; ++a)
        flash_.Set(a, kErasedByte);
    for (std::uint32_t b = sector; b < sector + kSectorSize; b += kBlockSize)
        blank_[(b - kFlashStart) / kBlockSize] = true;
    return Answer(frame, kDone);
}

std::optional<std::vector<std::uint8_t>> BootLoader::Program(
    const std::vector<std::uint8_t>& frame) {
    if (frame.size() != 16 + kBlockSize || frame[14] != 0x00 || frame[15] != 0x04) {
        Log("a program frame of a wrong layout");
        return std::nullopt;
    }
    const std::uint32_t block = LittleEndian(frame, 11, 3);
    if (block % kBlockSize != 0 || !Writable(block)) {
        Log(Format("refused to program 0x%06X", block));
        return std::nullopt;
    }
    const std::size_t index = (block - kFlashStart) / kBlockSize;
    if (!blank_[index]) {
        Log(Format("refused to program 0x%06X: it was not erased", block));
        return std::nullopt;
    }
    if (!SequenceDue(frame)) return std::nullopt;
    for (std::uint32_t i = 0; i < kBlockSize; ++i)
        flash_.Set(block + i, frame[16 + i]);
    blank_[index] = false;
    if (silentRegion2_ && block >= kRegion2Start) return std::nullopt;
    return Answer(frame, kDone);
}

std::optional<std::vector<std::uint8_t>> BootLoader::Reboot(
    const std::vector<std::uint8_t>& frame) {
    if (frame.size() != 15 || LittleEndian(frame, 11, 4) != kRebootAddress) {
        Log("a reboot frame of a wrong layout");
        return std::nullopt;
    }
    FirmwareImage expected = flash_;
    WriteCrcBlock(expected, FirmwareCrc32(flash_));
    const bool good = expected == flash_;
    // The verdict is on the log before the answer goes out, so a master that has the answer
    // finds it there.
    std::fprintf(stderr, "velmora-sim: %s\n", good ? "crc ok" : "crc bad");
    std::fflush(stderr);
    // A firmware whose CRC does not match is not started: the boot loader stays.
    if (good) {
        active_ = false;
        dueSequence_.reset();
    }
    return Answer(frame, kDone);
}

Status BootLoader::Dump(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Error{"cannot write " + path + ": " + std::strerror(errno)};
    const std::vector<std::uint8_t>& bytes = flash_.data();
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    written = std::fclose(f) == 0 && written;
    if (!written) return Error{"cannot write " + path + ": " + std::strerror(errno)};
    return {};
}

}  // namespace velmora::sim
