// SPDX-License-Identifier: GPL-3.0-or-later
// The status page's poll against the simulator at 38400 bit/s 8N1 with a 2 ms turnaround: 200
// cycles back to back (without the page's 100 ms timer), each a full refresh (the monitoring
// registers in one frame, the control source and the status word, with the terminal functions
// every fifth cycle as the page reads them), against the physical limit of the exchanges the
// run made, counted from the line's traffic record.
// Line: "status_poll ratio ...".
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
    constexpr int kCycles = 200;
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

    int samples = 0;
    double measured = 0;
    bench::StartCounting();
    {
        StatusPoll poll;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCycles; ++i) {
            poll.Tick(true, kAddress);
            std::optional<PollResult> r = poll.WaitResult(5s);
            if (r && r->sampled) ++samples;
        }
        measured = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    port.Close();
    const std::optional<std::vector<bench::LineExchange>> exchanges = bench::CountedExchanges();
    if (!exchanges) return 1;
    const double limit =
        bench::LimitSeconds(*exchanges, {kBaud, kFormat, std::chrono::milliseconds(kTurnaroundMs)});

    std::printf("cycles %d, complete samples %d, exchanges on the wire %zu\n", kCycles, samples,
                exchanges->size());
    std::printf("%.2f ms a cycle (limit %.2f ms)\n", measured * 1000 / kCycles,
                limit * 1000 / kCycles);
    bench::PrintRatio("status_poll", measured, limit);
    return samples == kCycles ? 0 : 1;
}
