// SPDX-License-Identifier: GPL-3.0-or-later
// Exchange rate on the line: 1000 single-register reads against the simulator at 38400 bit/s
// 8N1 with a 2 ms turnaround, against the physical limit of the exchanges the run made (counted
// from the line's traffic record, the line's own check included). The same run is repeated with
// the simulator holding each answer back 16 ms, as a USB adapter's latency timer does when the
// driver is not in low-latency mode. With --no-recording the line keeps no record, to see what
// recording costs: each run is then made once recorded, to count its exchanges, and once more
// unrecorded, which is the one measured.
// Lines: "exchange ratio ..." and "exchange_latency16 ratio ...".
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "comm/line_traffic.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "line_limit.h"
#include "support/sim_process.h"

namespace {

using namespace velmora;

constexpr int kExchanges = 1000;
constexpr int kBaud = 38400;
constexpr int kFormat = 0;
constexpr int kTurnaroundMs = 2;
constexpr int kAdapterLatencyMs = 16;

struct Run {
    bool ok = false;
    int failed = 0;
    double seconds = 0;
    std::vector<bench::LineExchange> exchanges;  // when recorded
};

Run Measure(int latencyMs, bool recording) {
    Run run;
    test::SimProcess sim({"--baud", std::to_string(kBaud), "--format", std::to_string(kFormat),
                          "--turnaround", std::to_string(kTurnaroundMs), "--latency",
                          std::to_string(latencyMs), "--quiet"});
    if (!sim.ok()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", sim.error().c_str());
        return run;
    }
    SerialPort port;
    if (!port.OpenDevice(sim.slavePath(), kBaud, kFormat)) {
        std::fprintf(stderr, "cannot open %s\n", sim.slavePath().c_str());
        return run;
    }
    ResponseDelayMs = 100;  // as once connected; a complete answer ends the wait
    SetRecording(recording);
    bench::StartCounting();

    const ModbusRequest request = ModbusRequest::Read(1, kRegModelCode, 1);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kExchanges; ++i)
        if (!Exchange(request).ok(request)) ++run.failed;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    port.Close();
    if (recording) {
        std::optional<std::vector<bench::LineExchange>> counted = bench::CountedExchanges();
        if (!counted) return run;
        run.exchanges = std::move(*counted);
    }
    run.ok = true;
    return run;
}

// A run measured with recording as asked, its exchanges counted from a recorded run.
std::optional<Run> MeasureCounted(int latencyMs, bool recording) {
    Run counted = Measure(latencyMs, true);
    if (!counted.ok) return std::nullopt;
    if (recording) return counted;
    Run measured = Measure(latencyMs, false);
    SetRecording(true);
    if (!measured.ok) return std::nullopt;
    measured.exchanges = std::move(counted.exchanges);
    measured.failed += counted.failed;
    return measured;
}

}  // namespace

int main(int argc, char** argv) {
    const bool recording = !(argc > 1 && std::string(argv[1]) == "--no-recording");
    const bench::LineSettings line{kBaud, kFormat, std::chrono::milliseconds(kTurnaroundMs)};

    const std::optional<Run> plain = MeasureCounted(0, recording);
    if (!plain) return 1;
    const std::optional<Run> slow = MeasureCounted(kAdapterLatencyMs, recording);
    if (!slow) return 1;

    std::printf("recording %s\n", recording ? "on" : "off");
    std::printf("reads %d, exchanges on the wire %zu, failed %d (with --latency %d: %zu, %d)\n",
                kExchanges, plain->exchanges.size(), plain->failed, kAdapterLatencyMs,
                slow->exchanges.size(), slow->failed);
    std::printf("%.3f ms a read (with --latency %d: %.3f ms)\n", plain->seconds * 1000 / kExchanges,
                kAdapterLatencyMs, slow->seconds * 1000 / kExchanges);
    bench::PrintRatio("exchange", plain->seconds, bench::LimitSeconds(plain->exchanges, line));
    bench::PrintRatio("exchange_latency16", slow->seconds,
                      bench::LimitSeconds(slow->exchanges, line));
    return plain->failed == 0 && slow->failed == 0 ? 0 : 1;
}
