// SPDX-License-Identifier: GPL-3.0-or-later
// Connection and Disconnection against the simulator on a mapped port.
#include <gtest/gtest.h>

#include "comm/connection.h"
#include "support/line_fixture.h"

namespace velmora {
namespace {

class ConnectionTest : public test::LineFixture {};

// A simulator at 19200 baud, format 2 and address 3 is mapped as port 5; Connection opens it, sets
// the shared globals and sets all three timings to 100 ms.
TEST_F(ConnectionTest, ConnectionOpensTheMappedPortWithTheChosenFormat) {
    auto sim = StartSim({"--baud", "19200", "--format", "2", "--address", "3"});
    ASSERT_TRUE(sim);
    MapPorts({{5, sim->slavePath()}});
    CharFormat = 2;

    ASSERT_TRUE(Connection(5, 19200).ok());
    EXPECT_EQ(PortNumber.load(), 5);
    EXPECT_EQ(BaudRate.load(), 19200);
    EXPECT_EQ(PortOpen.load(), 1);
    EXPECT_TRUE(NetworkConnected.load());
    EXPECT_EQ(ResponseDelayMs.load(), 100);
    EXPECT_EQ(StationListPollIntervalMs.load(), 100);
    EXPECT_EQ(StatusPollIntervalMs.load(), 100);
    // The echo to address 3 succeeds only if the port runs at the simulator's baud rate and
    // format.
    EXPECT_TRUE(EchoTest(3)) << "the line runs at the simulator's settings";
    EXPECT_TRUE(prompt_.errors().empty());
}

TEST_F(ConnectionTest, APortThatCannotBeOpenedIsReportedAndLeavesTheLineClosed) {
    // Port 4 maps to a path that does not exist and port 199 is not mapped at all; both must fail
    // and leave the line closed.
    MapPorts({{4, (dir_ / "no-such-device").string()}});
    // Starting from 1 makes each failed Connection clear PortOpen itself.
    PortOpen = 1;  // whatever it was before
    for (int port : {4, 199}) {
        Status s = Connection(port, 9600);
        EXPECT_FALSE(s.ok()) << port;
        EXPECT_EQ(PortOpen.load(), 0);
        EXPECT_FALSE(NetworkConnected.load());
        EXPECT_FALSE(SerialPort::IsOpen());
    }
    // The system's message, and why on a second line.
    const std::string cant = kCantOpenPortText;
    // prompt_ collects one message for each failure: the fixed text, then the reason on its own
    // line.
    EXPECT_EQ(prompt_.errors(),
              (std::vector<std::string>{
                  cant + "\n" + (dir_ / "no-such-device").string() + " does not exist.",
                  cant + "\nCOM199 is not a known port."}));
}

// OpenFailureText adds a newline and the reason after the fixed text; with an empty reason it
// returns the fixed text alone, with no newline.
TEST(ConnectionText, TheReasonFollowsTheSystemsMessage) {
    const std::string cant = kCantOpenPortText;
    struct Case {
        PortOpenError error;
        std::string text;
    } cases[] = {
        {{PortOpenFailure::kBusy, "/dev/ttyUSB0 is in use."}, cant + "\n/dev/ttyUSB0 is in use."},
        {{PortOpenFailure::kNotFound, "COM9 is not a known port."},
         cant + "\nCOM9 is not a known port."},
        {{PortOpenFailure::kPermission, "join the group dialout"},
         cant + "\njoin the group dialout"},
        {{PortOpenFailure::kOther, ""}, cant},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenFailureText(c.error), c.text) << c.error.text;
}

TEST_F(ConnectionTest, DisconnectionClosesTheLineAndClearsTheStationFlags) {
    auto sim = StartSim({});
    ASSERT_TRUE(sim);
    MapPorts({{1, sim->slavePath()}});
    ASSERT_TRUE(Connection(1, 9600).ok());
    // The flags are set by hand so that Disconnection clearing them can be seen.
    StationOnline = true;
    StationConfirmed = true;
    ConverterRunning = true;
    StatusPageMonitoring = true;

    Disconnection(std::chrono::milliseconds(10));
    EXPECT_FALSE(NetworkConnected.load());
    EXPECT_EQ(PortOpen.load(), 0);
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_FALSE(StationOnline.load());
    EXPECT_FALSE(StationConfirmed.load());
    EXPECT_FALSE(ConverterRunning.load());
    EXPECT_FALSE(StatusPageMonitoring.load());
    // With the port closed, the echo to the station at address 1 fails.
    EXPECT_FALSE(EchoTest(1));
}

}  // namespace
}  // namespace velmora
