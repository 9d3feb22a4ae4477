// SPDX-License-Identifier: GPL-3.0-or-later
// The device search against simulators on mapped ports: where it finds a converter, what it
// reports when it cannot use what it found, Cancel, a port pulled out, and what it stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "comm/com_settings.h"
#include "comm/line_traffic.h"
#include "support/line_fixture.h"
#include "workflows/device_search.h"

namespace velmora {
namespace {

// Waits long enough for a simulator on a pseudo-terminal to start its answer, even on a busy
// machine, while an attempt nobody answers stays short.
constexpr int kSearchDelayMs = 60;

class DeviceSearchTest : public test::LineFixture {
  protected:
    void Store(int port, int baudIndex, int format) {
        ASSERT_TRUE(WriteComOption(*user_, {port, baudIndex, format}).ok());
    }

    // The dialog's opening with these port names, then the worker.
    SearchOutcome Search(const std::vector<std::string>& names, int delayMs = kSearchDelayMs) {
        Result<SearchPlan> plan = PrepareSearch(names, *user_);
        EXPECT_TRUE(plan.ok()) << plan.error();
        if (!plan.ok()) return {};
        EXPECT_EQ(ResponseDelayMs.load(), 100);
        ResponseDelayMs = delayMs;
        SearchCallbacks callbacks;
        callbacks.attempt = [this](const SearchAttempt& a) {
            attempts.push_back(a);
            if (onAttempt) onAttempt(a);
        };
        callbacks.finished = [this](const SearchOutcome&) { ++finishedCalls; };
        SearchOutcome outcome = RunDeviceSearch(*plan, versions_, stop, callbacks);
        EXPECT_EQ(finishedCalls, 1);
        EXPECT_EQ(outcome.attempts, static_cast<long>(attempts.size()));
        EXPECT_FALSE(SerialPort::IsOpen()) << "every search ends with the port closed";
        EXPECT_EQ(PortOpen.load(), 0);
        return outcome;
    }

    ComOption Stored() {
        Result<ComOption> o = ReadComOption(*user_);
        EXPECT_TRUE(o.ok()) << o.error();
        return o.ok() ? *o : ComOption{-1, -1, -1};
    }

    std::vector<SearchAttempt> attempts;
    std::function<void(const SearchAttempt&)> onAttempt;
    std::atomic<bool> stop{false};
    int finishedCalls = 0;
};

TEST_F(DeviceSearchTest, TheStoredSettingsFindAConverterAtAddressOneAtOnce) {
    auto sim = StartSim({"--baud", "19200", "--format", "2", "--model", "415"});
    ASSERT_TRUE(sim);
    MapPorts({{1, "/dev/null"}, {3, sim->slavePath()}});
    Store(3, 1, 2);

    SearchOutcome found = Search({"COM1", "COM3"});
    ASSERT_EQ(found.result, SearchResult::Found);
    EXPECT_EQ(found.attempts, 1);
    EXPECT_EQ(found.port, 3);
    EXPECT_EQ(found.address, 1);
    EXPECT_EQ(found.power, "three phase_1.5kW");
    EXPECT_EQ(found.version, versions_.front());

    ASSERT_TRUE(FinishSearch(found, *user_).ok());
    EXPECT_EQ(PortNumber.load(), 3);
    EXPECT_EQ(BaudRate.load(), 19200);
    EXPECT_EQ(CharFormat.load(), 2);
    ConnectedConverter c = AppState::Get().Connected();
    EXPECT_EQ(c.foundAddress, 1);
    EXPECT_EQ(c.power, "three phase_1.5kW");
    EXPECT_EQ(c.version, versions_.front());
    EXPECT_TRUE(prompt_.errors().empty());

    // Settings that cannot be stored end the command with a box, not in silence.
    AppState::Get().SetConnected({});
    ASSERT_TRUE(user_->DropTable("COMOption").ok());
    EXPECT_FALSE(FinishSearch(found, *user_).ok());
    EXPECT_EQ(prompt_.errors().size(), 1u);
    EXPECT_EQ(AppState::Get().Connected().foundAddress, 0);
}

TEST_F(DeviceSearchTest, PhaseOneTriesEveryCombinationAtEachAddress) {
    // Odd parity: a pseudo-terminal cannot tell even parity from none.
    auto sim = StartSim({"--address", "5", "--baud", "19200", "--format", "2"});
    ASSERT_TRUE(sim);
    MapPorts({{2, sim->slavePath()}});
    Store(2, 0, 0);
    const std::vector<ExchangeRecord> earlier = TrafficRing().Since(0);
    const std::uint64_t before = earlier.empty() ? 0 : earlier.back().sequence;

    SearchOutcome found = Search({"COM2"});
    ASSERT_EQ(found.result, SearchResult::Found);
    // One exchange on the line an attempt, and the two reads that identify the converter: the
    // stored settings tried twice in a row at address 1 cost no extra check.
    const std::vector<ExchangeRecord> made = TrafficRing().Since(before);
    EXPECT_EQ(
        std::count_if(made.begin(), made.end(), [](const ExchangeRecord& r) { return !r.notSent; }),
        found.attempts + 2);
    EXPECT_EQ(found.address, 5);
    EXPECT_EQ(found.baudRate, 19200);
    EXPECT_EQ(found.format, 2);
    // Addresses 1 to 4: the settings tried last, then 12 combinations; address 5: the last
    // combination again, 9600 with the four formats, then 19200 with 8N1, 8E1, 8O1.
    EXPECT_EQ(found.attempts, 4 * 13 + 1 + 4 + 3);
    ASSERT_GE(attempts.size(), 27u);
    EXPECT_EQ(attempts[0].baudRate, 9600);  // the stored settings
    EXPECT_EQ(attempts[0].format, 0);
    EXPECT_EQ(attempts[13].address, 2);  // the first try at address 2 repeats 38400/8N2
    EXPECT_EQ(attempts[13].baudRate, 38400);
    EXPECT_EQ(attempts[13].format, 3);

    ASSERT_TRUE(FinishSearch(found, *user_).ok());
    ComOption stored = Stored();
    EXPECT_EQ(stored.interfaceNumber, 2);
    EXPECT_EQ(stored.baudIndex, 1);
    EXPECT_EQ(stored.format, 2);
}

TEST_F(DeviceSearchTest, AConverterOnTheSecondPortIsFoundInPhaseTwo) {
    // The first port is a live line that never answers: a silent simulator behind a serial
    // device server, so that sweeping all its 3211 attempts costs only the short delay.
    auto silent = StartSim({"--tcp", "0"});
    auto sim = StartSim({"--address", "2"});
    ASSERT_TRUE(silent && sim);
    Control(*silent, "silent on");
    MapPorts({{1, silent->slavePath()}, {2, sim->slavePath()}});
    Store(1, 0, 0);
    // The second port is a pseudo-terminal with wire times: give its answers the connected
    // delay once the search has reached it (nobody is at its address 1).
    onAttempt = [](const SearchAttempt& a) {
        if (a.port == 2) ResponseDelayMs = 100;
    };

    SearchOutcome found = Search({"COM1", "COM2"}, 2);
    ASSERT_EQ(found.result, SearchResult::Found);
    EXPECT_EQ(found.port, 2);
    EXPECT_EQ(found.address, 2);
    EXPECT_EQ(found.baudRate, 9600);
    EXPECT_EQ(found.format, 0);
    EXPECT_EQ(found.attempts, 247 * 13 + 12 + 1);
}

TEST_F(DeviceSearchTest, NothingAnsweringIsReportedAfterEveryAttempt) {
    auto silent = StartSim({"--tcp", "0"});
    ASSERT_TRUE(silent);
    Control(*silent, "silent on");
    MapPorts({{1, silent->slavePath()}, {2, (dir_ / "unplugged").string()}});
    Store(1, 0, 0);

    SearchOutcome none = Search({"COM1", "COM2"}, 1);
    EXPECT_EQ(none.result, SearchResult::NothingFound);
    // The port that cannot be opened is skipped without attempts.
    EXPECT_EQ(none.attempts, 247 * 13);
    EXPECT_FALSE(FinishSearch(none, *user_).ok());
    EXPECT_EQ(prompt_.errors(), std::vector<std::string>{"No device found."});
    EXPECT_EQ(Stored().interfaceNumber, 1);
}

TEST_F(DeviceSearchTest, AConverterThatCannotBeIdentifiedIsReportedAndNothingStored) {
    struct Case {
        std::vector<std::string> control;
        SearchResult result;
        const char* text;
    } cases[] = {
        {{"model 999"}, SearchResult::NotRecognised, "Can't recognise the connected device."},
        {{"set 0x0D11 999"},
         SearchResult::VersionNotSupported,
         "The firmware version is not supported."},
    };
    for (const Case& c : cases) {
        auto sim = StartSim({"--baud", "38400"});
        ASSERT_TRUE(sim);
        for (const std::string& line : c.control)
            Control(*sim, line);
        MapPorts({{6, sim->slavePath()}});
        Store(6, 2, 0);
        attempts.clear();
        finishedCalls = 0;

        SearchOutcome outcome = Search({"COM6"});
        EXPECT_EQ(outcome.result, c.result) << c.text;
        EXPECT_EQ(outcome.attempts, 1);
        EXPECT_FALSE(FinishSearch(outcome, *user_).ok());
        ASSERT_FALSE(prompt_.errors().empty());
        EXPECT_EQ(prompt_.errors().back(), c.text);
        EXPECT_EQ(AppState::Get().Connected().foundAddress, 0);
    }
    Store(1, 0, 0);
}

TEST_F(DeviceSearchTest, CancelStopsAfterTheCurrentAttemptAndStoresNothing) {
    auto sim = StartSim({"--address", "200"});
    ASSERT_TRUE(sim);
    MapPorts({{1, sim->slavePath()}});
    Store(1, 0, 0);
    onAttempt = [this](const SearchAttempt&) {
        if (attempts.size() == 5) stop = true;
    };

    SearchOutcome outcome = Search({"COM1"});
    EXPECT_EQ(outcome.result, SearchResult::Cancelled);
    EXPECT_EQ(outcome.attempts, 5);
    EXPECT_FALSE(FinishSearch(outcome, *user_).ok());
    EXPECT_TRUE(prompt_.errors().empty());
    ComOption stored = Stored();
    EXPECT_EQ(stored.interfaceNumber, 1);
    EXPECT_EQ(stored.baudIndex, 0);
    EXPECT_EQ(stored.format, 0);
    EXPECT_EQ(PortNumber.load(), 1);
}

// The adapter of the port searched is pulled out: the search ends at once with why, told once,
// without going on to the other ports (one holds a converter here) or storing anything.
TEST_F(DeviceSearchTest, APulledAdapterEndsTheSearchAtOnce) {
    auto pulled = StartSim({"--address", "200"});
    auto other = StartSim({"--baud", "19200"});
    ASSERT_TRUE(pulled && other);
    const std::string device = pulled->slavePath();
    MapPorts({{1, device}, {2, other->slavePath()}});
    Store(1, 0, 0);
    onAttempt = [&](const SearchAttempt&) {
        if (attempts.size() == 20) pulled->Stop();
    };

    SearchOutcome outcome = Search({"COM1", "COM2"});
    EXPECT_EQ(outcome.result, SearchResult::LineFailed);
    const std::string removed = "The serial adapter COM1 (" + device + ") was removed.";
    EXPECT_EQ(outcome.lineFailure, removed);
    EXPECT_LE(attempts.size(), 21u);
    for (const SearchAttempt& a : attempts)
        EXPECT_EQ(a.port, 1);

    EXPECT_FALSE(FinishSearch(outcome, *user_).ok());
    EXPECT_EQ(prompt_.errors(), std::vector<std::string>{removed});
    EXPECT_EQ(SerialPort::TakeLineFailureNotice(), "") << "told twice";
    EXPECT_EQ(Stored().interfaceNumber, 1);
    EXPECT_EQ(AppState::Get().Connected().foundAddress, 0);
}

TEST(DeviceSearchPlan, TheStoredPortGoesFirstAndTheListIsCapped) {
    SearchPlan p = MakeSearchPlan({"COM1", "COM4", "COM9"}, 4, 1, 2);
    EXPECT_EQ(p.ports, (std::vector<int>{1, 4, 9}));
    EXPECT_EQ(p.firstPort, 4);
    EXPECT_EQ(p.baudRate, 19200);
    EXPECT_EQ(p.format, 2);
    EXPECT_EQ(MakeSearchPlan({"COM1", "COM4"}, 7, 0, 0).firstPort, 1);
    EXPECT_EQ(MakeSearchPlan({}, 1, 0, 0).firstPort, 0);

    std::vector<std::string> many;
    for (int i = 1; i <= 200; ++i)
        many.push_back("COM" + std::to_string(i));
    EXPECT_EQ(MakeSearchPlan(many, 150, 0, 0).ports.size(), kMaxSearchPorts);
    EXPECT_EQ(MakeSearchPlan(many, 150, 0, 0).firstPort, 1) << "COM150 is beyond the list";
}

}  // namespace
}  // namespace velmora
