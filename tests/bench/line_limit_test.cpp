// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' physical limit against figures worked out by hand, and the exchanges it is
// built from as the traffic record gives them.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "comm/modbus.h"
#include "line_limit.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using bench::LineExchange;
using bench::LineSettings;

TEST(LineLimit, MatchesTheFiguresWorkedOutByHand) {
    struct Case {
        const char* line;
        LineSettings settings;
        std::vector<LineExchange> exchanges;
        double expectedMs;
    };
    const Case cases[] = {
        // 10 bits a character: 1.0417 ms. A single read (8 + 7 bytes) is 15.625 ms on the wire,
        // 2 ms turnaround, 3.5 characters of silence kept as 3646 us: 21.271 ms. A write
        // (8 + 8 bytes, 16.667 ms) followed by the 10 ms pause, which covers the silence:
        // 28.667 ms.
        {"9600 8N1", {9600, 0, 2ms}, {{8, 7}, {8, 8, 10ms}}, 21.271 + 28.6667},
        // 11 bits a character: 0.28646 ms. 3.5 characters are 1.003 ms, so the fixed 1.75 ms
        // silence holds. The 21-register read (8 + 47 bytes) is 15.755 ms on the wire, 5 ms
        // turnaround: 22.505 ms; an echo (8 + 8 bytes, 4.583 ms): 11.333 ms.
        {"38400 8E1", {38400, 1, 5ms}, {{8, 47}, {8, 8}}, 22.5052 + 11.3333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_NEAR(bench::LimitSeconds(c.exchanges, c.settings) * 1000, c.expectedMs, 0.001);
    }
}

// A check the line added is counted, a request kept back is not, an answer counts with the
// bytes that came, and the pause goes only where the rule puts it.
TEST(LineLimit, CountsWhatWentOverTheWire) {
    auto record = [](const ModbusRequest& request, int answerBytes) {
        ExchangeRecord r;
        r.request.assign(request.bytes.begin(), request.bytes.end());
        r.answer.assign(static_cast<std::size_t>(answerBytes), 0);
        return r;
    };
    std::vector<ExchangeRecord> records = {
        record(ModbusRequest::Echo(1), 8),
        record(ModbusRequest::Read(1, kRegMonitorFirst, 21), 47),
        record(ModbusRequest::Write(1, 0x0100, 5), 8),
        record(ModbusRequest::Read(1, kRegStatusWord, 1), 3),
        record(ModbusRequest::Read(1, kRegStatusWord, 1), 0),
    };
    records[0].check = true;
    records[4].notSent = true;
    const std::vector<LineExchange> wire =
        bench::WireExchanges(records, [](const ExchangeRecord& r) {
            return r.function() == kFunctionWrite ? std::chrono::microseconds(10ms) : 0us;
        });
    ASSERT_EQ(wire.size(), 4u);
    const int expected[4][3] = {{8, 8, 0}, {8, 47, 0}, {8, 8, 10000}, {8, 3, 0}};
    for (std::size_t k = 0; k < wire.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(wire[k].requestBytes, expected[k][0]);
        EXPECT_EQ(wire[k].answerBytes, expected[k][1]);
        EXPECT_EQ(wire[k].pauseAfter.count(), expected[k][2]);
    }
}

}  // namespace
}  // namespace velmora
