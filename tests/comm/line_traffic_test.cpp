// SPDX-License-Identifier: GPL-3.0-or-later
// What the line records of its traffic: the bounded ring, the verdict of each injected fault,
// the statistics per address, and the checks the line makes by itself.
#include <gtest/gtest.h>

#include <numeric>

#include "comm/line_traffic.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using test::SimProcess;

ExchangeRecord RecordOf(int address) {
    ExchangeRecord r;
    r.request = {static_cast<std::uint8_t>(address), 0x08, 0, 0, 0, 0, 0, 0};
    r.verdict = Verdict::kAnswered;
    return r;
}

TEST(ExchangeRing, KeepsTheNewestUpToItsBound) {
    ExchangeRing small(3);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(small.Add(RecordOf(i)), static_cast<std::uint64_t>(i));
    EXPECT_EQ(small.size(), 3u);
    std::vector<ExchangeRecord> all = small.Since(0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.front().sequence, 3u);
    EXPECT_EQ(all.back().sequence, 5u);
    EXPECT_EQ(all.back().address(), 5);
    ASSERT_EQ(small.Since(4).size(), 1u);
    EXPECT_TRUE(small.Since(5).empty());
    small.Clear();
    EXPECT_TRUE(small.Since(0).empty());
    EXPECT_EQ(small.Add(RecordOf(6)), 6u);  // numbers go on

    ExchangeRing ring;  // the line's own size
    for (std::size_t i = 0; i < kExchangeRingCapacity + 5; ++i)
        ring.Add(RecordOf(1));
    EXPECT_EQ(ring.size(), kExchangeRingCapacity);
    EXPECT_EQ(ring.Since(0).front().sequence, 6u);
}

TEST(ExchangeLine, OneExchangeALineAsTheTraceAndTheSavedFileShowIt) {
    ExchangeRecord r;
    r.time = std::chrono::system_clock::now();
    r.port = "COM3";
    r.request = {0x01, 0x03, 0x0C, 0x01, 0x00, 0x01, 0xD6, 0xDA};
    r.answer = {0x01, 0x03, 0x02, 0x01, 0xB8, 0xB8, 0x0A};
    r.lastByteUs = 4349;
    r.verdict = Verdict::kAnswered;
    const std::string time = LocalTimeText(r.time);
    EXPECT_EQ(FormatExchangeLine(r),
              time + " COM3 01 03 0C 01 00 01 D6 DA -> 01 03 02 01 B8 B8 0A 4.3 answered");
    r.answer = {0x01, 0x83, 0x02, 0xC0, 0xF1};
    r.verdict = Verdict::kException;
    r.exceptionCode = 2;
    EXPECT_EQ(FormatExchangeLine(r),
              time + " COM3 01 03 0C 01 00 01 D6 DA -> 01 83 02 C0 F1 4.3 exception 2");
    r.answer.clear();
    r.lastByteUs = -1;
    r.verdict = Verdict::kNoAnswer;
    r.check = true;
    EXPECT_EQ(FormatExchangeLine(r), time + " COM3 01 03 0C 01 00 01 D6 DA -> - - no answer check");
    r.check = false;
    r.notSent = true;
    EXPECT_EQ(FormatExchangeLine(r),
              time + " COM3 01 03 0C 01 00 01 D6 DA -> - - no answer not sent");
}

class LineTraffic : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--quiet"});
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        ASSERT_TRUE(SerialPort().OpenDevice(sim_->slavePath(), 9600, 0, "COM7"));
        ResponseDelayMs = test::kAnswerWaitMs;
        opened_ = Last();
    }
    void TearDown() override {
        SerialPort().Close();
        ResponseDelayMs = 0;
    }
    void Control(const std::string& line) {
        ASSERT_EQ(sim_->Command(line).rfind("ok", 0), 0u) << line;
    }
    // An echo whose data no earlier one had: it is its own check.
    ModbusAnswer FreshEcho(int address = 1) {
        ModbusRequest echo = ModbusRequest::Echo(address);
        echo.bytes[5] = static_cast<std::uint8_t>(++data_);
        echo.bytes[4] = static_cast<std::uint8_t>(data_ >> 8);
        echo.Seal();
        return Exchange(echo);
    }
    // The records made since `after`.
    std::vector<ExchangeRecord> Since(std::uint64_t after) { return TrafficRing().Since(after); }
    std::uint64_t Last() {
        std::vector<ExchangeRecord> all = TrafficRing().Since(0);
        return all.empty() ? 0 : all.back().sequence;
    }

    std::unique_ptr<SimProcess> sim_;
    std::uint64_t opened_ = 0;  // the last record before the line was opened
    int data_ = 0x100;
};

TEST_F(LineTraffic, EachInjectedFaultGetsItsVerdictAndTheCountsAddUp) {
    struct Case {
        const char* fault;  // a control line, or "" for a read of a register the converter lacks
        Verdict verdict;
    } cases[] = {
        {"fault drop 1", Verdict::kNoAnswer},
        {"fault corrupt 1", Verdict::kCrcError},
        {"fault truncate 1", Verdict::kWrongLength},
        {"fault wrong-address 1", Verdict::kWrongAddress},
        {"fault late 1", Verdict::kNoAnswer},
        {"", Verdict::kException},
    };
    // Late past the answer wait.
    Control("fault late-ms 800");
    ASSERT_EQ(FreshEcho().verdict, Verdict::kAnswered);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::uint64_t before = Last();
        if (*c.fault) {
            Control(c.fault);
            EXPECT_EQ(FreshEcho().verdict, c.verdict);
            std::string off = c.fault;
            Control(off.replace(off.size() - 1, 1, "0"));
        } else {
            EXPECT_EQ(Exchange(ModbusRequest::Read(1, 0x7777, 1)).verdict, c.verdict);
        }
        std::vector<ExchangeRecord> made = Since(before);
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.front().verdict, c.verdict);
        EXPECT_EQ(made.front().port, "COM7");
        // Back in step: the next fresh echo is answered (a late answer may still drown one).
        bool answered = false;
        for (int i = 0; i < 4 && !answered; ++i)
            answered = FreshEcho().verdict == Verdict::kAnswered;
        EXPECT_TRUE(answered);
    }

    // The counts of address 1 since the line was opened are those of the counted records, and
    // add up.
    std::optional<AddressStatistics> s = TrafficStatistics().Of(1);
    ASSERT_TRUE(s.has_value());
    std::array<long, kVerdictCount> recorded{};
    long requests = 0;
    for (const ExchangeRecord& r : Since(opened_)) {
        if (!r.counted() || r.address() != 1) continue;
        ++recorded[static_cast<int>(r.verdict)];
        ++requests;
    }
    EXPECT_EQ(s->requests, requests);
    EXPECT_EQ(s->requests, std::accumulate(s->verdicts.begin(), s->verdicts.end(), 0L));
    EXPECT_EQ(s->verdicts, recorded);
    for (Verdict v : {Verdict::kNoAnswer, Verdict::kCrcError, Verdict::kWrongLength,
                      Verdict::kWrongAddress, Verdict::kException})
        EXPECT_GE(s->count(v), 1) << VerdictName(v);
    EXPECT_GT(s->timed, 0);
    EXPECT_LE(s->minUs, s->meanUs());
    EXPECT_LE(s->meanUs(), s->maxUs);
}

// After a read went unanswered, the line's own echo goes before the next read: recorded and
// marked, but counted for nobody.
TEST_F(LineTraffic, TheLinesOwnChecksAreRecordedMarkedAndNotCounted) {
    ModbusRequest read = ModbusRequest::Read(1, kRegModelCode, 1);
    ASSERT_TRUE(Exchange(read).ok(read));  // (the station's first check comes with it)
    const AddressStatistics before = TrafficStatistics().Of(1).value_or(AddressStatistics{});
    const std::uint64_t last = Last();
    Control("fault drop 1");
    EXPECT_FALSE(Exchange(read).ok(read));
    Control("fault drop 0");
    EXPECT_TRUE(Exchange(read).ok(read));

    std::vector<ExchangeRecord> made = Since(last);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_FALSE(made[0].check);
    EXPECT_EQ(made[0].verdict, Verdict::kNoAnswer);
    EXPECT_TRUE(made[1].check);
    EXPECT_EQ(made[1].function(), kFunctionEcho);
    EXPECT_EQ(made[1].verdict, Verdict::kAnswered);
    EXPECT_FALSE(made[2].check);
    EXPECT_EQ(made[2].verdict, Verdict::kAnswered);
    const AddressStatistics after = *TrafficStatistics().Of(1);
    EXPECT_EQ(after.requests - before.requests, 2);
    EXPECT_EQ(after.count(Verdict::kAnswered) - before.count(Verdict::kAnswered), 1);
    EXPECT_EQ(after.count(Verdict::kNoAnswer) - before.count(Verdict::kNoAnswer), 1);
}

// A check drowned by other traffic (here a spoilt frame) is made once more, and the read goes
// out after the second one was answered.
TEST_F(LineTraffic, ACheckThatHearsASpoiltFrameIsMadeAgain) {
    ModbusRequest read = ModbusRequest::Read(1, kRegModelCode, 1);
    ASSERT_TRUE(Exchange(read).ok(read));
    // Answers from here: the echo's, the read's (dropped), the first check's (corrupted), then
    // good ones.
    Control("fault corrupt 3");
    Control("fault drop 2");
    ASSERT_EQ(FreshEcho().verdict, Verdict::kAnswered);
    EXPECT_FALSE(Exchange(read).ok(read));
    Control("fault drop 0");
    const std::uint64_t last = Last();
    EXPECT_TRUE(Exchange(read).ok(read));
    Control("fault corrupt 0");

    std::vector<ExchangeRecord> made = Since(last);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_TRUE(made[0].check);
    EXPECT_EQ(made[0].verdict, Verdict::kCrcError);
    EXPECT_TRUE(made[1].check);
    EXPECT_EQ(made[1].verdict, Verdict::kAnswered);
    EXPECT_FALSE(made[2].check);
    EXPECT_EQ(made[2].request, std::vector<std::uint8_t>(read.bytes.begin(), read.bytes.end()));
    EXPECT_EQ(made[2].verdict, Verdict::kAnswered);
}

// A read waits for an answered check, also the first one after the line was opened: a
// converter still holding a late answer takes no request, so a silent check proves nothing.
// The read kept back is recorded, marked and counted with the check's verdict, and the next
// read checks again.
TEST_F(LineTraffic, AReadWhoseCheckIsNotAnsweredIsKeptBackAndRecorded) {
    ModbusRequest read = ModbusRequest::Read(1, kRegModelCode, 1);
    const std::vector<std::uint8_t> readBytes(read.bytes.begin(), read.bytes.end());
    auto keptBack = [&] {
        const AddressStatistics before = TrafficStatistics().Of(1).value_or(AddressStatistics{});
        const std::uint64_t last = Last();
        Control("fault drop 1");
        ModbusAnswer answer = Exchange(read);
        Control("fault drop 0");
        EXPECT_EQ(answer.verdict, Verdict::kNoAnswer);
        std::vector<ExchangeRecord> made = Since(last);
        ASSERT_EQ(made.size(), 2u);
        EXPECT_TRUE(made[0].check);
        EXPECT_EQ(made[0].verdict, Verdict::kNoAnswer);
        EXPECT_TRUE(made[1].notSent);
        EXPECT_FALSE(made[1].check);
        EXPECT_EQ(made[1].request, readBytes);
        EXPECT_TRUE(made[1].answer.empty());
        EXPECT_EQ(made[1].verdict, Verdict::kNoAnswer);
        const AddressStatistics after = *TrafficStatistics().Of(1);
        EXPECT_EQ(after.requests - before.requests, 1);
        EXPECT_EQ(after.count(Verdict::kNoAnswer) - before.count(Verdict::kNoAnswer), 1);
    };
    {
        SCOPED_TRACE("nothing known of the station since the line was opened");
        keptBack();
    }
    ASSERT_TRUE(Exchange(read).ok(read));
    Control("fault drop 1");
    EXPECT_FALSE(Exchange(read).ok(read));
    Control("fault drop 0");
    {
        SCOPED_TRACE("after a lost read");
        keptBack();
    }
    const std::uint64_t last = Last();
    EXPECT_TRUE(Exchange(read).ok(read));
    std::vector<ExchangeRecord> made = Since(last);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(made[0].check);
}

// The late answer of the station's own earlier request, heard while a later request waits, is
// "no answer" for the exchange that heard it, whatever its function and length: that station
// answered late, there is no second master on the line. A read that heard it in its check gets
// in step with a second check and is answered.
TEST_F(LineTraffic, ALateAnswerHeardByALaterRequestIsNoAnswer) {
    const std::string code = "b0.20";
    ASSERT_EQ(sim_->Command("get " + code).rfind("ok", 0), 0u) << "the simulator has no " << code;
    const ModbusRequest model = ModbusRequest::Read(1, kRegModelCode, 1);
    ModbusRequest echo = ModbusRequest::Echo(1);
    echo.bytes[4] = 0x5A;
    echo.Seal();
    struct Case {
        const char* name;
        ModbusRequest late;  // answered past the wait
        ModbusRequest next;  // made at once after it
        Verdict nextEnds;
    } cases[] = {
        {"a write, then a read", ModbusRequest::Write(1, RegisterOfCode(code), 7), model,
         Verdict::kNoAnswer},
        {"an echo, then a read", echo, model, Verdict::kNoAnswer},
        {"a read, then a read of another length", model,
         ModbusRequest::Read(1, kRegMonitorFirst, 3), Verdict::kAnswered},
    };
    // Past the late request's wait by a margin a loaded machine keeps, and well within the
    // long wait of the request made next.
    Control("fault late-ms " + std::to_string(test::kAnswerWaitMs * 7 / 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Exchange(model).ok(model));  // in step, with no answer on its way
        const AddressStatistics before = TrafficStatistics().Of(1).value_or(AddressStatistics{});
        Control("fault late 1");
        EXPECT_EQ(Exchange(c.late).verdict, Verdict::kNoAnswer);
        Control("fault late 0");
        const std::uint64_t last = Last();
        ResponseDelayMs = 3 * test::kAnswerWaitMs;
        EXPECT_EQ(Exchange(c.next).verdict, c.nextEnds);
        ResponseDelayMs = test::kAnswerWaitMs;

        std::vector<ExchangeRecord> made = Since(last);
        ASSERT_FALSE(made.empty());
        ASSERT_FALSE(made[0].answer.empty()) << "the late answer was not heard";
        EXPECT_EQ(made[0].answer[1], c.late.function());
        EXPECT_EQ(made[0].verdict, Verdict::kNoAnswer);
        const AddressStatistics after = *TrafficStatistics().Of(1);
        for (Verdict v : {Verdict::kWrongFunction, Verdict::kWrongLength})
            EXPECT_EQ(after.count(v), before.count(v)) << VerdictName(v);
    }
}

// Boot-loader frames carry no station address: even a frame that looks like a read to a
// station out of step goes out alone, is recorded as raw and is counted for nobody, and it does
// not put the station back in step.
TEST_F(LineTraffic, BootLoaderFramesGetNoCheckAndAreNotCounted) {
    ModbusRequest read = ModbusRequest::Read(1, kRegModelCode, 1);
    Control("fault drop 1");
    EXPECT_FALSE(Exchange(read).ok(read));
    Control("fault drop 0");
    const long requests = TrafficStatistics().Of(1).value_or(AddressStatistics{}).requests;

    std::uint64_t last = Last();
    EXPECT_EQ(ExchangeRaw(read.bytes.data(), 8, 7).count, 7);
    std::vector<ExchangeRecord> made = Since(last);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].raw);
    EXPECT_FALSE(made[0].check);
    EXPECT_EQ(TrafficStatistics().Of(1)->requests, requests);

    last = Last();
    EXPECT_TRUE(Exchange(read).ok(read));
    made = Since(last);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(made[0].check);
}

// A write's answer repeats it whole and names its function: after a lost one, neither the
// next read nor the next write needs a check before it (its late answer cannot pass for
// theirs), while the same write again does.
TEST_F(LineTraffic, ALostWriteNeedsNoCheckBeforeOtherRequests) {
    const std::string code = "b0.20";
    ASSERT_EQ(sim_->Command("get " + code).rfind("ok", 0), 0u) << "the simulator has no " << code;
    const int reg = RegisterOfCode(code);
    ModbusRequest read = ModbusRequest::Read(1, reg, 1);
    ASSERT_TRUE(Exchange(read).ok(read));
    Control("fault drop 1");
    ModbusRequest lost = ModbusRequest::Write(1, reg, 7);
    EXPECT_FALSE(Exchange(lost).ok(lost));
    Control("fault drop 0");

    std::uint64_t last = Last();
    ModbusAnswer got = Exchange(read);
    ASSERT_TRUE(got.ok(read));
    EXPECT_EQ(sim_->Command("get " + code), "ok " + std::to_string(got.Register(0)));
    EXPECT_EQ(Since(last).size(), 1u);

    Control("fault drop 1");
    EXPECT_FALSE(Exchange(lost).ok(lost));
    Control("fault drop 0");
    last = Last();
    ModbusRequest write = ModbusRequest::Write(1, reg, 8);
    EXPECT_TRUE(Exchange(write).ok(write));
    std::vector<ExchangeRecord> made = Since(last);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(made[0].check);
    EXPECT_EQ(sim_->Command("get " + code), "ok 8");

    Control("fault drop 1");
    EXPECT_FALSE(Exchange(lost).ok(lost));
    Control("fault drop 0");
    last = Last();
    EXPECT_TRUE(Exchange(lost).ok(lost));
    made = Since(last);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(made[0].check);
    EXPECT_EQ(made[1].function(), kFunctionWrite);
}

}  // namespace
}  // namespace velmora
