// SPDX-License-Identifier: GPL-3.0-or-later
// Communication settings: the port order, the preselection from COMOption, and what OK and
// Cancel leave behind.
#include <gtest/gtest.h>

#include "comm/com_settings.h"
#include "comm/serial_port.h"
#include "support/line_fixture.h"

namespace velmora {
namespace {

// Builds entries with numbers taken from the names and /dev/null as the device, since these tests
// open no port.
std::vector<PortEntry> Ports(const std::vector<std::string>& names) {
    std::vector<PortEntry> ports;
    for (const std::string& n : names)
        ports.push_back({PortNumberOfName(n), n, "/dev/null"});
    return ports;
}

std::vector<std::string> Names(const std::vector<PortEntry>& ports) {
    std::vector<std::string> names;
    for (const PortEntry& p : ports)
        names.push_back(p.name);
    return names;
}

// As text, COM10 would sort before COM2; by number it comes last, and ComSettingsEdit sorts the
// list it is given the same way.
TEST(ComSettings, PortsAreOrderedByNumberNotByText) {
    EXPECT_EQ(Names(SortPortsByNumber(Ports({"COM10", "COM2", "COM1"}))),
              (std::vector<std::string>{"COM1", "COM2", "COM10"}));
    ComSettingsEdit edit(Ports({"COM12", "COM3", "COM100", "COM9"}), {});
    EXPECT_EQ(Names(edit.ports()), (std::vector<std::string>{"COM3", "COM9", "COM12", "COM100"}));
}

// stored is interface number, baud index and format; the expected port index counts within the
// sorted list COM1, COM3, so COM3 is 1.
TEST(ComSettings, OpeningPreselectsTheStoredSettings) {
    struct Case {
        ComOption stored;
        int portIndex, baudIndex, format;
    } cases[] = {
        {{3, 1, 2}, 1, 1, 2},  // COM3, 19200, odd
        {{7, 2, 0}, 0, 2, 0},  // COM7 is gone: the first port
        {{1, 0, 1}, 0, 0, 1},  // even
        {{1, 0, 3}, 0, 0, 3},  // 8N2
        {{1, 0, 9}, 0, 0, 3},  // an unknown format shows, and is used as, 8N2
        {{1, 5, 0}, 0, 0, 0},  // an unknown baud index: 9600
    };
    for (const Case& c : cases) {
        // CharFormat is set to -1 first so each case proves that opening the editor wrote it.
        CharFormat = -1;
        ComSettingsEdit edit(Ports({"COM3", "COM1"}), c.stored);
        EXPECT_EQ(edit.portIndex(), c.portIndex) << c.stored.interfaceNumber;
        EXPECT_EQ(edit.baudIndex(), c.baudIndex) << c.stored.baudIndex;
        EXPECT_EQ(edit.format(), c.format) << c.stored.format;
        EXPECT_EQ(CharFormat.load(), c.format) << "opening sets CharFormat";
    }
    // CharFormat is a global shared with later tests, so it is put back to 0.
    CharFormat = 0;
}

// LineFixture supplies user_; its stored settings start as COM1, baud index 0 and format 0.
class ComSettingsStore : public test::LineFixture {};

TEST_F(ComSettingsStore, OkStoresTheChoiceAndCancelChangesNothing) {
    Result<ComOption> before = ReadComOption(*user_);
    ASSERT_TRUE(before.ok()) << before.error();
    EXPECT_EQ(before->interfaceNumber, 1);
    EXPECT_EQ(before->baudIndex, 0);
    EXPECT_EQ(before->format, 0);

    // Cancel after clicking "Odd": CharFormat as it was before the dialog opened, the row kept.
    CharFormat = 3;
    {
        // Opening sets CharFormat to the stored 0, and selecting a format changes it at once;
        // Cancel puts back the 3 it held before the editor opened.
        ComSettingsEdit edit(Ports({"COM1", "COM4"}), *before);
        EXPECT_EQ(CharFormat.load(), 0);
        edit.SelectFormat(2);
        EXPECT_EQ(CharFormat.load(), 2);
        edit.Cancel();
    }
    EXPECT_EQ(CharFormat.load(), 3);
    Result<ComOption> unchanged = ReadComOption(*user_);
    ASSERT_TRUE(unchanged.ok());
    EXPECT_EQ(unchanged->format, 0);

    // In the sorted list COM1, COM4, index 1 is COM4, and baud index 2 is 38400; Accept returns
    // both and writes all three choices to the row.
    ComSettingsEdit edit(Ports({"COM1", "COM4"}), *before);
    edit.SelectPort(1);
    edit.SelectBaud(2);
    edit.SelectFormat(2);
    Result<ComSettingsEdit::Chosen> chosen = edit.Accept(*user_);
    ASSERT_TRUE(chosen.ok()) << chosen.error();
    EXPECT_EQ(chosen->portNumber, 4);
    EXPECT_EQ(chosen->baudRate, 38400);
    EXPECT_EQ(CharFormat.load(), 2);
    Result<ComOption> after = ReadComOption(*user_);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after->interfaceNumber, 4);
    EXPECT_EQ(after->baudIndex, 2);
    EXPECT_EQ(after->format, 2);
}

// Mapped ports appear in the list with their own devices, and a device need not be a serial path.
TEST_F(ComSettingsStore, PortListComesFromThePortMapWithTheDevices) {
    MapPorts({{12, "/dev/ttyUSB7"}, {2, "tcp://gateway.local:4001"}});
    Result<std::vector<PortEntry>> ports = ListSerialPorts();
    ASSERT_TRUE(ports.ok()) << ports.error();
    std::vector<std::string> mapped;
    for (const PortEntry& p : *ports)
        if (p.number == 2 || p.number == 12) mapped.push_back(p.name + " " + p.device);
    EXPECT_EQ(mapped,
              (std::vector<std::string>{"COM2 tcp://gateway.local:4001", "COM12 /dev/ttyUSB7"}));
    // Each number must exceed the one before it, so the list is sorted and has no duplicate
    // numbers.
    for (std::size_t i = 1; i < ports->size(); ++i)
        EXPECT_LT((*ports)[i - 1].number, (*ports)[i].number);
}

}  // namespace
}  // namespace velmora
