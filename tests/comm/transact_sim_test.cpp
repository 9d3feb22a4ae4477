// SPDX-License-Identifier: GPL-3.0-or-later
// Exchanges with the converter simulator over a pseudo-terminal (and once over TCP).
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using test::SimProcess;

constexpr int kModel = 440;

class TransactSimTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SerialPort().Close();
        ResponseDelayMs = 0;
    }

    // Starts the simulator and opens the line to it at the given settings.
    void Start(std::vector<std::string> simArgs, int baud = 9600, int format = 0) {
        sim = std::make_unique<SimProcess>(std::move(simArgs));
        ASSERT_TRUE(sim->ok()) << sim->error();
        ASSERT_TRUE(SerialPort().OpenDevice(sim->slavePath(), baud, format));
        ResponseDelayMs = test::kAnswerWaitMs;
    }

    void Control(const std::string& line) {
        std::string reply = sim->Command(line);
        ASSERT_EQ(reply.rfind("ok", 0), 0u) << line << " -> " << reply;
    }

    // A register read that must succeed.
    int ReadOne(int reg) {
        ModbusRequest request = ModbusRequest::Read(1, reg, 1);
        ModbusAnswer answer = Exchange(request);
        EXPECT_TRUE(answer.ok(request)) << std::hex << reg << " count " << answer.count;
        return answer.ok(request) ? answer.Register(0) : -1;
    }

    std::unique_ptr<SimProcess> sim;
};

TEST_F(TransactSimTest, EchoAndReadsOfOneAndTwelveRegisters) {
    Start({"--model", std::to_string(kModel)});
    EXPECT_TRUE(EchoTest(1));
    EXPECT_FALSE(EchoTest(2));  // nobody at that address

    ModbusRequest model = ModbusRequest::Read(1, kRegModelCode, 1);
    ASSERT_EQ(Transact(model), 7);
    EXPECT_EQ((ResponseBuffer[3] << 8) | ResponseBuffer[4], kModel);
    EXPECT_EQ(ReadOne(kRegStatusWord), 0);

    for (int k = 0; k < 12; ++k)
        Control("set " + std::to_string(kRegMonitorFirst + k) + " " + std::to_string(1000 + 7 * k));
    ModbusRequest block = ModbusRequest::Read(1, kRegMonitorFirst, 12);
    ASSERT_EQ(Transact(block), 29);
    ModbusAnswer answer = Exchange(block);
    ASSERT_TRUE(answer.ok(block));
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(answer.Register(k), 1000 + 7 * k) << k;
}

TEST_F(TransactSimTest, WriteIsEchoedAndStored) {
    Start({});
    // A parameter register of the simulated converter's factory table.
    const std::string code = "b0.20";
    std::string before = sim->Command("get " + code);
    ASSERT_EQ(before.rfind("ok", 0), 0u) << "the simulator has no " << code << ": " << before;
    int value = std::stoi(before.substr(3)) == 7 ? 8 : 7;
    ModbusRequest write = ModbusRequest::Write(1, RegisterOfCode(code), value);
    EXPECT_EQ(Transact(write), 8);
    EXPECT_EQ(std::vector<std::uint8_t>(ResponseBuffer.begin(), ResponseBuffer.begin() + 8),
              std::vector<std::uint8_t>(write.bytes.begin(), write.bytes.end()));
    EXPECT_EQ(sim->Command("get " + code), "ok " + std::to_string(value));
    EXPECT_EQ(ReadOne(RegisterOfCode(code)), value);
}

TEST_F(TransactSimTest, ExceptionAnswerIsFiveBytesAndNotASuccess) {
    Start({});
    ModbusRequest request = ModbusRequest::Read(1, 0x7777, 1);  // no such register
    EXPECT_EQ(Transact(request), 5);
    EXPECT_EQ(ResponseBuffer[1], 0x83);
    ModbusAnswer answer = Exchange(request);
    EXPECT_FALSE(answer.ok(request));
    EXPECT_EQ(answer.exception(), 2);
}

// Every spoilt answer is a failed exchange, and nothing of it reaches the next one.
TEST_F(TransactSimTest, SpoiltAnswersFailAndLeaveNothingBehind) {
    Start({});
    struct Case {
        const char* on;
        const char* off;
    };
    const Case cases[] = {
        {"silent on", "silent off"},
        {"fault drop 1", "fault drop 0"},
        {"fault corrupt 1", "fault corrupt 0"},  // CRC wrong
        {"fault wrong-address 1", "fault wrong-address 0"},
        {"fault truncate 1", "fault truncate 0"},
    };
    for (const Case& c : cases) {
        Control(c.on);
        ModbusRequest model = ModbusRequest::Read(1, kRegModelCode, 1);
        EXPECT_EQ(Transact(model), 0) << c.on;
        EXPECT_FALSE(EchoTest(1)) << c.on;
        Control(c.off);
        EXPECT_EQ(ReadOne(kRegModelCode), kModel) << c.off;
        EXPECT_TRUE(EchoTest(1)) << c.off;
    }
}

TEST_F(TransactSimTest, LateAnswerIsCollectedWholeOrNotAtAll) {
    Start({});
    Control("set 0x0D11 305");
    Control("fault late-ms 300");
    Control("fault late 1");

    // A delay longer than the lateness: the answer comes whole in the same exchange.
    ResponseDelayMs = 500;
    EXPECT_EQ(ReadOne(kRegModelCode), kModel);

    // A shorter one: the exchange fails, and its answer, arriving afterwards, is not taken as
    // the answer of the next request.
    ResponseDelayMs = 100;
    ModbusRequest model = ModbusRequest::Read(1, kRegModelCode, 1);
    EXPECT_EQ(Transact(model), 0);
    Control("fault late 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the late answer is queued
    EXPECT_EQ(ReadOne(kRegFirmwareVersion), 305);
}

// A late answer names no register: only the line's history can tell it from the answer to a
// later read. Whatever the lateness, no read ever returns another register's value.
TEST_F(TransactSimTest, LateAnswersNeverPassForALaterRead) {
    constexpr int kFirst = 0x2000;
    constexpr int kReads = 30;
    for (bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pty");
        sim = std::make_unique<SimProcess>(tcp ? std::vector<std::string>{"--tcp", "0"}
                                               : std::vector<std::string>{});
        ASSERT_TRUE(sim->ok()) << sim->error();
        for (int k = 0; k < kReads; ++k)
            Control("set " + std::to_string(kFirst + k) + " " + std::to_string(1000 + k));
        ASSERT_TRUE(SerialPort().OpenDevice(sim->slavePath(), 9600, 0));
        ResponseDelayMs = 100;
        // Every third answer comes after the next request went out; then once every answer is
        // that late, and then later still than two delays.
        for (const char* late : {"fault late-ms 150", "fault late-ms 350"}) {
            Control(late);
            Control("fault late 3");
            int answered = 0;
            for (int k = 0; k < kReads; ++k) {
                ModbusRequest request = ModbusRequest::Read(1, kFirst + k, 1);
                ModbusAnswer answer = Exchange(request);
                if (!answer.ok(request)) continue;
                ++answered;
                EXPECT_EQ(answer.Register(0), 1000 + k) << late << ", read " << k;
            }
            EXPECT_GT(answered, 0) << late;
            EXPECT_LT(answered, kReads) << late << ": no answer came late";
        }
        Control("fault late 0");
        SerialPort().Close();
    }
}

TEST_F(TransactSimTest, OtherLineSettingsGetNoAnswer) {
    Start({"--baud", "19200", "--format", "0"}, 9600, 0);
    EXPECT_FALSE(EchoTest(1));  // wrong baud rate
    ASSERT_TRUE(SerialPort::Configure(19200, 2));
    EXPECT_FALSE(EchoTest(1));  // right baud rate, odd parity
    ASSERT_TRUE(SerialPort::Configure(19200, 3));
    EXPECT_FALSE(EchoTest(1));  // two stop bits
    ASSERT_TRUE(SerialPort::Configure(19200, 0));
    EXPECT_TRUE(EchoTest(1));
}

TEST_F(TransactSimTest, TwoThreadsNeverInterleave) {
    Start({"--baud", "38400"}, 38400, 0);
    Control("set 0x0D00 1111");
    Control("set 0x0D01 2222");
    auto worker = [](int reg, int expected, int& good) {
        for (int i = 0; i < 40; ++i) {
            ModbusRequest request = ModbusRequest::Read(1, reg, 1);
            ModbusAnswer answer = Exchange(request);
            if (answer.ok(request) && answer.Register(0) == expected) ++good;
        }
    };
    int goodA = 0, goodB = 0;
    std::thread a(worker, 0x0D00, 1111, std::ref(goodA));
    std::thread b(worker, 0x0D01, 2222, std::ref(goodB));
    a.join();
    b.join();
    EXPECT_EQ(goodA, 40);
    EXPECT_EQ(goodB, 40);
}

TEST_F(TransactSimTest, SameFramesOverTcp) {
    sim = std::make_unique<SimProcess>(std::vector<std::string>{"--tcp", "0"});
    ASSERT_TRUE(sim->ok()) << sim->error();
    ASSERT_EQ(sim->slavePath().rfind("tcp://", 0), 0u) << sim->slavePath();
    ASSERT_TRUE(SerialPort().OpenDevice(sim->slavePath(), 9600, 0));
    ResponseDelayMs = 200;
    EXPECT_TRUE(EchoTest(1));
    EXPECT_EQ(ReadOne(kRegModelCode), kModel);
}

}  // namespace
}  // namespace velmora
