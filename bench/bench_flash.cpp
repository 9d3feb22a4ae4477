// SPDX-License-Identifier: GPL-3.0-or-later
// A firmware update against the simulator's boot loader at 38400 bit/s 8N1 with a 2 ms
// turnaround: the erase run (71 sectors) and the programming run (2272 blocks), each against
// the physical limit of the frames it made, counted from the line's traffic record: once for
// the wire alone (frame and answer, the turnaround, the frame silence), once with the pauses
// the boot loader is given after each frame (10 ms after an erase, 5 ms after a block, within
// which the silence passes).
// Lines: "<run>_wire ratio ..." and "<run>_with_pauses ratio ..." for erase and program.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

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

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Prints a run's lines from the frames it made; false when it failed.
bool Report(const std::string& name, const Status& status, double measured,
            std::chrono::milliseconds pause) {
    if (!status) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), status.error().c_str());
        return false;
    }
    const std::optional<std::vector<bench::LineExchange>> wire = bench::CountedExchanges();
    const std::optional<std::vector<bench::LineExchange>> paused =
        bench::CountedExchanges([pause](const ExchangeRecord&) {
            return std::chrono::duration_cast<std::chrono::microseconds>(pause);
        });
    if (!wire || !paused) return false;
    const bench::LineSettings line{kBootBaudRate, kFormat,
                                   std::chrono::milliseconds(kTurnaroundMs)};
    std::printf("%s: %zu frames, %.3f ms a frame\n", name.c_str(), wire->size(),
                measured * 1000 / static_cast<double>(wire->size()));
    bench::PrintRatio((name + "_wire").c_str(), measured, bench::LimitSeconds(*wire, line));
    bench::PrintRatio((name + "_with_pauses").c_str(), measured,
                      bench::LimitSeconds(*paused, line));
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

    bench::StartCounting();
    auto start = Clock::now();
    Status erased = session.Erase();
    bool ok = Report("erase", erased, Seconds(start), kPauseAfterErase);

    FirmwareImage image;
    for (std::uint32_t a = kFlashStart; a < kFlashEnd; ++a)
        image.Set(a, static_cast<std::uint8_t>(a * 7));
    bench::StartCounting();
    start = Clock::now();
    Status programmed = session.Program(image);
    ok = Report("program", programmed, Seconds(start), kPauseAfterBlock) && ok;
    ok = session.Reboot().ok() && ok;
    SerialPort().Close();
    return ok ? 0 : 1;
}
