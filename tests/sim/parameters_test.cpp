// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's parameter registers come from the factory table of its version, at their
// defaults as the converter encodes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "data/factory_text.h"
#include "support/files.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using test::SimProcess;

ParameterRecord Row(const char* code, const char* defaultValue, int coefficient,
                    int attribute = 0) {
    ParameterRecord r;
    r.code = code;
    r.minValue = "0";
    r.maxValue = "65535";
    r.currentValue = defaultValue;
    r.defaultValue = defaultValue;
    r.coefficient = coefficient;
    r.unit = "NULL";
    r.attribute = attribute;
    return r;
}

class SimParameters : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        FactoryData data;
        data.versions.push_back(
            {"01V03",
             {Row("b1.04", "50.00", 100), Row("b0.12", "9.6", 10), Row("E2.12", "-0.5", 10),
              Row("E2.35", "120", 1, kAttrOption), Row("b0.01", "2", 1, kAttrOption),
              Row("S0.08", "0.0", 10, kAttrZeroIsOff | 0x02), Row("b0.05", "1.00", 100),
              Row("b0.20", "7", 1), Row("b0.05", "2.00", 100), Row("H0.03", "1", 1)}});
        data.versions.push_back(
            {"02V01", {Row("b1.04", "60.00", 100), Row("S1.07", "3", 1), Row("H0.03", "1", 1)}});
        db_ = (dir_ / "factory.db").string();
        Status s = WriteDefaultDatabase(data, db_);
        ASSERT_TRUE(s) << s.error();
    }
    void TearDown() override { SerialPort().Close(); }

    // A read of one register at address 5: its value, or -(exception code), or -1000 for no
    // answer.
    static int Read(std::string_view code) {
        ModbusRequest r = ModbusRequest::Read(5, RegisterOfCode(code), 1);
        ModbusAnswer a = Exchange(r);
        if (a.ok(r)) return a.Register(0);
        return a.count ? -a.exception() : -1000;
    }

    test::ScratchDir scratch_{"velmora-sim-db"};
    const std::filesystem::path dir_ = scratch_.path();
    std::string db_;
};

TEST_F(SimParameters, DefaultsOfTheFactoryTableOfItsVersion) {
    SimProcess sim({"--address", "5", "--db", db_});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_TRUE(SerialPort().OpenDevice(sim.slavePath(), 9600, 0));
    ResponseDelayMs = 300;

    struct Case {
        const char* code;
        int value;
    };
    // Without --version: the first version of the database.
    const Case first[] = {
        {"b1.04", 5000},                     // scaled by the coefficient
        {"b0.12", 96},   {"E2.12", 0x8005},  // sign and magnitude
        {"E2.35", 120},                      // three-digit option: the number itself
        {"b0.01", 2},                        // option index
        {"S0.08", 0},    {"b0.05", 100},     // the first row of a code counts
        {"b0.20", 7},    {"H0.03", 5},       // the station address, whatever the table says
        {"S1.07", -2},                       // not in this version: illegal data address
    };
    ModbusRequest version = ModbusRequest::Read(5, kRegFirmwareVersion, 1);
    EXPECT_EQ(Exchange(version).Register(0), 103);
    for (const Case& c : first)
        EXPECT_EQ(Read(c.code), c.value) << c.code;

    ASSERT_EQ(sim.Command("version 02V01"), "ok");
    const Case second[] = {{"b1.04", 6000}, {"S1.07", 3}, {"H0.03", 5}, {"b0.20", -2}};
    EXPECT_EQ(Exchange(version).Register(0), 201);
    for (const Case& c : second)
        EXPECT_EQ(Read(c.code), c.value) << c.code;
    EXPECT_EQ(sim.Command("version 03V00"), "error unknown version 03V00");
}

TEST_F(SimParameters, WritesAreStoredAndBroadcastsExecutedSilently) {
    SimProcess sim({"--address", "5", "--db", db_, "--version", "02V01"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_TRUE(SerialPort().OpenDevice(sim.slavePath(), 9600, 0));
    ResponseDelayMs = 300;
    const int b104 = RegisterOfCode("b1.04");

    ModbusRequest write = ModbusRequest::Write(5, b104, 1234);
    EXPECT_TRUE(Exchange(write).ok(write));
    EXPECT_EQ(Read("b1.04"), 1234);
    EXPECT_EQ(sim.Command("get b1.04"), "ok 1234");

    // Address 0 reaches every converter, and none of them answers.
    EXPECT_EQ(Exchange(ModbusRequest::Write(0, b104, 4321)).count, 0);
    EXPECT_EQ(Read("b1.04"), 4321);
}

}  // namespace
}  // namespace velmora
