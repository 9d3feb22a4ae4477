// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update from the command line: the CRC an image of HEX files gets, and a whole
// update through the converter's boot loader.
#include <cstdio>
#include <string>

#include "commands.h"
#include "firmware/boot_frames.h"
#include "firmware/firmware_crc.h"
#include "firmware/flash_session.h"
#include "firmware/hex_file.h"

namespace velmora::cli {
namespace {

using Loader = Result<HexLoad> (*)(const std::string& path, FirmwareImage& image);

// The files in order into `image` (a fresh one, so nothing of an earlier update travels
// along) with `load`; false, with the reason printed, on the first that is refused.
bool LoadImage(const Args& files, Loader load, FirmwareImage& image) {
    for (std::string_view file : files) {
        Result<HexLoad> loaded = load(std::string(file), image);
        if (!loaded) {
            Failure(loaded.error());
            return false;
        }
    }
    return true;
}

// A line each tenth of a step, so that a log shows the run moving without 2272 lines.
void ShowProgress(FlashStep step, int done, int total) {
    static const char* const kNames[] = {"connect", "erase", "program", "reboot"};
    if (total > 1 && done * 10 / total == (done - 1) * 10 / total) return;
    std::fprintf(stderr, "%s %d/%d\n", kNames[static_cast<int>(step)], done, total);
    if (done < total) return;
    if (step == FlashStep::kErase) std::fprintf(stderr, "%s\n", kEraseSuccessText);
    if (step == FlashStep::kProgram) std::fprintf(stderr, "%s\n", kProgramSuccessText);
}

}  // namespace

int RunHexCrc(const Args& args) {
    if (args.empty()) return UsageError("hex-crc wants one or more HEX files");
    FirmwareImage image;
    if (!LoadImage(args, LoadHexFile, image)) return kExitFailed;
    const FirmwareCrc crc = FirmwareCrc32(image);
    std::printf("register 0x%08X\nfinal 0x%08X\n", crc.crcRegister, crc.finalCrc);
    return kExitOk;
}

int RunFlash(const LineOptions& options, const Args& args) {
    // The boot loader listens at one speed only.
    if (options.baudGiven && options.baud != kBootBaudRate)
        return UsageError("flash runs at 38400 bit/s only");
    if (args.empty()) return UsageError("flash wants one or more HEX files");
    // Each file must carry bytes for the flash: one that carries none is a wrong file, and
    // with nothing else given an image of zeros would be programmed.
    FirmwareImage image;
    if (!LoadImage(args, LoadFirmwareFile, image)) return kExitFailed;
    const FirmwareCrc crc = FirmwareCrc32(image);
    std::fprintf(stderr, "image: register 0x%08X, final 0x%08X\n", crc.crcRegister, crc.finalCrc);

    LineOptions boot = options;
    boot.baud = kBootBaudRate;
    OpenLine line(boot);
    if (!line.ok()) return kExitFailed;
    FlashSession session{std::chrono::milliseconds(options.delayMs)};
    FlashProgress progress;
    progress.advanced = ShowProgress;
    if (Status flashed = FlashFirmware(session, image, progress); !flashed)
        return Failure(flashed.error());
    return kExitOk;
}

}  // namespace velmora::cli
