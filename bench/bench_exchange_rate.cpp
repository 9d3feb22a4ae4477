// SPDX-License-Identifier: GPL-3.0-or-later
// Exchange rate on the line: 1000 single-register reads against the simulator at 38400 bit/s
// 8N1 with a 2 ms turnaround, against the physical limit of the line. The line records its
// traffic as it always does; with --no-recording it does not, to see what recording costs.
// Last line: "ratio <measured / limit>".
#include <chrono>
#include <cstdio>
#include <string>

#include "comm/line_traffic.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "line_limit.h"
#include "support/sim_process.h"

int main(int argc, char** argv) {
    using namespace velmora;
    const bool recording = !(argc > 1 && std::string(argv[1]) == "--no-recording");
    SetRecording(recording);
    constexpr int kExchanges = 1000;
    constexpr int kBaud = 38400;
    constexpr int kFormat = 0;
    constexpr int kTurnaroundMs = 2;

    test::SimProcess sim({"--baud", std::to_string(kBaud), "--format", std::to_string(kFormat),
                          "--turnaround", std::to_string(kTurnaroundMs)});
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

    const ModbusRequest request = ModbusRequest::Read(1, kRegModelCode, 1);
    int failed = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kExchanges; ++i)
        if (!Exchange(request).ok(request)) ++failed;
    double measured =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    port.Close();

    const double perExchange = bench::ExchangeLimitSeconds(8, ExpectedAnswerLength(request), kBaud,
                                                           kFormat, kTurnaroundMs / 1000.0);
    const double limit = perExchange * kExchanges;

    std::printf("recording %s\n", recording ? "on" : "off");
    std::printf("exchanges %d, failed %d\n", kExchanges, failed);
    std::printf("measured %.3f s (%.3f ms an exchange)\n", measured, measured * 1000 / kExchanges);
    std::printf("physical limit %.3f s (%.3f ms an exchange)\n", limit, perExchange * 1000);
    std::printf("ratio %.3f\n", measured / limit);
    return failed == 0 ? 0 : 1;
}
