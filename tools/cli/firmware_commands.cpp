// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update from the command line: the CRC an image of HEX files gets, and a whole
// update through the converter's boot loader, judged by the converter coming back.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "commands.h"
#include "firmware/boot_frames.h"
#include "firmware/firmware_crc.h"
#include "firmware/flash_session.h"
#include "firmware/hex_file.h"
#include "firmware/update_confirmation.h"

namespace velmora::cli {
namespace {

constexpr const char* kNotConfirmedText = "programmed and rebooted, not confirmed";

// A line each tenth of a step, so that a log shows the run moving without 2272 lines.
class ProgressLines {
  public:
    explicit ProgressLines(const FlashSession& session) : session_(&session) {}
    void operator()(FlashStep step, int done, int total) {
        const auto now = std::chrono::steady_clock::now();
        if (done == 1) stepStart_ = now;
        if (total > 1 && done * 10 / total == (done - 1) * 10 / total) return;
        const std::string text = StepProgressText(step, done, total, now - stepStart_);
        if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
        if (done < total) return;
        if (step == FlashStep::kConnect) std::fprintf(stderr, "Connected to the boot loader.\n");
        if (step == FlashStep::kErase) std::fprintf(stderr, "%s\n", kEraseSuccessText);
        if (step == FlashStep::kProgram)
            std::fprintf(stderr, "%s\n", ProgramEndText(session_->unansweredBlocks()).c_str());
        if (step == FlashStep::kReboot) std::fprintf(stderr, "Rebooted.\n");
    }

  private:
    const FlashSession* session_;
    std::chrono::steady_clock::time_point stepStart_ = std::chrono::steady_clock::now();
};

}  // namespace

int RunHexCrc(const Args& args) {
    if (args.empty()) return UsageError("hex-crc wants one or more HEX files");
    // Each file checked as flash checks it, and an image with no byte in the programmed
    // regions refused: the CRC of an image of zeros would only mislead. Whether the image holds
    // both regions is flash's check alone: the CRC of a part image is asked for too.
    Result<FirmwareFiles> files =
        LoadFirmwareFiles(std::vector<std::string>(args.begin(), args.end()));
    if (!files) return Failure(files.error());
    const FirmwareCrc crc = FirmwareCrc32(files->image);
    std::printf("register 0x%08X\nfinal 0x%08X\n", crc.crcRegister, crc.finalCrc);
    return kExitOk;
}

int RunFlash(const LineOptions& options, const Args& args) {
    std::vector<std::string> paths;
    int confirmAddress = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--confirm") {
            paths.emplace_back(args[i]);
            continue;
        }
        // Given twice, one of the two addresses would be dropped without a word.
        if (confirmAddress != 0) return UsageError("--confirm is given once");
        if (i + 1 >= args.size() || !ParseNumber(args[i + 1], 1, 247, confirmAddress))
            return UsageError("--confirm wants the converter's address (1..247)");
        ++i;
    }
    // The boot loader listens at one speed only; --baud is the converter's own, for --confirm.
    if (options.baudGiven && options.baud != kBootBaudRate && confirmAddress == 0)
        return UsageError(
            "flash runs at 38400 bit/s only; --baud is the converter's own speed for --confirm");
    if (paths.empty()) return UsageError("flash wants one or more HEX files");
    // Nothing is erased before the image is known to be good: every file and the image of
    // them all are checked before the port is opened.
    Result<FirmwareFiles> files = LoadFirmwareFiles(paths);
    if (!files) return Failure(files.error());
    if (Status ready = ReadyToProgram(files->load); !ready) return Failure(ready.error());
    const FirmwareCrc crc = FirmwareCrc32(files->image);
    std::fprintf(stderr, "image: register 0x%08X, final 0x%08X; %zu bytes ignored\n",
                 crc.crcRegister, crc.finalCrc, files->load.ignored());

    LineOptions boot = options;
    boot.baud = kBootBaudRate;
    OpenLine line(boot);
    if (!line.ok()) return kExitFailed;
    FlashSession session{std::chrono::milliseconds(options.delayMs)};
    FlashProgress progress;
    progress.advanced = ProgressLines(session);
    if (Status flashed = FlashFirmware(session, files->image, progress); !flashed)
        return Failure(flashed.error());
    const int unanswered = session.unansweredBlocks();

    if (confirmAddress != 0) {
        const ConfirmTarget station{confirmAddress, options.baud, options.format};
        std::fprintf(stderr, "Looking for the converter at %s.\n",
                     DescribeStationLine(station).c_str());
        Result<std::string> version = ConfirmUpdate(station);
        if (version) {
            std::printf("%s\n", ConfirmedText(*version).c_str());
            return kExitOk;
        }
        std::fprintf(stderr, "velmora-cli: %s: %s\n", kNotConfirmedText, version.error().c_str());
        return kExitNotConfirmed;
    }
    if (unanswered == 0) return kExitOk;
    std::fprintf(stderr,
                 "velmora-cli: %s: %d blocks of region 2 went unanswered; --confirm ADDR looks "
                 "for the converter after the reboot\n",
                 kNotConfirmedText, unanswered);
    return kExitNotConfirmed;
}

}  // namespace velmora::cli
