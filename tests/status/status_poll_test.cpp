// SPDX-License-Identifier: GPL-3.0-or-later
// The status page's poll cycle and its command queue against the simulated converter, with the
// control source and the terminal functions kept in a station's table.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "data/parameter_table.h"
#include "pages/value_edit_rules.h"
#include "status/control_source.h"
#include "status/converter_words.h"
#include "status/status_display.h"
#include "status/status_poll.h"
#include "status/terminal_functions.h"
#include "support/line_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::Control;
using test::SimRegister;

constexpr int kAddress = 1;
constexpr char kTable[] = "Pump_01V03";

class StatusPollTest : public test::LineFixture {
  protected:
    void SetUp() override {
        LineFixture::SetUp();
        MakeStationTable(kTable, "01V03");
        sim_ = StartSim({"--baud", "38400", "--version", "01V03"});
        ASSERT_TRUE(sim_);
        // Quick ramps: the tests wait for the motor, not for the clock.
        for (const char* quick : {"set b1.08 2", "set b1.09 2", "set S3.01 2", "set S3.02 2"})
            Control(*sim_, quick);
        OpenLine(*sim_, 38400, 0);
        // As after the station online check identified the converter.
        StationOnline = true;
        StationConfirmed = true;
        poll_ = std::make_unique<StatusPoll>();
    }
    void TearDown() override {
        if (poll_) {
            EXPECT_TRUE(poll_->WaitIdle(5s));
        }
        poll_.reset();
        LineFixture::TearDown();
    }

    // One cycle of the shown page, and its result.
    PollResult Cycle() {
        TickResult tick = poll_->Tick(true, kAddress);
        EXPECT_EQ(tick.state, PollState::Monitoring);
        std::optional<PollResult> result = poll_->WaitResult(5s);
        EXPECT_TRUE(result.has_value());
        return result.value_or(PollResult{});
    }
    // Cycles until the condition holds for a result; the last result (the test fails after a
    // hundred cycles).
    PollResult CycleUntil(const std::function<bool(const PollResult&)>& condition) {
        PollResult r;
        for (int i = 0; i < 100; ++i)
            if (condition(r = Cycle())) return r;
        ADD_FAILURE() << "the converter did not get there";
        return r;
    }
    std::string Commands() { return sim_->Command("commands"); }

    // The page's control source and a checked Communication box, as the page would keep them.
    ControlSource Source() { return ControlSource(*user_, kTable, *default_, "01V03"); }

    std::unique_ptr<test::SimProcess> sim_;
    std::unique_ptr<StatusPoll> poll_;
};

bool Running(const PollResult& r) {
    return r.image.statusRead && (r.image.status & kStatusRunning);
}

// Clicks within one poll cycle: the last one wins, but a Stop waiting is never replaced, so the
// motor never starts against the operator's last Stop; a click not sent is told as such.
TEST_F(StatusPollTest, OneCommandACycleTheLastClickWinsButNothingReplacesAStop) {
    struct Case {
        std::vector<Action> clicks;
        std::vector<QueueOutcome> outcomes;
        const char* sent;  // the simulator's log of command words
    };
    using Q = QueueOutcome;
    const Case cases[] = {
        {{Action::Run, Action::Run}, {Q::Queued, Q::Queued}, "ok 0x4000=0x0081"},
        {{Action::Run, Action::Stop, Action::FaultReset},
         {Q::Queued, Q::Replaced, Q::Ignored},
         "ok 0x4000=0x0088"},
        {{Action::Stop, Action::Run}, {Q::Queued, Q::Ignored}, "ok 0x4000=0x0088"},
        {{Action::Stop, Action::JogPress}, {Q::Queued, Q::Ignored}, "ok 0x4000=0x0088"},
        {{Action::Run, Action::Reverse}, {Q::Queued, Q::Replaced}, "ok 0x4000=0x0084"},
        {{Action::Run, Action::JogPress}, {Q::Queued, Q::Replaced}, "ok 0x4000=0x0082"},
        // Press and release within one cycle: only the release goes out.
        {{Action::JogPress, Action::JogRelease}, {Q::Queued, Q::Queued}, "ok 0x4000=0x0080"},
        // A Stop clicked over a jog still waiting: the release, at once, and the Stop.
        {{Action::JogPress, Action::Stop, Action::JogRelease},
         {Q::Queued, Q::Replaced, Q::Queued},
         "ok 0x4000=0x0080 0x4000=0x0088"},
    };
    Cycle();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        ASSERT_TRUE(poll_->WaitIdle(5s));
        Commands();
        for (std::size_t k = 0; k < c.clicks.size(); ++k)
            EXPECT_EQ(poll_->Queue(c.clicks[k]), c.outcomes[k]) << k;
        // A release goes out by a cycle of its own; what waits behind it, by the next.
        CycleUntil([](const PollResult& r) { return !r.commandPending; });
        ASSERT_TRUE(poll_->WaitIdle(5s));
        EXPECT_EQ(Commands(), c.sent);
    }
    // A set-point waits apart (another register): Set and Run, or Stop and Set, in one cycle
    // send both; a second set-point replaces the first.
    ASSERT_TRUE(poll_->WaitIdle(5s));
    EXPECT_EQ(poll_->QueueSetPoint(1000), QueueOutcome::Queued);
    EXPECT_EQ(poll_->Queue(Action::Stop), QueueOutcome::Queued);
    EXPECT_EQ(poll_->QueueSetPoint(1200), QueueOutcome::Replaced);
    CycleUntil([](const PollResult& r) { return !r.commandPending; });
    ASSERT_TRUE(poll_->WaitIdle(5s));
    EXPECT_EQ(Commands(), "ok 0x4001=0x04B0 0x4000=0x0088");
}

TEST_F(StatusPollTest, FourMissedAnswersStopMonitoringAndDropWhatWaits) {
    ASSERT_TRUE(Cycle().image.statusRead);
    Control(*sim_, "silent on");
    // Each cycle misses a monitoring block and the status word.
    PollResult first = Cycle();
    EXPECT_FALSE(first.monitoringStopped);
    EXPECT_TRUE(StationOnline);
    PollResult second = Cycle();
    EXPECT_TRUE(second.monitoringStopped);
    EXPECT_FALSE(StationOnline);
    EXPECT_TRUE(second.image.statusRead);  // the last values read stay, marked as such

    // A command clicked before the page learned of it never goes out, even when the converter
    // answers again later.
    EXPECT_EQ(poll_->Queue(Action::Run), QueueOutcome::Queued);
    TickResult tick = poll_->Tick(true, kAddress);
    EXPECT_EQ(tick.state, PollState::Stopped);
    EXPECT_TRUE(tick.commandDropped);
    EXPECT_FALSE(StationConfirmed);
    EXPECT_FALSE(StatusPageMonitoring);
    EXPECT_EQ(poll_->Queue(Action::Stop), QueueOutcome::Refused);

    Control(*sim_, "silent off");
    StationOnline = true;  // the station online check identified it again
    StationConfirmed = true;
    EXPECT_TRUE(Cycle().image.statusRead);
    ASSERT_TRUE(poll_->WaitIdle(5s));
    EXPECT_EQ(Commands(), "ok");
}

// The adapter pulled out while the page monitors: the cycle in flight ends at once instead of
// counting four missed answers, the line is closed and polling stops, and why waits to be told.
TEST_F(StatusPollTest, APulledLineEndsMonitoringAtOnce) {
    ASSERT_TRUE(Cycle().image.statusRead);
    ResponseDelayMs = 3000;  // a cycle that sat out its waits would show
    const std::string path = sim_->slavePath();
    sim_->Stop();
    const auto pulled = std::chrono::steady_clock::now();
    EXPECT_EQ(poll_->Tick(true, kAddress).state, PollState::Monitoring);
    std::optional<PollResult> last = poll_->WaitResult(5s);
    EXPECT_LT(std::chrono::steady_clock::now() - pulled, 1s);
    ASSERT_TRUE(last.has_value());
    EXPECT_FALSE(last->sampled);
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_FALSE(NetworkConnected.load());
    EXPECT_EQ(poll_->Tick(true, kAddress).state, PollState::LineClosed);
    EXPECT_FALSE(StatusPageMonitoring.load());
    EXPECT_EQ(SerialPort::TakeLineFailureNotice(), "The serial adapter " + path + " was removed.");
}

// After a pause the first cycle reads one monitoring block: with the other read before the
// pause it would be no true picture of the converter, so the image holds only what was read
// since monitoring resumed.
TEST_F(StatusPollTest, MonitoringResumesWithNothingReadBeforeThePause) {
    struct Case {
        const char* pause;
        std::function<void()> stop, resume;
    };
    const Case cases[] = {
        {"the page is hidden", [&] { poll_->Tick(false, kAddress); }, [] {}},
        {"the station stopped answering",
         [&] {
             StationOnline = false;
             EXPECT_EQ(poll_->Tick(true, kAddress).state, PollState::Stopped);
         },
         [] { StationOnline = StationConfirmed = true; }},
        {"the line was taken",
         [&] {
             NetworkConnected = false;
             EXPECT_EQ(poll_->Tick(true, kAddress).state, PollState::LineClosed);
         },
         [] { NetworkConnected = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause);
        Cycle();
        ASSERT_TRUE(Cycle().image.Complete());
        c.stop();
        if (NetworkConnected) {
            // A jog's release sent during the pause reads nothing: no sample of the converter.
            ASSERT_EQ(poll_->Queue(Action::JogRelease), QueueOutcome::Queued);
            ASSERT_TRUE(poll_->WaitIdle(5s));
            std::optional<PollResult> released = poll_->TakeResult();
            ASSERT_TRUE(released.has_value());
            EXPECT_FALSE(released->sampled);
        }
        c.resume();
        PollResult first = Cycle();
        EXPECT_TRUE(first.image.statusRead);
        EXPECT_NE(first.image.firstBlockRead, first.image.secondBlockRead);
        EXPECT_FALSE(first.image.Complete());
        EXPECT_FALSE(first.sampled);
        PollResult second = Cycle();
        EXPECT_TRUE(second.image.Complete());
        EXPECT_TRUE(second.sampled);
    }
}

TEST_F(StatusPollTest, ControlSourceOfTheConverterChecksTheBoxOnlyForFiveAndTwo) {
    struct Case {
        int frequencySource, commandSource;
        bool checked;
    };
    const Case cases[] = {{5, 2, true}, {0, 0, false}, {5, 0, false}, {0, 2, false}, {2, 5, false}};
    ControlSource source = Source();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequencySource << "/" << c.commandSource);
        Control(*sim_, "set b1.00 " + std::to_string(c.frequencySource));
        Control(*sim_, "set b1.02 " + std::to_string(c.commandSource));
        PollResult r = Cycle();
        ASSERT_TRUE(r.controlSource.has_value());
        Result<bool> checked = source.OnRead(*r.controlSource);
        ASSERT_TRUE(checked.ok()) << checked.error();
        EXPECT_EQ(*checked, c.checked);
        // The values read are the station's now.
        EXPECT_EQ(*GetCurrentValue(*user_, kTable, "b1.00"), std::to_string(c.frequencySource));
        EXPECT_EQ(*GetCurrentValue(*user_, kTable, "b1.02"), std::to_string(c.commandSource));
        StatusDisplay d = DescribeStatus(PollState::Monitoring, r.image, *checked);
        EXPECT_EQ(d.commandsEnabled, c.checked);
        EXPECT_EQ(d.runEnabled, c.checked);
    }
}

TEST_F(StatusPollTest, HandingControlBackWritesValuesThatWereInUse) {
    struct Case {
        ControlSourcePair converter;  // what the converter holds when the page starts
        ControlSourcePair table;      // what the station's table holds then
        ControlSourcePair written;
        RestoreOrigin origin;
    };
    const Case cases[] = {
        {{1, 1}, {3, 0}, {1, 1}, RestoreOrigin::Converter},
        // Already under line control: the table's pair from before, or else the factory's.
        {{5, 2}, {3, 1}, {3, 1}, RestoreOrigin::StationTable},
        {{5, 2}, {5, 2}, {0, 0}, RestoreOrigin::FactoryDefaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.converter.frequencySource << "/" << c.converter.commandSource);
        ASSERT_TRUE(
            *SetCurrentValue(*user_, kTable, "b1.00", std::to_string(c.table.frequencySource)));
        ASSERT_TRUE(
            *SetCurrentValue(*user_, kTable, "b1.02", std::to_string(c.table.commandSource)));
        Control(*sim_, "set b1.00 " + std::to_string(c.converter.frequencySource));
        Control(*sim_, "set b1.02 " + std::to_string(c.converter.commandSource));
        ControlSource source = Source();
        ASSERT_TRUE(source.OnRead(*Cycle().controlSource).ok());

        // Take control: the writes go out, and the read after them shows line control.
        ASSERT_TRUE(source.TakeControl().ok());
        EXPECT_EQ(poll_->QueueControlSource(kLineControl), QueueOutcome::Queued);
        PollResult taken = Cycle();
        ASSERT_EQ(taken.sent.size(), 2u);
        EXPECT_EQ(taken.controlSource, kLineControl);
        EXPECT_TRUE(*source.OnRead(*taken.controlSource));

        Result<ControlRestore> restore = source.GiveBack();
        ASSERT_TRUE(restore.ok()) << restore.error();
        EXPECT_EQ(restore->pair, c.written);
        EXPECT_EQ(restore->origin, c.origin);
        // The table learns of the pair once its write is queued, not before.
        EXPECT_EQ(*GetCurrentValue(*user_, kTable, "b1.00"), "5");
        EXPECT_EQ(poll_->QueueControlSource(restore->pair), QueueOutcome::Queued);
        ASSERT_TRUE(source.Written(restore->pair).ok());
        EXPECT_EQ(*GetCurrentValue(*user_, kTable, "b1.00"),
                  std::to_string(c.written.frequencySource));
        EXPECT_EQ(Cycle().controlSource, c.written);
        EXPECT_EQ(SimRegister(*sim_, "b1.00"), c.written.frequencySource);
        EXPECT_EQ(SimRegister(*sim_, "b1.02"), c.written.commandSource);
    }
}

// A factory table without the pair cannot give control back; the operator is told so in the
// language in use, and nothing is stored.
TEST_F(StatusPollTest, NoFactoryPairToGiveBackIsToldInTheLanguageInUse) {
    for (const char* code : {"b1.00", "b1.02"}) {
        Result<long long> row = default_->FindFirstRow("01V03", "Code", Cell::Text(code));
        ASSERT_TRUE(row.ok() && *row > 0) << code;
        ASSERT_TRUE(default_->DeleteRow("01V03", *row).ok());
    }
    ASSERT_TRUE(SetCurrentValue(*user_, kTable, "b1.00", "5").ok());
    ASSERT_TRUE(SetCurrentValue(*user_, kTable, "b1.02", "2").ok());
    ControlSource source = Source();
    ASSERT_TRUE(source.OnRead(kLineControl).ok());
    AppState::Get().SetLanguageFile(std::string(VELMORA_SOURCE_DIR) +
                                    "/data/language/Multi_de.ini");
    Result<ControlRestore> restore = source.GiveBack();
    AppState::Get().SetLanguageFile("");
    ASSERT_FALSE(restore.ok());
    EXPECT_EQ(restore.error(), "Der Werkstabelle 01V03 fehlt b1.00 oder b1.02.");
    EXPECT_EQ(*GetCurrentValue(*user_, kTable, "b1.02"), "2");
}

TEST_F(StatusPollTest, TakeControlSetRunStopReverseAndAFault) {
    ControlSource source = Source();
    ASSERT_FALSE(*source.OnRead(*Cycle().controlSource));
    ASSERT_TRUE(source.TakeControl().ok());
    poll_->QueueControlSource(kLineControl);
    ASSERT_TRUE(*source.OnRead(*Cycle().controlSource));

    // 35.5 Hz within the station's limits b1.07..b1.06.
    Result<EditLimits> limits = FrequencyLimits(*user_, kTable);
    ASSERT_TRUE(limits.ok());
    Result<std::uint16_t> setPoint = SetPointRegister("35.5", limits->minimum, limits->maximum);
    ASSERT_TRUE(setPoint.ok());
    EXPECT_EQ(poll_->QueueSetPoint(*setPoint), QueueOutcome::Queued);
    Cycle();
    EXPECT_EQ(poll_->Queue(Action::Run), QueueOutcome::Queued);
    Cycle();
    EXPECT_TRUE(SimRegister(*sim_, "0x5000") & kStatusRunning);
    PollResult atSpeed = CycleUntil([](const PollResult& r) {
        return r.image.firstBlockRead && r.image.monitor[0] == 3550 && r.image.status == 0x0002;
    });
    StatusDisplay shown = DescribeStatus(PollState::Monitoring, atSpeed.image, true);
    EXPECT_EQ(shown.stateText, "RUNNING");
    EXPECT_EQ(shown.values[0], "35.50");
    EXPECT_EQ(SetFrequencyText(atSpeed.image), "35.50");
    EXPECT_TRUE(shown.stopEnabled);
    EXPECT_FALSE(shown.runEnabled);
    EXPECT_TRUE(ConverterRunning);

    poll_->Queue(Action::Stop);
    CycleUntil([](const PollResult& r) { return r.statusConfirmed && !Running(r); });
    EXPECT_FALSE(ConverterRunning);

    // Reverse, then Run: the run word follows the direction the converter reports.
    poll_->Queue(Action::Reverse);
    PollResult reversed = Cycle();
    EXPECT_TRUE(reversed.statusConfirmed);
    EXPECT_EQ(DescribeStatus(PollState::Monitoring, reversed.image, true).direction,
              Direction::Reverse);
    Commands();
    poll_->Queue(Action::Run);
    CycleUntil([](const PollResult& r) { return Running(r) && (r.image.status & kStatusReverse); });
    EXPECT_EQ(Commands(), "ok 0x4000=0x0085");

    // A fault of the converter: its name, Fault Reset clears it and the motor stays stopped.
    Control(*sim_, "trip 21");
    PollResult fault = Cycle();
    StatusDisplay faulted = DescribeStatus(PollState::Monitoring, fault.image, true);
    EXPECT_EQ(faulted.stateText, "FAULT");
    EXPECT_EQ(faulted.processText, "OH");
    EXPECT_TRUE(faulted.faultResetEnabled);
    EXPECT_FALSE(faulted.runEnabled);
    poll_->Queue(Action::FaultReset);
    PollResult reset = Cycle();
    StatusDisplay cleared = DescribeStatus(PollState::Monitoring, reset.image, true);
    EXPECT_EQ(cleared.stateText, "STOP");
    EXPECT_EQ(cleared.processText, "");
    EXPECT_FALSE(cleared.faultResetEnabled);
    EXPECT_TRUE(cleared.runEnabled);
    EXPECT_EQ(SimRegister(*sim_, "0x0D00"), 0);
}

TEST_F(StatusPollTest, JogReleaseReachesTheConverterWhateverThePageDoes) {
    Control(*sim_, "set b1.00 5");
    Control(*sim_, "set b1.02 2");
    struct Case {
        const char* what;
        std::function<void()> before;  // what happens between press and release
    };
    const Case cases[] = {
        {"the page is hidden",
         [&] { EXPECT_EQ(poll_->Tick(false, kAddress).state, PollState::Idle); }},
        {"a cycle is on the line", [&] { poll_->Tick(true, kAddress); }},
        {"another station is selected",
         [&] {
             StationOnline = false;  // as the station tree does
             EXPECT_EQ(poll_->Tick(true, kAddress + 1).state, PollState::Stopped);
         }},
        {"the station stopped answering",
         [&] {
             StationOnline = false;
             EXPECT_EQ(poll_->Tick(true, kAddress).state, PollState::Stopped);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StationOnline = StationConfirmed = true;
        Cycle();
        EXPECT_EQ(poll_->Queue(Action::JogPress), QueueOutcome::Queued);
        EXPECT_TRUE(poll_->JogHeld());
        CycleUntil([](const PollResult& r) { return (r.image.status & kStatusJogging) != 0; });

        c.before();
        EXPECT_EQ(poll_->Queue(Action::JogRelease), QueueOutcome::Queued);
        EXPECT_FALSE(poll_->JogHeld());
        ASSERT_TRUE(poll_->WaitIdle(5s));
        poll_->TakeResult();
        EXPECT_EQ(SimRegister(*sim_, "0x5000") & kStatusJogging, 0);
    }
    // With the line closed nothing can go out, and nothing is pretended.
    NetworkConnected = false;
    EXPECT_EQ(poll_->Queue(Action::JogRelease), QueueOutcome::Refused);
}

TEST_F(StatusPollTest, TerminalFunctionsOnTheFirstCycleAndEveryFifth) {
    TerminalFunctions terminals(*user_, kTable);
    ASSERT_TRUE(SetCurrentValue(*user_, kTable, "E0.01", "0").ok());
    std::vector<int> readOn;
    for (int cycle = 1; cycle <= 11; ++cycle) {
        if (cycle == 3) Control(*sim_, "set E0.03 8");
        PollResult r = Cycle();
        if (!r.terminals) continue;
        readOn.push_back(cycle);
        Result<bool> changed = terminals.OnRead(*r.terminals);
        ASSERT_TRUE(changed.ok());
        EXPECT_EQ(*changed, cycle != 11) << cycle;  // the first read and the change
    }
    EXPECT_EQ(readOn, (std::vector<int>{1, 6, 11}));
    EXPECT_EQ(*GetCurrentValue(*user_, kTable, "E0.01"), "1");
    Result<std::array<std::string, 5>> names = terminals.Names("Options_EN");
    ASSERT_TRUE(names.ok());
    const std::array<std::string, 5> expected = {"Forward run", "Reverse run",
                                                 "External fault input", "Multi-speed bit 1",
                                                 "Multi-speed bit 2"};
    EXPECT_EQ(*names, expected);
}

}  // namespace
}  // namespace velmora
