// SPDX-License-Identifier: GPL-3.0-or-later
// Several converters on one simulated line: each answers at its own address only, with its own
// registers, and the control lines reach the one they name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using test::SimProcess;

class SimMultiDrop : public testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<SimProcess>(
            std::vector<std::string>{"--address", "1,2,5-7", "--model", "415"});
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        ASSERT_TRUE(SerialPort().OpenDevice(sim_->slavePath(), 9600, 0))
            << SerialPort::LastOpenError().text;
    }
    void TearDown() override {
        SerialPort().Close();
        sim_.reset();
    }

    // The register at the address; -1 when nothing answered.
    static int Read(int address, const char* code) {
        ResponseDelayMs = test::kAnswerWaitMs;
        ModbusRequest read = ModbusRequest::Read(address, RegisterOfCode(code), 1);
        ModbusAnswer answer = Exchange(read);
        return answer.ok(read) ? answer.Register(0) : -1;
    }

    std::unique_ptr<SimProcess> sim_;
};

TEST_F(SimMultiDrop, OnlyTheConvertersPresentAnswerEachAtItsAddress) {
    for (int address = 1; address <= 8; ++address) {
        const bool present = address == 1 || address == 2 || (address >= 5 && address <= 7);
        ResponseDelayMs = present ? test::kAnswerWaitMs : test::kNoAnswerWaitMs;
        EXPECT_EQ(EchoTest(address), present) << address;
    }
    // Each has its own identity register, H0.03 included.
    for (int address : {1, 2, 5, 6, 7})
        EXPECT_EQ(Read(address, "H0.03"), address);
    EXPECT_EQ(sim_->Command("stats"), "ok requests 10 answers 10 bad-crc 0 other-station 3 busy 0");
}

TEST_F(SimMultiDrop, ControlLinesAndWritesReachOneConverter) {
    const int factory = Read(1, "b1.07");
    ASSERT_GE(factory, 0);
    ASSERT_NE(factory, 1234);

    ASSERT_EQ(sim_->Command("@2 set b1.07 1234"), "ok");
    EXPECT_EQ(Read(2, "b1.07"), 1234);
    for (int address : {1, 5, 6, 7})
        EXPECT_EQ(Read(address, "b1.07"), factory) << address;
    // Without "@", the first converter.
    EXPECT_EQ(sim_->Command("get b1.07"), "ok " + std::to_string(factory));
    EXPECT_EQ(sim_->Command("@2 get b1.07"), "ok 1234");

    // A write over the line stays with its converter; a broadcast reaches them all.
    ModbusRequest write = ModbusRequest::Write(6, RegisterOfCode("b1.07"), 77);
    EXPECT_TRUE(Exchange(write).ok(write));
    EXPECT_EQ(sim_->Command("@6 get b1.07"), "ok 77");
    EXPECT_EQ(sim_->Command("@5 get b1.07"), "ok " + std::to_string(factory));
    EXPECT_EQ(Exchange(ModbusRequest::Write(0, RegisterOfCode("b1.07"), 88)).count, 0);
    for (int address : {1, 2, 5, 6, 7})
        EXPECT_EQ(Read(address, "b1.07"), 88) << address;

    // Silence and faults belong to one converter too.
    ASSERT_EQ(sim_->Command("@5 silent on"), "ok");
    ASSERT_EQ(sim_->Command("@6 model 204"), "ok");
    ResponseDelayMs = test::kNoAnswerWaitMs;
    EXPECT_FALSE(EchoTest(5));
    ResponseDelayMs = test::kAnswerWaitMs;
    EXPECT_TRUE(EchoTest(7));
    ModbusRequest model6 = ModbusRequest::Read(6, kRegModelCode, 1);
    ModbusRequest model7 = ModbusRequest::Read(7, kRegModelCode, 1);
    EXPECT_EQ(Exchange(model6).Register(0), 204);
    EXPECT_EQ(Exchange(model7).Register(0), 415);

    struct Case {
        const char* command;
        const char* reply;
    };
    const Case refused[] = {
        {"@3 get b1.07", "error no converter at address 3"},
        {"@0 get b1.07", "error bad address '0'"},
        {"@x get b1.07", "error bad address 'x'"},
        {"@2", "error a command is wanted after @2"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(sim_->Command(c.command), c.reply) << c.command;
}

}  // namespace
}  // namespace velmora
