// SPDX-License-Identifier: GPL-3.0-or-later
// The station online check against the simulator: identification, the status word, the
// failure counter, the three ways it gives up, and the version comparison.
#include <gtest/gtest.h>

#include <thread>

#include "comm/connection.h"
#include "stations/online_check.h"
#include "support/line_fixture.h"

namespace velmora {
namespace {

// The default power for Check, so a pass expects the model the simulator reports unless a case
// passes another power, as the first wrong-target case does.
constexpr char kPower[] = "three phase_4.0kW";  // model code 440, the simulator's default

// Start must run before any Check, since it opens the line to the simulator. failures_ is the
// counter each pass reads and writes, and it keeps its value from one Check to the next within a
// test.
class OnlineCheckTest : public test::LineFixture {
  protected:
    // Each call starts a new simulator with the given extra arguments and replaces the previous
    // one, so the loop in AWrongModelOrVersionDisconnects gets a fresh simulator and line for
    // every case.
    void Start(std::vector<std::string> args = {}) {
        sim_ = StartSim(std::move(args));
        ASSERT_TRUE(sim_);
        OpenLine(*sim_, 9600, 0);
    }
    // Runs one pass with the fixture's version list and shared counter. It checks ListPollIdle
    // after every result, failures and drops included.
    OnlineCheckResult Check(int address = 1, const std::string& power = kPower) {
        OnlineCheckResult r = RunOnlineCheck(address, power, versions_, failures_);
        EXPECT_TRUE(ListPollIdle.load()) << "set again when the pass ends";
        return r;
    }
    // The line dropped and the box shown (as the n-th box of the test).
    void ExpectDropped(const std::string& text, std::size_t n = 1) {
        // Error boxes pile up in prompt_ for the whole test, so only the count and the newest text
        // are compared.
        EXPECT_FALSE(NetworkConnected.load());
        EXPECT_EQ(PortOpen.load(), 0);
        EXPECT_FALSE(SerialPort::IsOpen());
        EXPECT_FALSE(StationOnline.load());
        std::vector<std::string> errors = prompt_.errors();
        ASSERT_EQ(errors.size(), n);
        EXPECT_EQ(errors.back(), text);
    }

    std::unique_ptr<test::SimProcess> sim_;
    // Atomic because a pass also runs on a second thread in
    // NoExchangeOnceTheNetworkIsDisconnected, and the count is read after that thread joins.
    std::atomic<int> failures_{0};
};

TEST_F(OnlineCheckTest, IdentificationThenTheStatusWord) {
    Start({"--version", "01V05"});
    // A nonzero start shows that a successful identification resets the counter.
    failures_ = 3;
    // As timer 3 does it: a second tick before the pass has run starts nothing.
    ASSERT_TRUE(ClaimOnlineCheck());
    EXPECT_FALSE(ClaimOnlineCheck());
    // The claim taken above is not released before this pass, which runs all the same.
    EXPECT_EQ(Check(), OnlineCheckResult::Identified);
    EXPECT_TRUE(StationOnline.load());
    EXPECT_TRUE(StationConfirmed.load());
    EXPECT_EQ(failures_.load(), 0);
    EXPECT_EQ(AppState::Get().Connected().version, "01V05");

    Control(*sim_, "set 0x5000 0x0003");  // running
    // 0x0003 has bit 1 of its low byte set, so the converter counts as running.
    EXPECT_EQ(Check(), OnlineCheckResult::StatusRead);
    EXPECT_TRUE(ConverterRunning.load());
    Control(*sim_, "set 0x5000 0x0100");  // bit 1 of the low byte clear
    EXPECT_EQ(Check(), OnlineCheckResult::StatusRead);
    EXPECT_FALSE(ConverterRunning.load());
    // Status reads keep the line up and raise no box, whatever the status word holds.
    EXPECT_TRUE(NetworkConnected.load());
    EXPECT_TRUE(prompt_.errors().empty());
}

TEST_F(OnlineCheckTest, FiveFailedStatusReadsMakeTheNextCheckIdentifyAgain) {
    Start();
    ASSERT_EQ(Check(), OnlineCheckResult::Identified);
    Control(*sim_, "silent on");
    // Each request to the silent simulator now fails after the no-answer wait. The normal wait
    // comes back with the answering simulator further down.
    ResponseDelayMs = test::kNoAnswerWaitMs;
    for (int i = 1; i < kOnlineCheckFailureLimit; ++i) {
        EXPECT_EQ(Check(), OnlineCheckResult::StatusFailed);
        EXPECT_TRUE(StationConfirmed.load()) << i;
    }
    // The pass that reaches kOnlineCheckFailureLimit only withdraws the confirmation. The station
    // stays online, and the next pass identifies it again.
    EXPECT_EQ(Check(), OnlineCheckResult::StatusFailed);
    EXPECT_FALSE(StationConfirmed.load());
    EXPECT_TRUE(StationOnline.load());

    Control(*sim_, "silent off");
    ResponseDelayMs = test::kAnswerWaitMs;
    // A low byte of 2 has bit 1 set, so the status read after the new identification reports
    // running.
    Control(*sim_, "set 0x5000 2");
    EXPECT_EQ(Check(), OnlineCheckResult::Identified);
    EXPECT_TRUE(StationConfirmed.load());
    EXPECT_EQ(failures_.load(), 0);
    EXPECT_EQ(Check(), OnlineCheckResult::StatusRead);
    EXPECT_TRUE(ConverterRunning.load());
}

// Address 9 never answers: below the limit each pass reports EchoFailed and the line stays open,
// and the pass at the limit drops the line and shows one box.
TEST_F(OnlineCheckTest, AnUnansweredIdentificationGivesUpAtTheFifthFailure) {
    Start();
    ResponseDelayMs = test::kNoAnswerWaitMs;  // nobody has address 9
    for (int i = 1; i < kOnlineCheckFailureLimit; ++i)
        EXPECT_EQ(Check(9), OnlineCheckResult::EchoFailed) << i;
    EXPECT_TRUE(NetworkConnected.load());
    EXPECT_EQ(Check(9), OnlineCheckResult::TargetNotFound);
    ExpectDropped(kTargetNotFoundText);
}

TEST_F(OnlineCheckTest, AWrongModelOrVersionDisconnects) {
    struct Case {
        std::string power;
        std::string control;
        OnlineCheckResult result;
        const char* text;
    } cases[] = {
        {"three phase_0.4kW", "", OnlineCheckResult::WrongTarget, kWrongTargetText},
        {kPower, "model 999", OnlineCheckResult::WrongTarget, kWrongTargetText},
        {kPower, "set 0x0D11 999", OnlineCheckResult::VersionNotSupported,
         kVersionNotSupportedText},
    };
    // Counts boxes across all cases, because each case adds one box to prompt_ while its Start
    // replaces the simulator.
    std::size_t boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Start();
        // An empty control leaves the simulator at its defaults, so only the passed power can
        // mismatch.
        if (!c.control.empty()) Control(*sim_, c.control);
        EXPECT_EQ(Check(1, c.power), c.result);
        ExpectDropped(c.text, ++boxes);
        EXPECT_FALSE(StationConfirmed.load());
    }
}

TEST_F(OnlineCheckTest, NoExchangeOnceTheNetworkIsDisconnected) {
    Start();
    NetworkConnected = false;
    EXPECT_EQ(Check(), OnlineCheckResult::NotConnected);
    EXPECT_FALSE(StationOnline.load());
    // "requests 0 " shows that the refused pass sent nothing to the simulator.
    EXPECT_NE(sim_->Command("stats").find("requests 0 "), std::string::npos);

    // A Disconnection while an established station is being polled: the pass in flight ends
    // without counting a failure, and no box.
    NetworkConnected = true;
    ASSERT_EQ(Check(), OnlineCheckResult::Identified);
    Control(*sim_, "silent on");
    // The long wait keeps the pass waiting for its answer until the Disconnection arrives.
    ResponseDelayMs = 2000;
    // Reads the number after "requests " (9 characters) in the simulator's stats, or -1 when that
    // word is absent.
    auto heard = [&] {
        const std::string stats = sim_->Command("stats");
        const std::size_t at = stats.find("requests ");
        return at == std::string::npos ? -1L : std::stol(stats.substr(at + 9));
    };
    const long before = heard();
    // Check blocks while it waits, so it runs on its own thread and the Disconnection can come
    // from this one.
    std::thread pass([&] { EXPECT_EQ(Check(), OnlineCheckResult::NotConnected); });
    // The Disconnection comes while the pass waits for its answer: once its request has come.
    for (int waited = 0; heard() == before && waited < 5000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Fails if the 5000 ms loop gave up before the request reached the simulator.
    EXPECT_GT(heard(), before);
    Disconnection(std::chrono::milliseconds(10));
    pass.join();
    // A pass cut short by the Disconnection counts no failure.
    EXPECT_EQ(failures_.load(), 0);
    EXPECT_TRUE(prompt_.errors().empty());
}

// 09V09 is missing from the list. As a station version it counts as older, and as a converter
// version it leaves the station not older. Equal versions set neither flag.
TEST(VersionComparison, OlderNewerEqualAndUnknown) {
    const std::vector<std::string> list = {"01V03", "01V05", "02V01"};
    struct Case {
        const char *station, *converter;
        bool differ, older;
    } cases[] = {
        {"01V05", "01V05", false, false}, {"01V03", "02V01", true, true},
        {"02V01", "01V05", true, false},  {"09V09", "01V05", true, true},
        {"01V03", "09V09", true, false},
    };
    for (const Case& c : cases) {
        // Besides returning the order, the call stores both flags in the global atomics checked
        // below.
        VersionOrder v = UpdateVersionFlags(c.station, c.converter, list);
        EXPECT_EQ(v.differ, c.differ) << c.station << " " << c.converter;
        EXPECT_EQ(v.stationOlder, c.older) << c.station << " " << c.converter;
        EXPECT_EQ(VersionsDiffer.load(), c.differ);
        EXPECT_EQ(StationVersionOlder.load(), c.older);
    }
    // The globals outlive the test, so they are reset to false for the tests after it.
    VersionsDiffer = false;
    StationVersionOlder = false;
}

}  // namespace
}  // namespace velmora
