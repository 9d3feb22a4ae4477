// SPDX-License-Identifier: GPL-3.0-or-later
// Programming a converter's flash through its boot loader, step by step as the operator does
// it (connect, erase, program, reboot) or all at once. The steps run on whatever thread calls
// them, one at a time per session: the window thread for connect and reboot, a worker for
// erase and programming, or the command line's only thread. They use the line that the
// caller has opened, always at 38400 bit/s, and never touch a window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"
#include "firmware/boot_exchange.h"
#include "firmware/firmware_image.h"

namespace velmora {

// The status line's texts (the firmware update keeps its fixed English texts).
inline constexpr const char* kErasingText = "Erasing Flash...";
inline constexpr const char* kEraseSuccessText = "Erase Flash Successfully!";
inline constexpr const char* kEraseFailureText = "Erase Flash Failure!";
inline constexpr const char* kProgrammingText = "Programing Flash...";
inline constexpr const char* kProgramSuccessText = "Program Flash Successfully!";
inline constexpr const char* kProgramFailureText = "Program Flash Failure!";
inline constexpr const char* kRebootFailureText = "Reboot Failure!";

// Time the boot loader is given after each answered erase and program frame.
inline constexpr std::chrono::milliseconds kPauseAfterErase{10};
inline constexpr std::chrono::milliseconds kPauseAfterBlock{5};

// Before the connect frame the line must have been silent this long: right after an
// interrupted run the boot loader may still be sending the end of an old answer.
inline constexpr std::chrono::milliseconds kConnectSilence{50};
// How long that silence is waited for at most before the frame goes out anyway.
inline constexpr std::chrono::milliseconds kConnectSilenceLimit{1000};
inline constexpr int kConnectTries = 3;

// How long each answer to a block of region 2 is waited for once the boot loader has shown
// that it gives none there: its 12 bytes take at most 3.4 ms at 38400 bit/s, and 20 ms more
// cover the boot loader starting to answer and an adapter's latency. Until then, and again as
// soon as one answer comes, region 2 keeps the ordinary wait: on a two-wire line a frame sent
// while the boot loader still answers the last one collides with it.
inline constexpr std::chrono::milliseconds kRegion2AnswerWait{25};
// Unanswered region 2 blocks in a row, each waited for the ordinary wait, that show a boot
// loader silent in region 2.
inline constexpr int kSilentRegion2Blocks = 3;

enum class FlashStep { kConnect, kErase, kProgram, kReboot };

// The status line's text of an erase or programming run under way, after `done` of `total`
// frames in `elapsed`: "Erasing sector 5 of 71", "Programming block 300 of 2272 (13 %),
// about 95 s left" (the time left at the pace so far; none once the last block is done).
// Empty for the other steps.
std::string StepProgressText(FlashStep step, int done, int total,
                             std::chrono::steady_clock::duration elapsed);

// What the status line says when a programming run ended with `unanswered` blocks of region 2
// without their answer: "Program Flash Successfully!" when there were none.
std::string ProgramEndText(int unanswered);

struct FlashProgress {
    // Called on the thread running the step after each frame it went on from: the step, frames
    // done so far and frames of the step in all (71 for an erase, 2272 for programming, 1
    // else).
    std::function<void(FlashStep step, int done, int total)> advanced;
    // When set (from any thread), the step sends no further frame and ends as failed.
    const std::atomic<bool>* cancel = nullptr;
};

class FlashSession {
  public:
    // `answerWait`: how long each answer is waited for after its frame has left the wire.
    // Region 2 is waited for the same, and for the shorter of `answerWait` and
    // kRegion2AnswerWait once kSilentRegion2Blocks of its blocks in a row went unanswered.
    explicit FlashSession(std::chrono::milliseconds answerWait = kBootAnswerWait)
        : answerWait_(answerWait) {}
    void SetAnswerWait(std::chrono::milliseconds answerWait) { answerWait_ = answerWait; }
    // The region 2 answer wait of a boot loader silent there.
    void SetRegion2AnswerWait(std::chrono::milliseconds wait) { region2Wait_ = wait; }

    // Sends the connect frame on the open line (brought to 38400 bit/s, its format kept),
    // each time after the line has been silent for kConnectSilence (what came meanwhile is
    // dropped), up to kConnectTries times. Ok when the boot loader gave its 30-byte answer.
    Status Connect(const FlashProgress& progress = {});

    // Erases the 71 sectors of regions 1 and 2, numbering the frames from 0. Fails on the first
    // sector without its 12-byte answer; sectors erased before stay erased. The error is the
    // status line's: "Erase Flash Failure!" and the sector.
    Status Erase(const FlashProgress& progress = {});

    // Programs the 2272 blocks of regions 1 and 2 from a copy of `image` that carries the CRC
    // block, continuing the erase run's numbering. Every block of region 1 must get its
    // 12-byte answer: the first that does not ends the run as "Program Flash Failure!" with
    // the block's address, and a new erase is needed. Boot loaders answer the blocks of
    // region 2 late or not at all, so there a missing or short answer is counted
    // (unansweredBlocks()) and the run goes on; whether the image took is told by the
    // converter coming back after the reboot. A line that fails ends the run in either region.
    Status Program(const FirmwareImage& image, const FlashProgress& progress = {});

    // Sends the reboot frame; ok on its 12-byte answer, else "Reboot Failure!".
    Status Reboot(const FlashProgress& progress = {});

    // The sequence number the next erase or program frame will carry.
    std::uint8_t sequence() const { return sequence_; }
    // Blocks of region 2 the last programming run sent without getting their answer.
    int unansweredBlocks() const { return unanswered_; }
    // Connect frames the last Connect sent.
    int connectTries() const { return connectTries_; }
    // Whether the last step failed because the line did (the port closed or gone), rather
    // than because the boot loader did not answer.
    bool lineFailed() const { return lineFailed_; }

  private:
    // The start of every step: the open line at the boot loader's speed.
    Status TakeLine();
    // One frame and its answer of `expected` bytes; notes a failed line.
    Status Exchange(const BootFrame& frame, int expected, std::chrono::milliseconds wait);
    Status Exchange(const BootFrame& frame, int expected) {
        return Exchange(frame, expected, answerWait_);
    }

    std::chrono::milliseconds answerWait_;
    std::chrono::milliseconds region2Wait_ = kRegion2AnswerWait;
    std::uint8_t sequence_ = 0;
    bool lineFailed_ = false;
    int unanswered_ = 0;
    int connectTries_ = 0;
};

// Connect, erase, program and reboot in a row, stopping at the first step that fails.
Status FlashFirmware(FlashSession& session, const FirmwareImage& image,
                     const FlashProgress& progress = {});

}  // namespace velmora
