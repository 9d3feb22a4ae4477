// SPDX-License-Identifier: GPL-3.0-or-later
// Connect and Upload at the core level: the automatic station name, and a converter found on
// the line becoming a station whose table holds what the converter holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "base/text.h"
#include "comm/com_settings.h"
#include "data/ini_file.h"
#include "data/param_value.h"
#include "program/message_catalogue.h"
#include "stations/station_registry.h"
#include "support/line_fixture.h"
#include "workflows/connect_upload.h"
#include "workflows/device_search.h"
#include "workflows/transfer.h"

namespace velmora {
namespace {

class ConnectUploadTest : public test::LineFixture {
  protected:
    void AddNodes(const std::vector<std::string>& nodes) {
        for (const std::string& node : nodes)
            ASSERT_TRUE(user_
                            ->InsertRow(kNodeTable, {{"Node", Cell::Text(node)},
                                                     {"NodeName", Cell::Text(node + "_01V03")}})
                            .ok());
    }
};

// The name is free when adding the station will take it whatever version the converter turns
// out to have: a station or a stored parameter file of that name in any version or letter case
// occupies it.
TEST_F(ConnectUploadTest, TheSmallestFreeAutomaticName) {
    struct Case {
        std::vector<std::string> nodes;   // stations: a NodeTable row and a table of 01V03
        std::vector<std::string> tables;  // stored parameter files only
        const char* next;
    };
    const Case cases[] = {
        {{}, {}, "KVD7700_000"},
        {{"KVD7700_000", "KVD7700_002"}, {}, "KVD7700_001"},
        {{"Pump", "KVD7700_0001"}, {"KVD7700_00_01V03"}, "KVD7700_000"},
        {{"KVD7700_001", "KVD7700_000"}, {}, "KVD7700_002"},
        {{"kvd7700_000"}, {}, "KVD7700_001"},
        {{"KVD7700_000"}, {"KVD7700_001_01V05", "kvd7700_002_02V01"}, "KVD7700_003"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(user_->DropTable(kNodeTable).ok());
        ASSERT_TRUE(user_->CreateTable(kNodeTable, NodeTableColumns()).ok());
        AddNodes(c.nodes);
        std::vector<std::string> made;
        for (const std::string& node : c.nodes)
            made.push_back(node + "_01V03");
        made.insert(made.end(), c.tables.begin(), c.tables.end());
        for (const std::string& table : made)
            ASSERT_TRUE(user_->CreateTable(table, {Column::Long("x")}).ok()) << table;
        Result<std::string> name = NextAutoStationName(*user_);
        ASSERT_TRUE(name.ok()) << name.error();
        EXPECT_EQ(*name, c.next);
        for (const std::string& table : made)
            ASSERT_TRUE(user_->DropTable(table).ok()) << table;
    }
    EXPECT_TRUE(prompt_.errors().empty());
}

// Without a readable NodeTable the command cannot know the names in use: it says so.
TEST_F(ConnectUploadTest, AnUnreadableStationListIsShown) {
    ASSERT_TRUE(user_->DropTable(kNodeTable).ok());
    Result<std::string> name = NextAutoStationName(*user_);
    ASSERT_FALSE(name.ok());
    EXPECT_EQ(prompt_.errors(), std::vector<std::string>{name.error()});
    EXPECT_NE(name.error().find(kNodeTable), std::string::npos) << name.error();
}

// A found converter is a new station like any other: the 32nd is refused with message 39
// before the search.
TEST_F(ConnectUploadTest, AStationBeyondTheLimitIsRefusedBeforeTheSearch) {
    std::vector<std::string> nodes;
    for (int i = 0; i < kMaxStations - 1; ++i)
        nodes.push_back(Format("KVD7700_%.3d", i));
    AddNodes(nodes);
    Result<std::string> last = NextAutoStationName(*user_);
    ASSERT_TRUE(last.ok()) << last.error();
    EXPECT_EQ(*last, Format("KVD7700_%.3d", kMaxStations - 1));

    AddNodes({"Pump"});
    EXPECT_FALSE(NextAutoStationName(*user_).ok());
    EXPECT_EQ(prompt_.messages(), std::vector<int>{kMsgStationLimit});
    EXPECT_TRUE(prompt_.errors().empty());
}

TEST_F(ConnectUploadTest, AFoundConverterBecomesAStationHoldingItsParameters) {
    auto sim = StartSim({"--address", "3", "--model", "440", "--version", "01V05"});
    ASSERT_TRUE(sim);
    MapPorts({{1, sim->slavePath()}});
    // What the converter holds, unlike the factory values and each value unlike the others.
    Result<std::vector<ParameterRecord>> factory = ReadParameterTable(*default_, "01V05");
    ASSERT_TRUE(factory.ok());
    int k = 0;
    for (const ParameterRecord& r : *factory)
        if (r.code != "H0.03")
            Control(*sim, "set " + r.code + " " + std::to_string(2000 + 7 * k++));
    Control(*sim, "set E2.12 0x8005");
    StationRegistry doc(*user_, *default_);

    // The command's steps, as the windows will run them.
    Result<std::string> name = NextAutoStationName(*user_);
    ASSERT_TRUE(name.ok()) << name.error();
    Result<std::vector<PortEntry>> ports = ListSerialPorts();
    ASSERT_TRUE(ports.ok());
    Result<ComOption> stored = ReadComOption(*user_);
    ASSERT_TRUE(stored.ok());
    ComSettingsEdit settings(*ports, *stored);
    ASSERT_TRUE(settings.Accept(*user_).ok());
    std::vector<std::string> names;
    for (const PortEntry& p : settings.ports())
        names.push_back(p.name);
    Result<SearchPlan> plan = PrepareSearch(names, *user_);
    ASSERT_TRUE(plan.ok());
    ResponseDelayMs = 60;  // keeps the 26 unanswered attempts before address 3 short
    std::atomic<bool> stop{false};
    SearchOutcome found = RunDeviceSearch(*plan, versions_, stop, {});
    ASSERT_EQ(found.result, SearchResult::Found);
    ASSERT_TRUE(FinishSearch(found, *user_).ok());

    ConnectedConverter converter = AppState::Get().Connected();
    Result<std::string> table = CreateConnectedStation(doc, *name, converter);
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(*table, "KVD7700_000_01V05");

    Result<std::vector<StationRow>> stations = doc.Stations();
    ASSERT_TRUE(stations.ok());
    ASSERT_EQ(stations->size(), 1u);
    const StationRow& row = stations->front();
    EXPECT_EQ(row.node, "KVD7700_000");
    EXPECT_EQ(row.nodeName, "KVD7700_000_01V05");
    EXPECT_EQ(row.address, "3");
    EXPECT_EQ(row.version, "01V05");
    EXPECT_EQ(row.power, "three phase_4.0kW");
    EXPECT_EQ(row.parameter, row.nodeName);
    EXPECT_EQ(row.comment, "");

    // The new table: module values in Current_Value only, the found address in H0.03.
    IniFile module = IniFile::Load(paths_.moduleFile);
    std::map<std::string, std::string> factoryDefault;
    for (const ParameterRecord& r : *factory)
        factoryDefault[r.code] = r.defaultValue;
    std::vector<ParameterRecord> created = Rows(*table);
    ASSERT_EQ(created.size(), factory->size());
    for (const ParameterRecord& r : created) {
        bool powerDependent = std::find(kPowerDependentCodes.begin(), kPowerDependentCodes.end(),
                                        r.code) != kPowerDependentCodes.end();
        if (powerDependent) {
            EXPECT_EQ(r.currentValue, module.Get("three phase_4.0kW", r.code)) << r.code;
            EXPECT_EQ(r.defaultValue, factoryDefault[r.code]) << r.code;
        }
    }
    EXPECT_EQ(GetCurrentValue(*user_, *table, "H0.03").value(), "3");

    // The line at the found settings, then the upload from the found address.
    ASSERT_TRUE(OpenFoundLine().ok());
    EXPECT_EQ(PortOpen.load(), 1);
    EXPECT_FALSE(NetworkConnected.load());
    ResponseDelayMs = test::kAnswerWaitMs;
    TransferRunning = true;
    TransferSettings upload = ConnectedUploadSettings(*table, converter);
    Result<std::vector<TransferEntry>> list = BuildTransferList(*user_, *default_, upload);
    ASSERT_TRUE(list.ok()) << list.error();
    TransferResults results;
    std::thread worker([&] { results = RunTransfer(*list, upload); });
    worker.join();
    ASSERT_TRUE(StoreUploadedValues(*user_, *default_, upload, *list, results).ok());
    NetworkConnected = true;
    TransferRunning = false;

    EXPECT_EQ(results.failed, 0u);
    EXPECT_TRUE(prompt_.messages().empty());
    std::vector<ParameterRecord> uploaded = Rows(*table);
    for (const ParameterRecord& r : uploaded) {
        int reg = SimRegister(*sim, r.code);
        ASSERT_GE(reg, 0) << r.code;
        EXPECT_EQ(r.currentValue,
                  RegisterToText(r.code, r.coefficient, r.attribute, static_cast<uint16_t>(reg)))
            << r.code;
    }
    EXPECT_EQ(GetCurrentValue(*user_, *table, "E2.12").value(), "-0.5");
    EXPECT_EQ(GetCurrentValue(*user_, *table, "H0.03").value(), "3");

    Result<std::string> next = NextAutoStationName(*user_);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(*next, "KVD7700_001");
}

}  // namespace
}  // namespace velmora
