// SPDX-License-Identifier: GPL-3.0-or-later
// A firmware update against the simulator's boot loader at 38400 bit/s 8N1 with a 2 ms
// turnaround: the erase run (71 sectors) and the programming run (2272 blocks), each against
// the physical limit of the line for the same exchanges (frame and answer on the wire, the
// turnaround, and the pause the boot loader is given after each frame, 10 ms after an erase
// and 5 ms after a block, within which the frame silence passes).
// One line "ratio <measured / limit>" for each run.
#include <chrono>
#include <cstdio>

#include "comm/serial_port.h"
#include "firmware/boot_frames.h"
#include "firmware/flash_session.h"
#include "line_limit.h"
#include "support/sim_process.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr int kFormat = 0;
constexpr int kTurnaroundMs = 2;
constexpr int kEraseFrameBytes = 19;
constexpr int kProgramFrameBytes = 144;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Prints a run's lines; false when it failed.
bool Report(const char* name, const Status& status, double measured, int frames, int frameBytes,
            std::chrono::milliseconds pause) {
    if (!status) {
        std::fprintf(stderr, "%s: %s\n", name, status.error().c_str());
        return false;
    }
    const double perFrame = bench::ExchangeLimitSeconds(
        frameBytes, kBootAnswerLength, kBootBaudRate, kFormat, kTurnaroundMs / 1000.0,
        std::chrono::duration<double>(pause).count());
    const double limit = perFrame * frames;
    std::printf("%s: %d frames\n", name, frames);
    std::printf("%s: measured %.3f s (%.3f ms a frame)\n", name, measured,
                measured * 1000 / frames);
    std::printf("%s: physical limit %.3f s (%.3f ms a frame)\n", name, limit, perFrame * 1000);
    std::printf("ratio %.3f\n", measured / limit);
    return true;
}

}  // namespace

int main() {
    test::SimProcess sim({"--format", std::to_string(kFormat), "--turnaround",
                          std::to_string(kTurnaroundMs), "--quiet"});
    if (!sim.ok() || !SerialPort().OpenDevice(sim.slavePath(), kBootBaudRate, kFormat)) {
        std::fprintf(stderr, "the simulator did not start: %s\n", sim.error().c_str());
        return 1;
    }
    FlashSession session;
    Status connected = session.Connect();
    if (!connected) {
        std::fprintf(stderr, "connect: %s\n", connected.error().c_str());
        return 1;
    }

    auto start = Clock::now();
    Status erased = session.Erase();
    bool ok = Report("erase", erased, Seconds(start), static_cast<int>(EraseSectors().size()),
                     kEraseFrameBytes, kPauseAfterErase);

    FirmwareImage image;
    for (std::uint32_t a = kFlashStart; a < kFlashEnd; ++a)
        image.Set(a, static_cast<std::uint8_t>(a * 7));
    start = Clock::now();
    Status programmed = session.Program(image);
    ok = Report("program", programmed, Seconds(start), static_cast<int>(ProgramBlocks().size()),
                kProgramFrameBytes, kPauseAfterBlock) &&
         ok;
    ok = session.Reboot().ok() && ok;
    SerialPort().Close();
    return ok ? 0 : 1;
}
