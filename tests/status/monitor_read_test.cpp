// SPDX-License-Identifier: GPL-3.0-or-later
// The read of the monitoring registers against the simulated converter: one frame where the
// converter takes it, two where it refuses the long read (remembered as uploads remember it),
// and the same values either way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "comm/line_traffic.h"
#include "status/monitor_sample.h"
#include "support/line_fixture.h"
#include "workflows/transfer.h"

namespace velmora {
namespace {

using test::Control;
using test::SimRegister;

// (first register, count) of the monitoring reads that went out since record `after`.
std::vector<std::pair<int, int>> MonitorFramesSince(std::uint64_t after) {
    std::vector<std::pair<int, int>> frames;
    for (const ExchangeRecord& r : TrafficRing().Since(after)) {
        if (r.notSent || r.function() != kFunctionRead || r.registerAddress() < kRegMonitorFirst ||
            r.registerAddress() >= kRegMonitorFirst + kMonitorRegisterCount)
            continue;
        frames.emplace_back(r.registerAddress(), (r.request[4] << 8) | r.request[5]);
    }
    return frames;
}

std::uint64_t LastRecord() {
    const std::vector<ExchangeRecord> all = TrafficRing().Since(0);
    return all.empty() ? 0 : all.back().sequence;
}

class MonitorReadTest : public test::LineFixture {
  protected:
    void SetUp() override {
        LineFixture::SetUp();
        ForgetBlockRefusals();
    }
};

TEST_F(MonitorReadTest, OneFrameWhereTheConverterTakesItTwoWhereItRefuses) {
    using Frames = std::vector<std::pair<int, int>>;
    const Frames whole = {{0x0D00, 21}};
    const Frames refused = {{0x0D00, 21}, {0x0D00, 12}, {0x0D0C, 9}};
    const Frames two = {{0x0D00, 12}, {0x0D0C, 9}};
    struct Case {
        const char* converter;
        std::vector<std::string> sim;
        std::vector<Frames> reads;  // the frames of each read in turn
        bool remembered;
    };
    const Case cases[] = {
        {"Takes", {}, {whole, whole, whole}, false},
        // Parameters refused in blocks: the monitoring registers are no parameters.
        {"NoParameterBlocks", {"--no-block-reads"}, {whole, whole}, false},
        // The second refusal is remembered; from then on the long read is not asked.
        {"Refuses", {"--max-block", "12"}, {refused, refused, two, two}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.converter);
        std::unique_ptr<test::SimProcess> sim = StartSim(c.sim);
        ASSERT_TRUE(sim);
        OpenLine(*sim, 9600, 0);
        for (int k = 0; k < kMonitorRegisterCount; ++k)
            Control(*sim, "set " + std::to_string(kRegMonitorFirst + k) + " " +
                              std::to_string(100 + 7 * k));
        MonitorRead monitor(c.converter);
        for (std::size_t n = 0; n < c.reads.size(); ++n) {
            SCOPED_TRACE(n);
            const std::uint64_t before = LastRecord();
            RegisterImage image;
            ASSERT_TRUE(monitor.Read(1, image));
            EXPECT_EQ(MonitorFramesSince(before), c.reads[n]);
            EXPECT_TRUE(image.firstBlockRead && image.secondBlockRead);
            for (int k = 0; k < kMonitorRegisterCount; ++k)
                EXPECT_EQ(image.Monitor(kRegMonitorFirst + k), 100 + 7 * k) << k;
        }
        EXPECT_EQ(StationRefusesBlockReads(c.converter), c.remembered);
        SerialPort().Close();
    }
}

// A converter an upload found refusing block reads is read in two frames from the start; one
// that does not answer costs one frame, and it is no refusal.
TEST_F(MonitorReadTest, WhatUploadsLearnedAndASilentConverter) {
    std::unique_ptr<test::SimProcess> sim = StartSim({});
    ASSERT_TRUE(sim);
    OpenLine(*sim, 9600, 0);
    RememberBlockRefusal("Pump_01V03");
    MonitorRead known("Pump_01V03");
    RegisterImage image;
    std::uint64_t before = LastRecord();
    ASSERT_TRUE(known.Read(1, image));
    EXPECT_EQ(MonitorFramesSince(before),
              (std::vector<std::pair<int, int>>{{0x0D00, 12}, {0x0D0C, 9}}));

    Control(*sim, "silent on");
    MonitorRead silent("Silent");
    for (int n = 0; n < 3; ++n) {
        before = LastRecord();
        RegisterImage none;
        EXPECT_FALSE(silent.Read(1, none));
        EXPECT_FALSE(none.firstBlockRead || none.secondBlockRead);
        EXPECT_LE(MonitorFramesSince(before).size(), 1u);
    }
    EXPECT_FALSE(StationRefusesBlockReads("Silent"));
}

// A sample is the status word and all 21 registers; without the status word there is none.
TEST_F(MonitorReadTest, ASampleIsTheStatusWordAndTheRegisters) {
    std::unique_ptr<test::SimProcess> sim = StartSim({"--max-block", "12"});
    ASSERT_TRUE(sim);
    OpenLine(*sim, 9600, 0);
    Control(*sim, "trip 21");
    Control(*sim, "set 0x0D14 8");
    MonitorRead monitor("Sample");
    std::optional<MonitorSample> sample = ReadMonitorSample(1, monitor);
    ASSERT_TRUE(sample.has_value());
    EXPECT_TRUE(sample->image.Complete());
    EXPECT_EQ(sample->image.Status(), SimRegister(*sim, "0x5000"));
    EXPECT_EQ(sample->image.Monitor(0x0D14), 8);
    Control(*sim, "silent on");
    EXPECT_FALSE(ReadMonitorSample(1, monitor).has_value());
}

}  // namespace
}  // namespace velmora
