// SPDX-License-Identifier: GPL-3.0-or-later
// The status page's poll against the simulator at 38400 bit/s 8N1 with a 2 ms turnaround: the
// time of one full refresh (both monitoring blocks, the status word and the control source, with
// the terminal functions every fifth cycle as the page reads them), measured over the exchanges
// alone (cycles back to back, without the page's 100 ms timer), against the physical limit of
// the same exchanges. Last line: "ratio <measured / limit>".
#include <chrono>
#include <cstdio>
#include <optional>

#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "line_limit.h"
#include "program/shared_flags.h"
#include "status/status_poll.h"
#include "support/sim_process.h"

int main() {
    using namespace velmora;
    using namespace std::chrono_literals;
    constexpr int kRefreshes = 100;
    constexpr int kCyclesPerRefresh = 2;  // the two monitoring blocks take turns
    constexpr int kBaud = 38400;
    constexpr int kFormat = 0;
    constexpr int kTurnaroundMs = 2;
    constexpr int kAddress = 1;

    test::SimProcess sim({"--baud", std::to_string(kBaud), "--format", std::to_string(kFormat),
                          "--turnaround", std::to_string(kTurnaroundMs), "--quiet"});
    if (!sim.ok()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", sim.error().c_str());
        return 1;
    }
    SerialPort port;
    if (!port.OpenDevice(sim.slavePath(), kBaud, kFormat)) {
        std::fprintf(stderr, "cannot open %s\n", sim.slavePath().c_str());
        return 1;
    }
    ResponseDelayMs = 100;  // as once connected; a complete answer ends the wait
    NetworkConnected = true;
    StationOnline = true;  // as after the station online check
    StationConfirmed = true;

    double limit = 0;
    int exchanges = 0;
    int expected = 0;
    int cycles = 0;
    double measured = 0;
    {
        StatusPoll poll;
        // One cycle of the page: the first reads the terminal functions too, every fifth again.
        auto cycle = [&] {
            const int terminals = cycles % 5 == 0 ? 1 : 0;
            ++cycles;
            expected += 3 + terminals;
            poll.Tick(true, kAddress);
            std::optional<PollResult> r = poll.WaitResult(5s);
            if (!r) return;
            for (const ExchangeSize& e : r->exchanges) {
                limit += bench::ExchangeLimitSeconds(e.requestBytes, e.answerBytes, kBaud, kFormat,
                                                     kTurnaroundMs / 1000.0);
                ++exchanges;
            }
        };
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRefreshes * kCyclesPerRefresh; ++i)
            cycle();
        measured = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    port.Close();

    const int failed = expected - exchanges;
    std::printf("full refreshes %d (%d cycles, %d exchanges, failed %d)\n", kRefreshes, cycles,
                exchanges, failed);
    std::printf("measured %.3f s (%.2f ms a full refresh)\n", measured,
                measured * 1000 / kRefreshes);
    std::printf("physical limit %.3f s (%.2f ms a full refresh)\n", limit,
                limit * 1000 / kRefreshes);
    std::printf("ratio %.3f\n", measured / limit);
    return failed == 0 ? 0 : 1;
}
