// SPDX-License-Identifier: GPL-3.0-or-later
// Lines as objects: two lines driven at once from their own threads, each with its own step
// state and traffic record, the program's line untouched; and a line that fails closes itself
// without taking the window's line state with it.
#include <gtest/gtest.h>

#include <thread>

#include "comm/line_port.h"
#include "comm/line_traffic.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "program/shared_flags.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

TEST(LinePort, TwoLinesWorkAtOnceEachWithItsOwnRecord) {
    auto first = test::StartQuietSim({"--address", "1-2"});
    auto second = test::StartQuietSim({"--address", "7"});
    ASSERT_TRUE(first->ok() && second->ok());
    const std::size_t programRecords = ProgramLine().traffic().size();
    LinePort a, b;
    ASSERT_TRUE(a.Open(first->slavePath(), 9600, 0, "LINE-A"));
    ASSERT_TRUE(b.Open(second->slavePath(), 9600, 0, "LINE-B"));
    a.SetAnswerWaitMs(test::kAnswerWaitMs);
    b.SetAnswerWaitMs(test::kAnswerWaitMs);

    // Each worker reaches only its own line's converters through the free functions.
    auto run = [](LinePort& line, std::vector<int> present, std::vector<int> absent,
                  int& answered) {
        LineBinding bound(line);
        for (int round = 0; round < 5; ++round) {
            for (int address : present)
                answered += EchoTest(address);
            ModbusRequest read = ModbusRequest::Read(present.front(), kRegModelCode, 1);
            answered += Exchange(read).ok(read);
        }
        for (int address : absent)
            answered -= EchoTest(address);
    };
    int answeredA = 0, answeredB = 0;
    std::thread workerA(run, std::ref(a), std::vector<int>{1, 2}, std::vector<int>{7},
                        std::ref(answeredA));
    std::thread workerB(run, std::ref(b), std::vector<int>{7}, std::vector<int>{1},
                        std::ref(answeredB));
    workerA.join();
    workerB.join();
    EXPECT_EQ(answeredA, 15);
    EXPECT_EQ(answeredB, 10);

    for (const auto& [line, name] : {std::pair{&a, "LINE-A"}, {&b, "LINE-B"}}) {
        const std::vector<ExchangeRecord> records = line->traffic().Since(0);
        EXPECT_FALSE(records.empty());
        for (const ExchangeRecord& r : records)
            EXPECT_EQ(r.port, name);
    }
    EXPECT_EQ(a.statistics().Of(7)->requests, 1);
    EXPECT_FALSE(b.statistics().Of(2).has_value());
    // The program's line saw none of it, and this thread is on it again.
    EXPECT_EQ(ProgramLine().traffic().size(), programRecords);
    EXPECT_EQ(&ThreadLine(), &ProgramLine());
}

TEST(LinePort, AFailedLineClosesItselfAndLeavesTheProgramsLineAlone) {
    auto sim = test::StartQuietSim({});
    ASSERT_TRUE(sim->ok());
    LinePort line;
    ASSERT_TRUE(line.Open(sim->slavePath(), 9600, 0));
    line.SetAnswerWaitMs(test::kAnswerWaitMs);
    PortOpen = 1;
    NetworkConnected = true;
    sim->Stop();  // the far end of the line goes away
    {
        LineBinding bound(line);
        EXPECT_EQ(Exchange(ModbusRequest::Echo(1)).verdict, Verdict::kLineFailure);
    }
    EXPECT_FALSE(line.IsOpen());
    EXPECT_NE(line.FailureReason(), "");
    EXPECT_EQ(line.TakeFailureNotice(), line.FailureReason());
    EXPECT_EQ(line.TakeFailureNotice(), "");  // told once
    EXPECT_EQ(PortOpen.load(), 1);
    EXPECT_TRUE(NetworkConnected.load());
    EXPECT_EQ(ProgramLine().FailureReason(), "");
    PortOpen = 0;
    NetworkConnected = false;
}

}  // namespace
}  // namespace velmora
