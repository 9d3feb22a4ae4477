// SPDX-License-Identifier: GPL-3.0-or-later
// Exchange rate on the line: 1000 single-register reads against the simulator at 38400 bit/s
// 8N1 with a 2 ms turnaround, against the physical limit of the line. The line records its
// traffic as it always does; with --no-recording it does not, to see what recording costs.
// The same run is repeated with the simulator holding each answer back 16 ms, as a USB
// adapter's latency timer does when the driver is not in low-latency mode.
// Last lines: "ratio with --latency 16 <measured / limit>", then "ratio <measured / limit>".
#include <chrono>
#include <cstdio>
#include <string>

#include "comm/line_traffic.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "line_limit.h"
#include "support/sim_process.h"

namespace {

struct Run {
    bool ok = false;
    int failed = 0;
    double seconds = 0;
};

Run Measure(int exchanges, int baud, int format, int turnaroundMs, int latencyMs) {
    using namespace velmora;
    Run run;
    test::SimProcess sim({"--baud", std::to_string(baud), "--format", std::to_string(format),
                          "--turnaround", std::to_string(turnaroundMs), "--latency",
                          std::to_string(latencyMs)});
    if (!sim.ok()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", sim.error().c_str());
        return run;
    }
    SerialPort port;
    if (!port.OpenDevice(sim.slavePath(), baud, format)) {
        std::fprintf(stderr, "cannot open %s\n", sim.slavePath().c_str());
        return run;
    }
    ResponseDelayMs = 100;  // as once connected; a complete answer ends the wait

    const ModbusRequest request = ModbusRequest::Read(1, kRegModelCode, 1);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < exchanges; ++i)
        if (!Exchange(request).ok(request)) ++run.failed;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    port.Close();
    run.ok = true;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora;
    const bool recording = !(argc > 1 && std::string(argv[1]) == "--no-recording");
    SetRecording(recording);
    constexpr int kExchanges = 1000;
    constexpr int kBaud = 38400;
    constexpr int kFormat = 0;
    constexpr int kTurnaroundMs = 2;
    constexpr int kAdapterLatencyMs = 16;

    const Run plain = Measure(kExchanges, kBaud, kFormat, kTurnaroundMs, 0);
    if (!plain.ok) return 1;
    const Run slow = Measure(kExchanges, kBaud, kFormat, kTurnaroundMs, kAdapterLatencyMs);
    if (!slow.ok) return 1;

    const ModbusRequest request = ModbusRequest::Read(1, kRegModelCode, 1);
    const double perExchange = bench::ExchangeLimitSeconds(8, ExpectedAnswerLength(request), kBaud,
                                                           kFormat, kTurnaroundMs / 1000.0);
    const double limit = perExchange * kExchanges;

    std::printf("recording %s\n", recording ? "on" : "off");
    std::printf("exchanges %d, failed %d (with --latency %d: %d)\n", kExchanges, plain.failed,
                kAdapterLatencyMs, slow.failed);
    std::printf("measured %.3f s (%.3f ms an exchange)\n", plain.seconds,
                plain.seconds * 1000 / kExchanges);
    std::printf("measured with --latency %d %.3f s (%.3f ms an exchange)\n", kAdapterLatencyMs,
                slow.seconds, slow.seconds * 1000 / kExchanges);
    std::printf("physical limit %.3f s (%.3f ms an exchange)\n", limit, perExchange * 1000);
    std::printf("ratio with --latency %d %.3f\n", kAdapterLatencyMs, slow.seconds / limit);
    std::printf("ratio %.3f\n", plain.seconds / limit);
    return plain.failed == 0 && slow.failed == 0 ? 0 : 1;
}
