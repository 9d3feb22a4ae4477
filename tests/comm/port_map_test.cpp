// SPDX-License-Identifier: GPL-3.0-or-later
// COM numbers from ports.ini and the tty devices present.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "comm/port_map.h"
#include "program/app_state.h"
#include "support/files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class PortMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(root.empty());
        fs::create_directories(root / "tty");
    }

    // A device as /sys/class/tty shows it; type is the UART type of a ttyS (0: none).
    void Device(const std::string& name, bool hasDevice = true, const char* type = nullptr) {
        fs::create_directories(root / "tty" / name);
        if (hasDevice) fs::create_directories(root / "tty" / name / "device");
        if (type) std::ofstream(root / "tty" / name / "type") << type << "\n";
    }
    std::string Map(const std::string& content) {
        std::string path = (root / "ports.ini").string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    test::ScratchDir scratch{"velmora-ports"};
    const fs::path root = scratch.path();
};

TEST_F(PortMapTest, MappedPortsFirstThenFreeNumbersInNaturalOrder) {
    Device("ttyS0", true, "4");
    Device("ttyS1", true, "0");  // no UART behind it
    Device("ttyS2", true, "4");
    Device("ttyS10", true, "4");
    Device("ttyUSB0");         // mapped below as COM1
    Device("ttyUSB1", false);  // no device link: a virtual terminal, not a port
    Device("ttyACM0");
    Device("ttyAMA0");
    Device("tty0");
    Device("console");
    std::string map =
        Map("[Ports]\r\n"
            "COM1=/dev/ttyUSB0\r\n"
            "com3 = tcp://gateway.local:4001\r\n"
            "COM5=/home/op/sim-line\r\n"
            "COM3=/dev/ttyS9\r\n"  // a second COM3: the list shows the first
            "COM0=/dev/ttyS7\r\n"
            "Printer=/dev/lp0\r\n");
    // (Opening any COM number of such a map is refused, see the table below.)

    struct Expected {
        int number;
        const char* device;
    };
    const Expected expected[] = {
        {1, "/dev/ttyUSB0"}, {2, "/dev/ttyACM0"},      {3, "tcp://gateway.local:4001"},
        {4, "/dev/ttyAMA0"}, {5, "/home/op/sim-line"}, {6, "/dev/ttyS0"},
        {7, "/dev/ttyS2"},   {8, "/dev/ttyS10"},
    };
    std::vector<PortEntry> ports = ListPorts(map, (root / "tty").string());
    ASSERT_EQ(ports.size(), std::size(expected));
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(ports[i].number, expected[i].number) << i;
        EXPECT_EQ(ports[i].name, "COM" + std::to_string(expected[i].number)) << i;
        EXPECT_EQ(ports[i].device, expected[i].device) << i;
    }
}

TEST_F(PortMapTest, WithoutAMapFileDevicesAreNumberedFromOne) {
    Device("ttyUSB0");
    Device("ttyS0", true, "4");
    std::vector<PortEntry> ports =
        ListPorts((root / "missing.ini").string(), (root / "tty").string());
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].device, "/dev/ttyS0");
    EXPECT_EQ(ports[0].name, "COM1");
    EXPECT_EQ(ports[1].device, "/dev/ttyUSB0");
    EXPECT_EQ(ports[1].name, "COM2");
}

TEST_F(PortMapTest, ProgramDirectoryMapResolvesComNames) {
    AppPaths saved = AppState::Get().Paths();
    AppState::Get().SetPaths(MakePaths(root.string()));
    Map("[Ports]\nCOM47=/tmp/velmora-line\n");
    EXPECT_EQ(PortDevice(47), "/tmp/velmora-line");
    EXPECT_EQ(ResolvePort("com47").value(), "/tmp/velmora-line");
    EXPECT_EQ(ResolvePort("/dev/ttyUSB3").value(), "/dev/ttyUSB3");
    EXPECT_EQ(ResolvePort("tcp://host:502").value(), "tcp://host:502");
    EXPECT_EQ(PortDevice(999), "");
    Result<std::string> unknown = ResolvePort("COM999");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error(), "COM999 is not a known port.");
    AppState::Get().SetPaths(saved);
}

// What the operator wrote in ports.ini decides, or the port is an error with the reason: a COM
// number never silently goes to another device present.
TEST_F(PortMapTest, AMapIsReadAsWrittenOrItsPortsAreRefusedWithTheReason) {
    Device("ttyS0", true, "4");
    struct Case {
        const char* what;
        std::string content;
        bool hasFile;
        const char* com1;       // the device of COM1, or nullptr
        const char* reasonHas;  // a part of the reason when COM1 is refused
    };
    const Case cases[] = {
        {"no map file", "", false, "/dev/ttyS0", nullptr},
        {"byte-order mark", "\xEF\xBB\xBF[Ports]\r\nCOM1=/tmp/sim-line\r\n", true, "/tmp/sim-line",
         nullptr},
        {"misspelt section", "[Port]\r\nCOM1=/tmp/sim-line\r\n", true, nullptr, "names no port"},
        {"empty file", "", true, nullptr, "names no port"},
        {"COM1 without a device", "[Ports]\r\nCOM1=\r\nCOM2=/tmp/sim-line\r\n", true, nullptr,
         "names COM1 without a device"},
        {"misspelt key", "[Ports]\r\nCMO1=/tmp/sim-line\r\nCOM2=/tmp/sim-line\r\n", true, nullptr,
         "\"CMO1\" in [Ports] is not a port name"},
        {"COM0", "[Ports]\r\nCOM0=/tmp/sim-line\r\nCOM2=/tmp/sim-line\r\n", true, nullptr,
         "\"COM0\" in [Ports]"},
        {"COM1 twice", "[Ports]\r\nCOM1=/tmp/sim-line\r\ncom1=/tmp/other-line\r\n", true, nullptr,
         "names COM1 twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root / "ports.ini");
        if (c.hasFile) Map(c.content);
        PortMap map = ReadPortMap((root / "ports.ini").string(), (root / "tty").string());
        Result<std::string> com1 = FindPortDevice(map, 1);
        if (c.com1) {
            ASSERT_TRUE(com1.ok()) << com1.error();
            EXPECT_EQ(*com1, c.com1);
        } else {
            ASSERT_FALSE(com1.ok()) << *com1;
            EXPECT_NE(com1.error().find(c.reasonHas), std::string::npos) << com1.error();
            EXPECT_NE(com1.error().find("ports.ini"), std::string::npos) << com1.error();
        }
    }
}

TEST(PortNumberOfName, Table) {
    struct Case {
        const char* name;
        int number;
    };
    const Case cases[] = {{"COM3", 3},  {"com12", 12}, {"COM0", 0},       {"COM", 0},
                          {"COM1x", 0}, {"COM-1", 0},  {"/dev/ttyS0", 0}, {"LPT1", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PortNumberOfName(c.name), c.number) << c.name;
}

TEST_F(PortMapTest, AByIdPathKeepsItsNumberAndItsDeviceTakesNoOther) {
    // The adapter is ttyUSB1 now (it was ttyUSB0 before it was plugged in again); its stable
    // link leads there whether or not the device node exists on this machine.
    fs::create_directories(root / "serial/by-id");
    const fs::path link = root / "serial/by-id/usb-Maker_RS485_Cable_A10K3XYZ-if00-port0";
    fs::create_symlink("/dev/ttyUSB1", link);
    Device("ttyUSB0");
    Device("ttyUSB1");

    std::string map = Map("[Ports]\r\nCOM5=" + link.string() + "\r\n");
    PortMap ports = ReadPortMap(map, (root / "tty").string());
    ASSERT_TRUE(ports.problem.empty()) << ports.problem;
    ASSERT_EQ(ports.ports.size(), 2u);
    EXPECT_EQ(ports.ports[0].number, 1);
    EXPECT_EQ(ports.ports[0].device, "/dev/ttyUSB0");
    EXPECT_EQ(ports.ports[1].number, 5);
    EXPECT_EQ(ports.ports[1].device, link.string());
    EXPECT_EQ(*FindPortDevice(ports, 5), link.string());
}

}  // namespace
}  // namespace velmora
