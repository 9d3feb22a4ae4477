// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmware/flash_session.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "base/text.h"
#include "firmware/boot_exchange.h"
#include "firmware/boot_frames.h"
#include "firmware/firmware_crc.h"

namespace velmora {
namespace {

// No cancel flag means the step is never cancelled.
bool Cancelled(const FlashProgress& progress) {
    return progress.cancel && progress.cancel->load();
}

void Advance(const FlashProgress& progress, FlashStep step, int done, int total) {
    if (progress.advanced) progress.advanced(step, done, total);
}

}  // namespace

Status FlashSession::TakeLine() {
    // Reset at the start of every step, so lineFailed() speaks of the last step only.
    lineFailed_ = false;
    Status s = UseBootSpeed();
    if (!s) lineFailed_ = true;
    return s;
}

// The reason a frame got no answer of its length: the line's failure, or how many bytes came
// instead.
Status FlashSession::Exchange(const BootFrame& frame, int expected,
                              std::chrono::milliseconds wait) {
    Result<std::vector<std::uint8_t>> answer = ExchangeBootFrame(frame, expected, wait);
    // Only a line failure or a closed line comes back as an error; silence comes back as a short
    // answer.
    if (!answer) {
        lineFailed_ = true;
        return Error{answer.error()};
    }
    // The answer is capped at `expected`, so only a short one reaches this error.
    if (static_cast<int>(answer->size()) != expected)
        return Error{Format("%zu of %d answer bytes came.", answer->size(), expected)};
    return {};
}

std::string StepProgressText(FlashStep step, int done, int total,
                             std::chrono::steady_clock::duration elapsed) {
    if (step == FlashStep::kErase) return Format("Erasing sector %d of %d", done, total);
    // Connect and reboot get no text, and a zero total would divide by zero below.
    if (step != FlashStep::kProgram || total <= 0) return {};
    const long long percent = 100LL * done / total;
    // No estimate at 0 done (division by zero) or once all are done.
    if (done <= 0 || done >= total)
        return Format("Programming block %d of %d (%lld %%)", done, total, percent);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // The time left at the pace so far. With 300 blocks done in 15,000 ms and 1972 left: 15,000 ×
    // 1972 / 300 = 98,600 ms.
    const long long leftMs = static_cast<long long>(ms) * (total - done) / done;
    // Rounded up to whole seconds: 98,600 ms gives 99 s.
    return Format("Programming block %d of %d (%lld %%), about %lld s left", done, total, percent,
                  (leftMs + 999) / 1000);
}

std::string ProgramEndText(int unanswered) {
    if (unanswered == 0) return kProgramSuccessText;
    return Format(
        "Program Flash done, but %d of %d blocks of region 2 went unanswered: the converter "
        "coming back after Reboot tells whether the update took.",
        unanswered, static_cast<int>((kRegion2End - kRegion2Start) / kBlockSize));
}

Status FlashSession::Connect(const FlashProgress& progress) {
    connectTries_ = 0;
    if (Status s = TakeLine(); !s) return s;
    Status answered;
    while (connectTries_ < kConnectTries) {
        if (Cancelled(progress)) return Error{"Cancelled before the connect frame."};
        // A failed drain is a failed line and ends Connect without a further try.
        if (Result<int> drained = DrainLine(kConnectSilence, kConnectSilenceLimit); !drained) {
            lineFailed_ = true;
            return Error{drained.error()};
        }
        ++connectTries_;
        answered = Exchange(ConnectFrame(), kConnectAnswerLength);
        // A short answer on a live line is tried again, up to kConnectTries times; a failed line
        // stops at once.
        if (answered || lineFailed_) break;
    }
    if (!answered)
        return Error{Format("The boot loader did not answer the connect frame (%d %s): %s",
                            connectTries_, connectTries_ == 1 ? "try" : "tries",
                            answered.error().c_str())};
    Advance(progress, FlashStep::kConnect, 1, 1);
    return {};
}

Status FlashSession::Erase(const FlashProgress& progress) {
    if (Status s = TakeLine(); !s) return Error{std::string(kEraseFailureText) + " " + s.error()};
    // The erase run numbers from 0. Program goes on from here (71 after a full erase), and the
    // byte wraps past 255.
    sequence_ = 0;
    const std::vector<std::uint32_t> sectors = EraseSectors();
    const int total = static_cast<int>(sectors.size());
    for (int i = 0; i < total; ++i) {
        if (Cancelled(progress))
            return Error{
                Format("%s Cancelled before the sector at 0x%06X.", kEraseFailureText, sectors[i])};
        Status s = Exchange(EraseFrame(sequence_, sectors[i]), kBootAnswerLength);
        if (!s)
            return Error{
                Format("%s Sector 0x%06X: %s", kEraseFailureText, sectors[i], s.error().c_str())};
        ++sequence_;
        Advance(progress, FlashStep::kErase, i + 1, total);
        // Only reached after an answered sector, since a failure returns above.
        std::this_thread::sleep_for(kPauseAfterErase);
    }
    return {};
}

Status FlashSession::Program(const FirmwareImage& image, const FlashProgress& progress) {
    if (Status s = TakeLine(); !s) return Error{std::string(kProgramFailureText) + " " + s.error()};
    // The CRC does not cover its own block, so writing the block before the first frame sends
    // the same bytes as writing it between region 1 and region 2.
    FirmwareImage sent = image;
    WriteCrcBlock(sent, FirmwareCrc32(sent));
    const std::vector<std::uint32_t> blocks = ProgramBlocks();
    const int total = static_cast<int>(blocks.size());
    unanswered_ = 0;
    // Region 1's answers are judged and keep the ordinary wait. Region 2 keeps it too while the
    // boot loader answers there; only one that stays silent gets the short wait.
    const std::chrono::milliseconds silentWait = std::min(answerWait_, region2Wait_);
    int silentInARow = 0;
    for (int i = 0; i < total; ++i) {
        const std::uint32_t block = blocks[i];
        if (Cancelled(progress))
            return Error{
                Format("%s Cancelled before the block at 0x%06X.", kProgramFailureText, block)};
        BootFrame frame = ProgramFrame(sequence_, block, sent.Bytes(block, kBlockSize));
        // True after three region 2 blocks in a row went unanswered.
        const bool silent = silentInARow >= kSilentRegion2Blocks;
        Status s = Exchange(frame, kBootAnswerLength,
                            block < kRegion1End || !silent ? answerWait_ : silentWait);
        // Region 1 blocks and a failed line end the run; region 2 silence only counts.
        if (!s && (block < kRegion1End || lineFailed_))
            return Error{
                Format("%s Block 0x%06X: %s", kProgramFailureText, block, s.error().c_str())};
        if (!s) ++unanswered_;
        // The counter moves only in region 2; one answer sets it back to 0 and restores the
        // ordinary wait.
        if (block >= kRegion1End) silentInARow = s ? 0 : silentInARow + 1;
        ++sequence_;
        Advance(progress, FlashStep::kProgram, i + 1, total);
        // The pause follows unanswered region 2 blocks too.
        std::this_thread::sleep_for(kPauseAfterBlock);
    }
    return {};
}

Status FlashSession::Reboot(const FlashProgress& progress) {
    if (Status s = TakeLine(); !s) return Error{std::string(kRebootFailureText) + " " + s.error()};
    if (Status s = Exchange(RebootFrame(), kBootAnswerLength); !s)
        return Error{std::string(kRebootFailureText) + " " + s.error()};
    Advance(progress, FlashStep::kReboot, 1, 1);
    return {};
}

Status FlashFirmware(FlashSession& session, const FirmwareImage& image,
                     const FlashProgress& progress) {
    if (Status s = session.Connect(progress); !s) return s;
    if (Status s = session.Erase(progress); !s) return s;
    if (Status s = session.Program(image, progress); !s) return s;
    // Program returns ok with its last block, so a cancel set during it is seen here before the
    // reboot frame goes out.
    if (Cancelled(progress)) return Error{"Cancelled before the reboot."};
    return session.Reboot(progress);
}

}  // namespace velmora
