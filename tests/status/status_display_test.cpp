// SPDX-License-Identifier: GPL-3.0-or-later
// What the status page shows for a register image: the status words, values and inputs the
// converter reports, and nothing that was never read.
#include <gtest/gtest.h>

#include <string>

#include "status/status_display.h"

namespace velmora {
namespace {

RegisterImage WithStatus(std::uint16_t status) {
    RegisterImage image;
    image.status = status;
    image.statusRead = true;
    return image;
}

TEST(StatusDisplay, StatusWords) {
    using L = LampState;
    struct Case {
        std::uint16_t status;
        bool communication;
        const char* state;
        const char* process;
        L run, stop, forward, reverse;
        bool runEnabled, stopEnabled, commandsEnabled, faultReset, communicationEnabled;
    };
    const Case cases[] = {
        // running in reverse: no process; the box may be unchecked (the operator is asked)
        {0x0003, true, "RUNNING", "", L::Lit, L::Dark, L::Dark, L::Lit, false, true, true, false,
         true},
        // running with the fault bit under line control: Stop stays, beside Fault Reset
        {0x1592, true, "RUNNING", "Decelerating", L::Lit, L::Dark, L::Lit, L::Dark, false, true,
         false, true, false},
        // fault 21 under line control: its name; only Fault Reset, not even the box
        {0x1580, true, "FAULT", "OH", L::Dark, L::Lit, L::Lit, L::Dark, false, false, false, true,
         false},
        // fault 15 has no name
        {0x0F80, true, "FAULT", "", L::Dark, L::Lit, L::Lit, L::Dark, false, false, false, true,
         false},
        {0x5180, true, "FAULT", "GPBE", L::Dark, L::Lit, L::Lit, L::Dark, false, false, false, true,
         false},
        // a fault under another control source: the box may take control
        {0x1580, false, "FAULT", "OH", L::Dark, L::Lit, L::Lit, L::Dark, false, false, false, true,
         true},
        // jogging: Stop too stops it
        {0x0006, true, "RUNNING", "Jogging", L::Lit, L::Dark, L::Lit, L::Dark, false, true, true,
         false, true},
        {0x000A, true, "RUNNING", "Accelerating", L::Lit, L::Dark, L::Lit, L::Dark, false, true,
         true, false, true},
        {0x0052, true, "RUNNING", "Decelerating", L::Lit, L::Dark, L::Lit, L::Dark, false, true,
         true, false, true},
        // at rest under line control: Stop too, so that it can follow Run at once
        {0x0000, true, "STOP", "", L::Dark, L::Lit, L::Lit, L::Dark, true, true, true, false, true},
        // without control over the line no command control is enabled
        {0x0000, false, "STOP", "", L::Dark, L::Lit, L::Lit, L::Dark, false, false, false, false,
         true},
        {0x0003, false, "RUNNING", "", L::Lit, L::Dark, L::Dark, L::Lit, false, false, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.status << " communication " << c.communication);
        StatusDisplay d =
            DescribeStatus(PollState::Monitoring, WithStatus(c.status), c.communication);
        EXPECT_EQ(d.stateText, c.state);
        EXPECT_EQ(d.processText, c.process);
        EXPECT_EQ(d.runLamp, c.run);
        EXPECT_EQ(d.stopLamp, c.stop);
        EXPECT_EQ(d.forwardLamp, c.forward);
        EXPECT_EQ(d.reverseLamp, c.reverse);
        EXPECT_EQ(d.direction, c.reverse == L::Lit ? Direction::Reverse : Direction::Forward);
        EXPECT_EQ(d.runEnabled, c.runEnabled);
        EXPECT_EQ(d.stopEnabled, c.stopEnabled);
        EXPECT_EQ(d.commandsEnabled, c.commandsEnabled);
        EXPECT_EQ(d.faultResetEnabled, c.faultReset);
        EXPECT_EQ(d.communicationEnabled, c.communicationEnabled);
        EXPECT_EQ(d.faultLamps, (c.status & 0x80) != 0);
    }
}

TEST(StatusDisplay, ValuesWithTheirDecimalsAndTheInputs) {
    RegisterImage image = WithStatus(0);
    image.firstBlockRead = true;
    image.monitor[0x00] = 5000;   // output frequency, Hz x 100
    image.monitor[0x01] = 65535;  // output velocity, read as unsigned
    image.monitor[0x05] = 123;    // output current, A x 10
    StatusDisplay d = DescribeStatus(PollState::Monitoring, image, true);
    EXPECT_EQ(d.values[0], "50.00");
    EXPECT_EQ(d.values[1], "65535");
    EXPECT_EQ(d.values[5], "12.3");
    EXPECT_EQ(d.values[2], "0.00");
    // The second block was never read: neither its values nor the inputs are shown.
    EXPECT_EQ(d.values[12], "--");
    EXPECT_EQ(d.values[19], "--");
    for (const std::string& input : d.inputs)
        EXPECT_EQ(input, "--");

    image.secondBlockRead = true;
    image.monitor[0x0C] = 0x0005;  // X1 and X3
    image.monitor[0x11] = 103;     // firmware versions read as everywhere else, not as 1.03
    image.monitor[0x13] = 1205;
    d = DescribeStatus(PollState::Monitoring, image, true);
    EXPECT_EQ(d.values[16], "01V03");
    EXPECT_EQ(d.values[18], "12V05");
    const std::array<std::string, 5> inputs = {"Active", "Inactive", "Active", "Inactive",
                                               "Inactive"};
    EXPECT_EQ(d.inputs, inputs);
    EXPECT_EQ(SetFrequencyText(image), "0.00");
}

TEST(StatusDisplay, NothingLooksLiveWhenMonitoringStoppedOrTheLineIsClosed) {
    RegisterImage image = WithStatus(0x0003);
    image.firstBlockRead = image.secondBlockRead = true;
    image.monitor[0] = 3550;

    // The station stopped answering: the values stay as last read, lamps grey, nothing to use.
    StatusDisplay stopped = DescribeStatus(PollState::Stopped, image, true);
    EXPECT_EQ(stopped.values[0], "35.50");
    EXPECT_EQ(stopped.stateText, "RUNNING");
    for (LampState lamp :
         {stopped.runLamp, stopped.stopLamp, stopped.forwardLamp, stopped.reverseLamp})
        EXPECT_EQ(lamp, LampState::Grey);
    EXPECT_FALSE(stopped.communicationEnabled || stopped.commandsEnabled || stopped.runEnabled ||
                 stopped.stopEnabled || stopped.faultResetEnabled);

    // No line: nothing read is shown, every lamp dark.
    for (PollState state : {PollState::LineClosed, PollState::Idle}) {
        StatusDisplay d = DescribeStatus(state, image, true);
        EXPECT_EQ(d.stateText, "--");
        EXPECT_EQ(d.processText, "");
        EXPECT_EQ(d.values[0], "--");
        EXPECT_EQ(d.inputs[0], "--");
        for (LampState lamp : {d.runLamp, d.stopLamp, d.forwardLamp, d.reverseLamp})
            EXPECT_EQ(lamp, LampState::Dark);
        EXPECT_FALSE(d.communicationEnabled || d.commandsEnabled || d.faultResetEnabled);
    }
    // Monitoring, but no status word read yet.
    EXPECT_EQ(DescribeStatus(PollState::Monitoring, RegisterImage{}, true).stateText, "--");
}

}  // namespace
}  // namespace velmora
