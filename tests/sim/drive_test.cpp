// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated converter as a motor drive, driven over the line as the status page drives it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "status/converter_words.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using test::SimProcess;

// Register numbers read over Modbus: the output frequency, and the digital inputs as one bit per
// input.
constexpr int kRegOutputFrequency = 0x0D00;
constexpr int kRegInputs = 0x0D0C;

// Control goes over the simulator's control lines, while Read and Write go over Modbus to station
// 1. The program's serial port is opened on the simulator's slave at 9600 with format 0.
class SimDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--quiet"});
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        ASSERT_TRUE(SerialPort().OpenDevice(sim_->slavePath(), 9600, 0));
        // ResponseDelayMs is shared state that outlives the fixture. It is set here and put back
        // to 0 in TearDown.
        ResponseDelayMs = 100;
    }
    void TearDown() override {
        SerialPort().Close();
        ResponseDelayMs = 0;
    }

    std::string Control(const std::string& line) { return sim_->Command(line); }
    // Reads a register through the control lines. Any reply that is not "ok <number>" gives -1.
    int Get(const std::string& reg) {
        std::string reply = Control("get " + reg);
        return reply.rfind("ok ", 0) == 0 ? std::stoi(reply.substr(3)) : -1;
    }
    // ASSERT inside a void helper returns only from the helper. A failed write is reported, but
    // the test goes on.
    void Write(int reg, int value) {
        ModbusRequest request = ModbusRequest::Write(1, reg, value);
        ASSERT_TRUE(Exchange(request).ok(request)) << std::hex << reg;
    }
    // A failed read gives -1, so the comparisons that follow fail visibly.
    int Read(int reg) {
        ModbusRequest request = ModbusRequest::Read(1, reg, 1);
        ModbusAnswer answer = Exchange(request);
        EXPECT_TRUE(answer.ok(request)) << std::hex << reg;
        return answer.ok(request) ? answer.Register(0) : -1;
    }
    // Points the frequency source b1.00 and the command source b1.02 at the line. The first test
    // shows that only the pair 5 and 2 lets line commands act.
    void TakeControl() {
        Write(RegisterOfCode("b1.00"), kLineFrequencySource);
        Write(RegisterOfCode("b1.02"), kLineCommandSource);
    }
    // Waits until the condition holds (the ramp takes its time); false after ten seconds.
    bool Eventually(const std::function<bool()>& condition) {
        // A steady clock, so the ten-second limit is not moved by changes to the wall clock.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            // Each poll is a Modbus read, spaced 20 ms apart.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // True only when every one of the given bits is set.
    bool StatusHas(int bits) { return (Read(kRegStatusWord) & bits) == bits; }

    std::unique_ptr<SimProcess> sim_;
};

// Of the five source pairs, only frequency source 5 with command source 2 lets the setpoint and
// the run command take effect.
TEST_F(SimDrive, CommandsActOnlyWhenFrequencyAndRunCommandsComeOverTheLine) {
    struct Case {
        int frequencySource, commandSource;
        bool acts;
    };
    const Case cases[] = {{0, 0, false}, {5, 0, false}, {0, 2, false}, {5, 1, false}, {5, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "b1.00 " << c.frequencySource << ", b1.02 " << c.commandSource);
        Write(RegisterOfCode("b1.00"), c.frequencySource);
        Write(RegisterOfCode("b1.02"), c.commandSource);
        // Frequencies are in hundredths of a hertz (500 is 5.00 Hz below), so 1234 asks for 12.34
        // Hz.
        Write(kRegFrequencySetpoint, 1234);
        Write(kRegControlCommand, kControlRunReverse);
        // Every write is answered and logged, acting or not.
        EXPECT_EQ(Control("commands"), "ok 0x4001=0x04D2 0x4000=0x0085");
        const int status = Read(kRegStatusWord);
        // The running and reverse bits must both follow whether the pair acts.
        EXPECT_EQ((status & kStatusRunning) != 0, c.acts);
        EXPECT_EQ((status & kStatusReverse) != 0, c.acts);
        EXPECT_EQ(Read(0x0D02), c.acts ? 1234 : 0);  // set frequency
    }
}

TEST_F(SimDrive, OutputRampsToTheSetPointAndDownAgainWithTheParameterTimes) {
    // b1.08 counts in tenths of a second, so a 60 s ramp keeps the output well below 35.50 Hz when
    // the first reads come.
    ASSERT_EQ(Control("set b1.08 600"), "ok");  // 60 s from 0 to b1.05
    TakeControl();
    Write(kRegFrequencySetpoint, 3550);
    Write(kRegControlCommand, kControlRunForward);
    const int rising = Read(kRegStatusWord);
    // Only the low byte of the status word is compared here.
    EXPECT_EQ(rising & 0xFF, kStatusRunning | kStatusAccelerating);
    EXPECT_LT(Read(kRegOutputFrequency), 3550);

    // Changing the ramp time mid-ramp takes effect on the running ramp.
    ASSERT_EQ(Control("set b1.08 5"), "ok");  // the rest of the way in half a second
    ASSERT_TRUE(Eventually([&] { return Read(kRegOutputFrequency) == 3550; }));
    // The whole word equals the running bit alone, so the accelerating bit has cleared at the
    // setpoint.
    EXPECT_EQ(Read(kRegStatusWord), kStatusRunning);
    // The values that follow the motor, for S2.04 50 Hz, S2.05 1440 rpm, S2.02 380 V.
    EXPECT_EQ(Read(0x0D01), 1022);  // output velocity
    EXPECT_EQ(Read(0x0D02), 3550);  // set frequency
    // 380 V × 35.5 / 50 = 269.8, which is shown as 270.
    EXPECT_EQ(Read(0x0D04), 270);   // output voltage
    EXPECT_GT(Read(0x0D05), 0);     // output current

    // A long deceleration time b1.09, so the decelerating state can be caught before it is
    // shortened again.
    ASSERT_EQ(Control("set b1.09 600"), "ok");
    Write(kRegControlCommand, kControlStopForward);
    EXPECT_EQ(Read(kRegStatusWord) & 0xFF, kStatusRunning | kStatusDecelerating);
    ASSERT_EQ(Control("set b1.09 5"), "ok");
    // The whole status word returns to 0 once the ramp down ends.
    ASSERT_TRUE(Eventually([&] { return Read(kRegStatusWord) == 0; }));
    EXPECT_EQ(Read(kRegOutputFrequency), 0);
    EXPECT_EQ(Read(0x0D05), 0);
}

TEST_F(SimDrive, ReverseTurnsTheMotorRoundThroughStandstill) {
    // Ramps of a tenth of a second keep the waits short.
    ASSERT_EQ(Control("set b1.08 1"), "ok");
    ASSERT_EQ(Control("set b1.09 1"), "ok");
    TakeControl();
    Write(kRegFrequencySetpoint, 2000);
    Write(kRegControlCommand, kControlRunForward);
    ASSERT_TRUE(Eventually([&] { return Read(kRegOutputFrequency) == 2000; }));
    // A direction change while running at 20.00 Hz.
    Write(kRegControlCommand, kControlReverse);
    // The reverse bit is set at once, while the output still has to pass through standstill.
    EXPECT_TRUE(StatusHas(kStatusRunning | kStatusReverse));
    // Waits until the ramp bits have gone and only running and reverse remain.
    ASSERT_TRUE(
        Eventually([&] { return Read(kRegStatusWord) == (kStatusRunning | kStatusReverse); }));
    // The same 20.00 Hz is reached again in the new direction.
    EXPECT_EQ(Read(kRegOutputFrequency), 2000);
}

TEST_F(SimDrive, JogRunsAtTheJogFrequencyUntilItsRelease) {
    // Set to 1 before jogging, as b1.08 and b1.09 are before the other ramps.
    ASSERT_EQ(Control("set S3.01 1"), "ok");
    ASSERT_EQ(Control("set S3.02 1"), "ok");
    TakeControl();
    Write(kRegControlCommand, kControlJogReverse);
    EXPECT_TRUE(StatusHas(kStatusRunning | kStatusJogging | kStatusReverse));
    ASSERT_TRUE(Eventually([&] { return Read(kRegOutputFrequency) == 500; }));  // S3.00 5.00 Hz
    Write(kRegControlCommand, kControlJogReleaseReverse);
    // Release clears the jogging bit at once, while the motor may still be running down.
    EXPECT_FALSE(StatusHas(kStatusJogging));
    ASSERT_TRUE(Eventually([&] { return !StatusHas(kStatusRunning); }));
    EXPECT_EQ(Read(kRegOutputFrequency), 0);
}

TEST_F(SimDrive, TripStopsAtOnceAndFaultResetLeavesTheMotorStopped) {
    TakeControl();
    Write(kRegFrequencySetpoint, 3000);
    Write(kRegControlCommand, kControlRunForward);
    EXPECT_TRUE(StatusHas(kStatusRunning));

    // "trip" sets a fault on the simulated drive from the control lines.
    EXPECT_EQ(Control("trip 21"), "ok");
    // The whole status word is compared, so the running bit has gone at once, without a ramp.
    EXPECT_EQ(Read(kRegStatusWord), 0x1580);
    EXPECT_EQ(Read(kRegOutputFrequency), 0);
    Write(kRegControlCommand, kControlRunForward);  // nothing runs before the reset
    EXPECT_EQ(Read(kRegStatusWord), 0x1580);

    // A fault reset clears the word to 0 and starts nothing. A new run command is needed before
    // the motor runs again.
    Write(kRegControlCommand, kControlFaultReset);
    EXPECT_EQ(Read(kRegStatusWord), 0);
    Write(kRegControlCommand, kControlRunForward);
    EXPECT_TRUE(StatusHas(kStatusRunning));

    // Fault codes range over 1..255.
    EXPECT_EQ(Control("trip 0"), "error bad fault code '0' (1..255)");
}

TEST_F(SimDrive, EachTripEntersTheFaultRecordLatestFirst) {
    // E4.20 to E4.22 hold the three latest faults, newest first.
    const auto record = [&] {
        return std::vector<int>{Read(RegisterOfCode("E4.20")), Read(RegisterOfCode("E4.21")),
                                Read(RegisterOfCode("E4.22"))};
    };
    const struct {
        int code;
        std::vector<int> record;
    } trips[] = {{21, {21, 0, 0}}, {7, {7, 21, 0}}, {12, {12, 7, 21}}, {30, {30, 12, 7}}};
    for (const auto& trip : trips) {
        EXPECT_EQ(Control("trip " + std::to_string(trip.code)), "ok");
        EXPECT_EQ(record(), trip.record) << trip.code;
        // The reset clears the fault, not its record.
        Write(kRegControlCommand, kControlFaultReset);
        EXPECT_EQ(record(), trip.record) << trip.code;
    }
}

TEST_F(SimDrive, InputsAndHandSetRegisters) {
    EXPECT_EQ(Control("input 1 on"), "ok");
    EXPECT_EQ(Control("input 3 on"), "ok");
    // Input 1 sets bit 0 and input 3 sets bit 2: 0x0001 | 0x0004 = 0x0005.
    EXPECT_EQ(Read(kRegInputs), 0x0005);
    EXPECT_EQ(Control("input 1 off"), "ok");
    EXPECT_EQ(Read(kRegInputs), 0x0004);
    // Only inputs 1..5 exist, and a state must be "on" or "off".
    EXPECT_EQ(Control("input 6 on"), "error bad input '6' (1..5)");
    EXPECT_EQ(Control("input 2 maybe"), "error input 2 wants on or off");

    // A register set by hand keeps its value while the motor rests, and follows the motor again
    // once it moves.
    ASSERT_EQ(Control("set 0x0D00 11"), "ok");
    // A set value may be hex as well as decimal.
    ASSERT_EQ(Control("set 0x5000 0x1580"), "ok");
    // While the motor rests, the hand-set values read back unchanged.
    EXPECT_EQ(Read(kRegOutputFrequency), 11);
    EXPECT_EQ(Read(kRegStatusWord), 0x1580);
    ASSERT_EQ(Control("set b1.08 1"), "ok");
    TakeControl();
    Write(kRegFrequencySetpoint, 1000);
    Write(kRegControlCommand, kControlRunForward);
    EXPECT_TRUE(StatusHas(kStatusRunning));
    // Once the motor runs, the output frequency follows the ramp again and reaches 10.00 Hz.
    EXPECT_TRUE(Eventually([&] { return Read(kRegOutputFrequency) == 1000; }));
}

}  // namespace
}  // namespace velmora
