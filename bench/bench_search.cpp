// SPDX-License-Identifier: GPL-3.0-or-later
// Device search on one port where no converter answers, addresses 1 to 20 (13 attempts each):
// the time an attempt takes against its response deadline (request on the wire, then the
// response delay or the frame silence, whichever is longer).
// Last line: "overhead <ms> ms per attempt".
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "comm/line_timing.h"
#include "comm/modbus.h"
#include "program/app_state.h"
#include "support/sim_process.h"
#include "workflows/device_search.h"

int main() {
    using namespace velmora;
    using Clock = std::chrono::steady_clock;
    constexpr int kLastAddress = 20;

    test::SimProcess sim({"--quiet"});
    if (!sim.ok() || sim.Command("silent on").rfind("ok", 0) != 0) {
        std::fprintf(stderr, "the simulator did not start: %s\n", sim.error().c_str());
        return 1;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-search-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path dir = pattern;
    AppState::Get().SetPaths(MakePaths(dir.string()));
    std::ofstream(dir / "ports.ini") << "[Ports]\nCOM1=" << sim.slavePath() << "\n";

    SearchPlan plan = MakeSearchPlan({"COM1"}, 1, 0, 0);
    ResponseDelayMs = 100;  // as the search dialog sets it

    long attempts = 0;
    double deadlines = 0;  // seconds
    std::atomic<bool> stop{false};
    SearchCallbacks callbacks;
    callbacks.attempt = [&](const SearchAttempt& a) {
        ++attempts;
        auto wire = WireTime(8, a.baudRate, a.format);
        auto wait = std::max<std::chrono::microseconds>(std::chrono::milliseconds(ResponseDelayMs),
                                                        FrameSilence(a.baudRate, a.format));
        deadlines += std::chrono::duration<double>(wire + wait).count();
        // Thirteen attempts an address: stop after the last one at the last address.
        if (attempts == kLastAddress * 13) stop = true;
    };
    auto start = Clock::now();
    SearchOutcome outcome = RunDeviceSearch(plan, {}, stop, callbacks);
    double measured = std::chrono::duration<double>(Clock::now() - start).count();
    std::filesystem::remove_all(dir);

    if (outcome.result != SearchResult::Cancelled || attempts != kLastAddress * 13) {
        std::fprintf(stderr, "unexpected search: result %d, %ld attempts\n",
                     static_cast<int>(outcome.result), attempts);
        return 1;
    }
    std::printf("attempts %ld (addresses 1 to %d)\n", attempts, kLastAddress);
    std::printf("measured %.3f s (%.3f ms an attempt)\n", measured, measured * 1000 / attempts);
    std::printf("response deadlines %.3f s (%.3f ms an attempt)\n", deadlines,
                deadlines * 1000 / attempts);
    std::printf("overhead %.3f ms per attempt\n", (measured - deadlines) * 1000 / attempts);
    return 0;
}
