// SPDX-License-Identifier: GPL-3.0-or-later
// The line of each station: kept beside NodeTable, the line settings in force for a station
// without one, and the limit of stations on a line.
#include <gtest/gtest.h>

#include "comm/com_settings.h"
#include "program/message_catalogue.h"
#include "stations/station_db_fixture.h"
#include "stations/station_line.h"
#include "stations/station_registry.h"

namespace velmora {
namespace {

using test::StationDbTest;

StationLine Line(std::string port, int baud = 9600, int format = 0) {
    return StationLine{std::move(port), baud, format};
}

class StationLineTest : public StationDbTest {
  protected:
    void SetUp() override {
        StationDbTest::SetUp();
        // The line settings in force: COM4 at 19200 bit/s, 8E1.
        VELMORA_ASSERT_OK(WriteComOption(*user_, ComOption{4, 1, 1}));
    }

    StationLine Read(const std::string& nodeName) {
        Result<StationLine> line = ReadStationLine(*user_, nodeName);
        EXPECT_TRUE(line.ok()) << line.error();
        return line.ok() ? *line : StationLine{};
    }

    // A NodeTable row written directly, on the line given (none: the line in force).
    void Row(const std::string& node, const std::optional<StationLine>& line) {
        const std::string nodeName = node + "_01V03";
        VELMORA_ASSERT_OK(user_->InsertRow(kNodeTable, {{"Node", Cell::Text(node)},
                                                        {"NodeName", Cell::Text(nodeName)},
                                                        {"NodeAddress", Cell::Int(1)}}));
        if (line) VELMORA_ASSERT_OK(SetStationLine(*user_, nodeName, *line));
    }
};

TEST_F(StationLineTest, StationKeepsItsLineAndOneWithoutFollowsTheLineInForce) {
    const std::string version = versions_[0];
    NewStation pump = Station("Pump", version);
    pump.line = Line("tcp://gateway.local:4001", 38400, 2);
    Add(pump);
    Add(Station("Fan", version));

    EXPECT_EQ(Read("Pump_" + version), *pump.line);
    EXPECT_EQ(Read("Fan_" + version), Line("COM4", 19200, 1));
    Result<std::map<std::string, StationLine>> all = StationLines(*user_);
    VELMORA_ASSERT_OK(all);
    EXPECT_EQ(*all,
              (std::map<std::string, StationLine>{{"Pump_" + version, *pump.line},
                                                  {"Fan_" + version, Line("COM4", 19200, 1)}}));

    // Changing the settings in force moves the station without a line of its own only.
    VELMORA_ASSERT_OK(WriteComOption(*user_, ComOption{2, 0, 3}));
    EXPECT_EQ(Read("Fan_" + version), Line("COM2", 9600, 3));
    EXPECT_EQ(Read("Pump_" + version), *pump.line);

    // Setting the line again replaces it rather than adding a second row.
    VELMORA_ASSERT_OK(SetStationLine(*user_, "Pump_" + version, Line("/dev/ttyUSB1")));
    EXPECT_EQ(Read("Pump_" + version), Line("/dev/ttyUSB1"));
    Result<TableData> rows = user_->ReadTable(kStationLineTable);
    VELMORA_ASSERT_OK(rows);
    EXPECT_EQ(rows->rows.size(), 1u);
}

TEST_F(StationLineTest, StoreWithoutTheTableGivesEveryStationTheLineInForce) {
    Row("Old", std::nullopt);
    ASSERT_FALSE(*user_->HasTable(kStationLineTable));
    EXPECT_EQ(Read("Old_01V03"), Line("COM4", 19200, 1));
    Result<std::map<std::string, StationLine>> all = StationLines(*user_);
    VELMORA_ASSERT_OK(all);
    EXPECT_EQ(all->at("Old_01V03"), Line("COM4", 19200, 1));
    VELMORA_ASSERT_OK(ForgetStationLine(*user_, "Old_01V03"));
    VELMORA_ASSERT_OK(RenameStationLine(*user_, "Old_01V03", "New_01V03"));
    // Reading and forgetting never create the table; an older program sees the store as it was.
    EXPECT_FALSE(*user_->HasTable(kStationLineTable));

    // Without a COMOption row the program runs at its start-up settings, and so do stations.
    Result<TableData> option = user_->ReadTable(kComOptionTable);
    VELMORA_ASSERT_OK(option);
    for (const velmora::Row& row : option->rows)
        VELMORA_ASSERT_OK(user_->DeleteRow(kComOptionTable, row.rowid));
    EXPECT_EQ(Read("Old_01V03"), Line("COM1"));
    EXPECT_TRUE(registry_->CheckStationLimit());
}

TEST_F(StationLineTest, DeletedStationTakesItsLineAlong) {
    const std::string version = versions_[0];
    NewStation pump = Station("Pump", version);
    pump.line = Line("COM7");
    Add(pump);
    VELMORA_ASSERT_OK(registry_->DeleteStation("Pump_" + version));
    // A new station of the same name does not inherit the old line.
    Add(Station("Pump", version));
    EXPECT_EQ(Read("Pump_" + version), Line("COM4", 19200, 1));
}

TEST_F(StationLineTest, RenamedStationKeepsItsLine) {
    Row("Pump", Line("COM7", 38400));
    // A stale row under the new name must not win over the station's own line.
    VELMORA_ASSERT_OK(SetStationLine(*user_, "Well_01V03", Line("COM9")));
    VELMORA_ASSERT_OK(RenameStationLine(*user_, "Pump_01V03", "Well_01V03"));
    EXPECT_EQ(Read("Well_01V03"), Line("COM7", 38400));
    EXPECT_EQ(Read("Pump_01V03"), Line("COM4", 19200, 1));

    // A station on the line in force stays there under its new name.
    Row("Fan", std::nullopt);
    VELMORA_ASSERT_OK(SetStationLine(*user_, "Vent_01V03", Line("COM9")));
    VELMORA_ASSERT_OK(RenameStationLine(*user_, "Fan_01V03", "Vent_01V03"));
    EXPECT_EQ(Read("Vent_01V03"), Line("COM4", 19200, 1));
}

TEST_F(StationLineTest, ThirtyOneStationsOnEachLine) {
    // Thirty on COM2 with a line of their own, one more on the line in force (COM4), and one
    // on COM2 spelt in lower case: COM2 is full, COM4 and every other line are not.
    for (int i = 0; i < kMaxStations - 1; ++i)
        Row(Format("S%d", i), Line("COM2", 9600 * (1 + i % 2)));
    Row("InForce", std::nullopt);
    EXPECT_TRUE(registry_->CheckStationLimit(Line("COM2")));
    Row("Lower", Line("com2"));

    const std::string version = versions_[0];
    NewStation extra = Station("Extra", version);
    extra.line = Line("COM2", 38400);
    Status refused = registry_->AddStation(extra);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), OkMessageText(kMsgStationLimit));
    EXPECT_FALSE(*user_->HasTable("Extra_" + version));
    EXPECT_FALSE(registry_->CheckStationLimit(Line("COM2")));
    EXPECT_EQ(prompt_.messages, (std::vector<int>{kMsgStationLimit}));

    EXPECT_TRUE(registry_->CheckStationLimit());
    extra.line = Line("COM3");
    Add(extra);
    EXPECT_EQ(Read("Extra_" + version), Line("COM3"));
}

TEST_F(StationLineTest, StationOnAnUnusableLineIsNotCreated) {
    const std::string version = versions_[0];
    NewStation pump = Station("Pump", version);
    pump.line = Line("COM2", 12345);
    EXPECT_FALSE(registry_->AddStation(pump).ok());
    EXPECT_FALSE(*user_->HasTable("Pump_" + version));
    Result<std::vector<StationRow>> stations = registry_->Stations();
    VELMORA_ASSERT_OK(stations);
    EXPECT_TRUE(stations->empty());
}

TEST(StationLineText, ParsesPortBaudAndFormat) {
    struct Case {
        const char* text;
        bool ok;
        StationLine line;
    };
    const Case cases[] = {
        {"COM2", true, Line("COM2", 19200, 1)},  // the defaults passed
        {"COM2,38400", true, Line("COM2", 38400, 1)},
        {"/dev/ttyUSB0,9600,3", true, Line("/dev/ttyUSB0", 9600, 3)},
        {"/dev/serial/by-id/usb-A_B-if00-port0,0x4B00,0", true,
         Line("/dev/serial/by-id/usb-A_B-if00-port0", 19200, 0)},
        {"tcp://gateway.local:4001,9600,2", true, Line("tcp://gateway.local:4001", 9600, 2)},
        {"", false, {}},
        {",9600", false, {}},
        {"ttyUSB0", false, {}},  // neither COMn, a path nor tcp://
        {"tcp://", false, {}},
        {" COM2", false, {}},
        {"COM2,", false, {}},
        {"COM2,12345", false, {}},  // no serial port runs at it
        {"COM2,9600,4", false, {}},
        {"COM2,9600,1,0", false, {}},
        {"/dev/tty\x1b[2J,9600", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Result<StationLine> line = ParseStationLine(c.text, 19200, 1);
        ASSERT_EQ(line.ok(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(*line, c.line);
        Result<StationLine> again = ParseStationLine(StationLineText(*line));
        VELMORA_ASSERT_OK(again);
        EXPECT_EQ(*again, *line);
    }
}

}  // namespace
}  // namespace velmora
