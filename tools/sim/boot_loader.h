// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's boot loader: it listens at 38400 bit/s with the simulator's character
// format, whatever the Modbus baud rate, and keeps its own flash of 320 KB (0xC00000 to
// 0xC4FFFF). A connect frame hands the line to it, and Modbus goes unanswered until a reboot
// frame; erase, program and reboot frames are taken only after a connect.
//
// It answers as the program expects (30 bytes to a connect, 12 to the others) at its wire
// times, and refuses, with no answer and a line on its log, a frame whose checksum, layout or
// sequence number is wrong, an erase or a program outside regions 1 and 2 (below 0xC08000 is
// itself, 0xC0F000 is never written), and a program into a block that was not erased. Bytes
// that come while it has the line and make no boot frame (a Modbus request of a master that
// lost track of it) are logged too. On a reboot it checks the CRC block against its flash and logs
// "crc ok" or "crc bad": only a good firmware is started, so after "crc bad" the boot loader
// keeps the line and Modbus stays unanswered. With --boot-silent-region2 it programs the
// blocks of region 2 without answering them. The fault injections spoil its answers as they
// spoil Modbus answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "boot_receiver.h"
#include "faults.h"
#include "firmware/firmware_image.h"
#include "line.h"
#include "options.h"
#include "transmitter.h"

namespace velmora::sim {

class BootLoader {
  public:
    explicit BootLoader(const SimOptions& options);

    // The settings it listens at.
    const LineFormat& format() const { return format_; }
    // After a connect frame and until a reboot frame: the line is the boot loader's.
    bool Active() const { return active_; }

    // Bytes heard at its settings at `arrival`. Answers are spoilt by `faults` (a late one
    // goes out lateMs later); with `silent` frames are neither taken nor answered.
    void Feed(const std::uint8_t* bytes, std::size_t count, Clock::time_point arrival,
              FaultPlan& faults, int lateMs, bool silent);

    // `count` bytes heard at other settings while it has the line: onto its log.
    void Stray(std::size_t count);

    // Its answer on the line, as the simulator's loop pumps it.
    bool Pump(Line& line, Clock::time_point now) { return transmitter_.Pump(line, now); }
    std::optional<Clock::time_point> NextDue() const { return transmitter_.NextDue(); }

    // The whole flash, 327,680 bytes from 0xC00000, into a file.
    Status Dump(const std::string& path) const;

  private:
    // The answer to a frame with a good checksum; nothing when it is refused or not for it.
    std::optional<std::vector<std::uint8_t>> Handle(const std::vector<std::uint8_t>& frame);
    std::optional<std::vector<std::uint8_t>> Erase(const std::vector<std::uint8_t>& frame);
    std::optional<std::vector<std::uint8_t>> Program(const std::vector<std::uint8_t>& frame);
    std::optional<std::vector<std::uint8_t>> Reboot(const std::vector<std::uint8_t>& frame);
    // Whether the frame's sequence number is the one due; logs a refusal.
    bool SequenceDue(const std::vector<std::uint8_t>& frame);

    LineFormat format_;
    bool paced_;
    bool silentRegion2_;
    int turnaroundMs_;
    BootReceiver receiver_;
    Transmitter transmitter_;
    FirmwareImage flash_;
    std::vector<bool> blank_;  // per 128-byte block: erased and not programmed since
    bool active_ = false;
    std::optional<std::uint8_t> dueSequence_;  // none until an erase run starts the count
};

}  // namespace velmora::sim
