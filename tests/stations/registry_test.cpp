// SPDX-License-Identifier: GPL-3.0-or-later
// The station registry against copies of the shipped databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "data/value_text.h"
#include "program/message_catalogue.h"
#include "stations/station_db_fixture.h"
#include "stations/station_registry.h"
#include "support/station_table.h"

namespace velmora {
namespace {

using test::ModuleValueFor;
using test::StationDbTest;
using test::TableRows;

// Returns the index of the first match, or list.size() when the item is absent. For example, "x"
// in a three-item list gives 3, so callers test "< size()" to mean found.
std::size_t PositionOf(const std::vector<std::string>& list, const std::string& item) {
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), item) - list.begin());
}

class RegistryTest : public StationDbTest {
  protected:
    // Returns 0 after a failed read, and the failed expectation marks the test even when 0 was the
    // expected count.
    std::size_t StationCount() {
        Result<std::vector<StationRow>> rows = registry_->Stations();
        EXPECT_TRUE(rows.ok()) << rows.error();
        return rows.ok() ? rows->size() : 0;
    }
};

// A record with one field replaced, for comparing a copied row with its source.
ParameterRecord With(ParameterRecord r, std::string ParameterRecord::*field, std::string value) {
    // r arrives by value, so the caller's record is left unchanged and the copy has one member,
    // chosen by the member pointer, replaced.
    r.*field = std::move(value);
    return r;
}

// Compares sixteen members one by one, the group columns included, so any member a copy gets wrong
// shows up.
bool SameRecord(const ParameterRecord& a, const ParameterRecord& b) {
    return a.index == b.index && a.code == b.code && a.minValue == b.minValue &&
           a.maxValue == b.maxValue && a.currentValue == b.currentValue &&
           a.defaultValue == b.defaultValue && a.coefficient == b.coefficient && a.unit == b.unit &&
           a.attribute == b.attribute && a.nameCN == b.nameCN && a.optionsCN == b.optionsCN &&
           a.nameEN == b.nameEN && a.optionsEN == b.optionsEN && a.nameDE == b.nameDE &&
           a.optionsDE == b.optionsDE && a.groups == b.groups;
}

// Each new table must equal the factory template row by row, except the power-dependent codes,
// which take module values and the range rules of their phase, and H0.03, which takes the address.
TEST_F(RegistryTest, NewStationTableFollowsTheFactoryTemplateAndThePowerRules) {
    struct Case {
        const char* power;
        const char* voltageMin;  // b0.20
        const char* voltageMax;
        const char* stallMin;  // E4.02 and S3.20
        const char* stallMax;
        ModuleValues module;
    };
    // Three-phase cases expect 380–480 and 600–885, single-phase cases 200–240 and 300–390, and
    // each module mode is tried once with each phase.
    const Case cases[] = {
        {"three phase_4.0kW", "380", "480", "600", "885", ModuleValues::CurrentAndDefault},
        {"single phase_0.4kW", "200", "240", "300", "390", ModuleValues::CurrentAndDefault},
        {"three phase_0.75kW", "380", "480", "600", "885", ModuleValues::CurrentOnly},
        {"single phase_2.2kW", "200", "240", "300", "390", ModuleValues::CurrentOnly},
    };
    const std::string version = versions_[0];
    const std::vector<ParameterRecord> factory = TableRows(*default_, version);
    // Guards that the template was really read, so an empty table could not match an empty
    // template.
    ASSERT_GT(factory.size(), 200u);

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        // Pump0 to Pump3, so each case adds a new station beside those of the earlier cases.
        const std::string name = Format("Pump%d", n++);
        NewStation s = Station(name, version, c.power, "12");
        s.comment = "by the gate";
        VELMORA_ASSERT_OK(registry_->AddStation(s, c.module));
        // exchange(false) checks that the flag was set and clears it for the next case.
        EXPECT_TRUE(registry_->StationAdded.exchange(false));
        EXPECT_TRUE(registry_->StationListChanged.exchange(false));
        EXPECT_EQ(registry_->lastAddedName, name);
        EXPECT_EQ(registry_->lastAddedAddress, 12);

        const std::string table = name + "_" + version;
        Result<std::vector<StationRow>> stations = registry_->Stations();
        VELMORA_ASSERT_OK(stations);
        // The station just added is expected as the last row of the list.
        const StationRow& row = stations->back();
        EXPECT_EQ(row.nodeName, table);
        EXPECT_EQ(row.node, name);
        EXPECT_EQ(row.address, "12");
        EXPECT_EQ(row.addressValue, 12);
        EXPECT_EQ(row.version, version);
        EXPECT_EQ(row.power, c.power);
        EXPECT_EQ(row.parameter, table);
        EXPECT_EQ(row.comment, "by the gate");

        Result<std::vector<Column>> columns = user_->Columns(table);
        VELMORA_ASSERT_OK(columns);
        // 15 columns for a station built from the template. A copy adds its source's group columns
        // after these.
        ASSERT_EQ(columns->size(), 15u);

        const std::vector<ParameterRecord> made = TableRows(*user_, table);
        ASSERT_EQ(made.size(), factory.size());
        // The index of the power in kPowerCapacities selects the module value together with the
        // index of the code.
        const std::size_t power = PositionOf(kPowerCapacities, c.power);
        int dependent = 0;
        for (std::size_t i = 0; i < made.size(); ++i) {
            ParameterRecord expected = factory[i];
            const std::size_t code = PositionOf(kPowerDependentCodes, expected.code);
            if (code < kPowerDependentCodes.size()) {
                ++dependent;
                expected.currentValue = ModuleValueFor(power, code);
                // With CurrentOnly the default keeps the template's value, while with
                // CurrentAndDefault both take the module value.
                if (c.module == ModuleValues::CurrentAndDefault)
                    expected.defaultValue = expected.currentValue;
                if (expected.code == "b0.20") {
                    expected.minValue = c.voltageMin;
                    expected.maxValue = c.voltageMax;
                } else if (expected.code == "E4.02" || expected.code == "S3.20") {
                    expected.minValue = c.stallMin;
                    expected.maxValue = c.stallMax;
                }
            }
            // The station's address, 12 here, is written into H0.03 as text.
            if (expected.code == "H0.03")
                expected = With(expected, &ParameterRecord::currentValue, "12");
            EXPECT_TRUE(SameRecord(made[i], expected))
                << "row " << i << " " << made[i].code << ": min " << made[i].minValue << " max "
                << made[i].maxValue << " current " << made[i].currentValue << " default "
                << made[i].defaultValue;
        }
        // Exactly 14 template rows must carry a power-dependent code, so a template missing one of
        // them fails here.
        EXPECT_EQ(dependent, 14);
    }
}

// A copy keeps the source's values but recomputes the power-dependent rows for its own power. The
// source's group columns arrive as one-character text columns holding "1" or "NULL".
TEST_F(RegistryTest, CopyFromParameterFileCarriesItsGroupColumnsAsText) {
    const std::string version = versions_[0];
    Add(Station("Pump", version, "single phase_0.4kW", "7"));
    const std::string pump = "Pump_" + version;
    VELMORA_ASSERT_OK(user_->AddLongColumn(pump, "Fans"));
    VELMORA_ASSERT_OK(user_->AddLongColumn(pump, "Belts"));
    // A value changed away from the template shows that the copy reads the source table, not the
    // template.
    VELMORA_ASSERT_OK(SetCurrentValue(*user_, pump, "b0.01", "2"));
    Result<TableData> rows = user_->ReadTable(pump);
    VELMORA_ASSERT_OK(rows);
    // Rows 0 and 3 join the group Fans, row 3 also Belts.
    VELMORA_ASSERT_OK(user_->UpdateRow(pump, rows->rows[0].rowid, {{"Fans", Cell::Int(1)}}));
    VELMORA_ASSERT_OK(user_->UpdateRow(pump, rows->rows[3].rowid,
                                       {{"Fans", Cell::Int(1)}, {"Belts", Cell::Int(1)}}));

    NewStation fan = Station("Fan", version, "three phase_4.0kW", "9");
    fan.source.parameterFile = "Pump";
    Add(fan);

    const std::string table = "Fan_" + version;
    Result<std::vector<Column>> columns = user_->Columns(table);
    VELMORA_ASSERT_OK(columns);
    // The 15 base columns, then the two group columns in the order they were added to the source.
    ASSERT_EQ(columns->size(), 17u);
    for (std::size_t i = 15; i < 17; ++i) {
        EXPECT_EQ((*columns)[i].name, i == 15 ? "Fans" : "Belts");
        EXPECT_EQ((*columns)[i].type, ColumnType::Text);
        EXPECT_EQ((*columns)[i].size, 1);
    }

    const std::vector<ParameterRecord> source = TableRows(*user_, pump);
    const std::vector<ParameterRecord> copy = TableRows(*user_, table);
    ASSERT_EQ(copy.size(), source.size());
    const std::size_t power = PositionOf(kPowerCapacities, "three phase_4.0kW");
    for (std::size_t i = 0; i < copy.size(); ++i) {
        ParameterRecord expected = source[i];
        const std::size_t code = PositionOf(kPowerDependentCodes, expected.code);
        if (code < kPowerDependentCodes.size()) {
            // Here current and default alike take the module value of the new power, 4.0kW three
            // phase, not Pump's 0.4kW single phase.
            expected.currentValue = expected.defaultValue = ModuleValueFor(power, code);
            if (expected.code == "b0.20") {
                expected.minValue = "380";
                expected.maxValue = "480";
            } else if (expected.code == "E4.02" || expected.code == "S3.20") {
                expected.minValue = "600";
                expected.maxValue = "885";
            }
        }
        // H0.03 takes the new address 9, not the source's 7.
        if (expected.code == "H0.03") expected.currentValue = "9";
        EXPECT_TRUE(SameRecord(copy[i], expected)) << "row " << i << " " << copy[i].code;
    }
    // Belts was never set on row 0, and the copy holds the text "NULL" for it.
    EXPECT_EQ(copy[0].groups,
              (std::vector<std::pair<std::string, std::string>>{{"Fans", "1"}, {"Belts", "NULL"}}));
    EXPECT_EQ(copy[3].groups,
              (std::vector<std::pair<std::string, std::string>>{{"Fans", "1"}, {"Belts", "1"}}));
    EXPECT_EQ(*GetCurrentValue(*user_, table, "b0.01"), "2");
}

TEST_F(RegistryTest, FailedCreationLeavesNeitherRowNorTable) {
    const std::string version = versions_[0];
    Add(Station("Pump", version));
    const std::string pump = "Pump_" + version;
    // A group value that a text field of size 1 cannot hold makes the copy fail half-way.
    VELMORA_ASSERT_OK(user_->AddLongColumn(pump, "Fans"));
    Result<TableData> rows = user_->ReadTable(pump);
    VELMORA_ASSERT_OK(rows);
    VELMORA_ASSERT_OK(user_->UpdateRow(pump, rows->rows[40].rowid, {{"Fans", Cell::Int(12)}}));
    // Comparing the table list afterwards shows that no half-made table stays behind.
    const std::vector<std::string> tablesBefore = Tables();
    // Cleared so that the check after the failed add shows the failure itself left the flag unset.
    registry_->StationAdded = false;

    NewStation fan = Station("Fan", version);
    fan.source.parameterFile = "Pump";
    Status added = registry_->AddStation(fan);
    ASSERT_FALSE(added.ok());
    // The error names both the station and the group column that failed.
    EXPECT_NE(added.error().find("Fan"), std::string::npos) << added.error();
    EXPECT_NE(added.error().find("Fans"), std::string::npos) << added.error();
    EXPECT_EQ(Tables(), tablesBefore);
    EXPECT_EQ(StationCount(), 1u);
    EXPECT_FALSE(registry_->StationAdded);
    // The database is still usable afterwards.
    Add(Station("Fan", version));
    EXPECT_EQ(StationCount(), 2u);
}

// Each invalid station is refused with a message holding the given words, and afterwards neither a
// table nor a row has been added.
TEST_F(RegistryTest, InvalidStationsAreRefusedWithoutWriting) {
    const std::string version = versions_[0];
    const std::string other = versions_[1];
    Add(Station("Pump", version));
    struct Case {
        NewStation station;
        const char* says;
    };
    auto withComment = [&](std::string comment) {
        NewStation s = Station("Fan", version);
        s.comment = std::move(comment);
        return s;
    };
    auto fromFile = [&](std::string file) {
        NewStation s = Station("Fan", other);
        s.source.parameterFile = std::move(file);
        return s;
    };
    // Pump in the other version is refused as taken, so a name counts as in use across versions,
    // and a name differing only in letter case is refused in the same version.
    const Case cases[] = {
        {Station("Pump", other), "The name of this slave has been occupied."},
        {Station("pump", version), "in another letter case"},
        {Station("", version), "Enter a name"},
        {Station("Fan.1", version), "\".\""},
        {Station("Fan[1]", version), "\"[\""},
        {Station("Fa\tn", version), "control character"},
        {Station("   ", version), "Enter a name"},
        {Station("\u3000", version), "Enter a name"},
        {Station("Fan ", version), "blank"},  // callers trim; the registry keeps it so
        {Station(" Fan", version), "blank"},
        {Station("ABCDEFGHIJKLMNOPQRSTU", version), "longer than 20"},
        {Station("Fan", "09V99"), "not supported"},
        {Station("Fan", "InterVersion"), "not supported"},
        {Station("Fan", version, "three phase_5.5kW"), "not a power capacity"},
        {Station("Fan", version, "three phase_4.0kW", "0"), "from 1 to 247"},
        {Station("Fan", version, "three phase_4.0kW", "248"), "from 1 to 247"},
        {Station("Fan", version, "three phase_4.0kW", ""), "from 1 to 247"},
        {Station("Fan", version, "three phase_4.0kW", "1a"), "from 1 to 247"},
        {Station("Fan", version, "three phase_4.0kW", "-5"), "from 1 to 247"},
        {withComment(std::string(121, 'x')), "longer than 120"},
        {fromFile("Pump"), "no parameter file"},  // Pump exists in the other version only
        {fromFile("Ghost"), "no parameter file"},
    };
    const std::vector<std::string> tablesBefore = Tables();
    for (const Case& c : cases) {
        Status added = registry_->AddStation(c.station);
        // The name and address are printed so the failing case can be told apart.
        ASSERT_FALSE(added.ok()) << "'" << c.station.name << "' " << c.station.address;
        EXPECT_NE(added.error().find(c.says), std::string::npos) << added.error();
    }
    EXPECT_EQ(Tables(), tablesBefore);
    EXPECT_EQ(StationCount(), 1u);

    // The limits themselves are allowed; the other case of a taken name is free in another
    // version.
    NewStation longest = Station("ABCDEFGHIJKLMNOPQRST", version, "three phase_4.0kW", "247");
    // Name of 20 letters, comment of 120 characters and address 247: each sits exactly at its
    // limit and is accepted.
    longest.comment = std::string(120, 'x');
    Add(longest);
    // Unlike Pump in the other version, pump with a different letter case is free there.
    Add(Station("pump", other, "three phase_4.0kW", "1"));
    Add(Station("泵站一号", version));
    EXPECT_EQ(StationCount(), 4u);
}

// The split falls at the last underscore: Pump_1_01V03 gives Pump_1. A table without an
// underscore, or with an empty name before it, yields two empty parts.
TEST_F(RegistryTest, NamesAndVersionsOfTables) {
    struct Case {
        const char* table;
        const char* name;
        const char* version;
    };
    const Case cases[] = {
        {"Pump_01V03", "Pump", "01V03"}, {"Pump_1_01V03", "Pump_1", "01V03"},
        {"泵站_01V03", "泵站", "01V03"}, {"P_01V03", "P", "01V03"},
        {"NodeTable", "", ""},           {"_01V03", "", ""},
        {"COMOption", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NamePart(c.table), c.name) << c.table;
        EXPECT_EQ(VersionPart(c.table), c.version) << c.table;
    }

    const std::string v0 = versions_[0], v1 = versions_[1];
    Add(Station("Pump", v0));
    Add(Station("Fan", v1));
    Add(Station("Mill", v0));
    // A parameter table with no station row still makes its name taken and lists it as a parameter
    // file.
    VELMORA_ASSERT_OK(CreateEmptyParameterTable(*user_, "Spare_" + v0));
    // A name stored with a blank at its end, as earlier versions let in.
    VELMORA_ASSERT_OK(CreateEmptyParameterTable(*user_, "Old _" + v0));

    for (const char* name : {"Pump", "Fan", "Spare", "Old"})
        EXPECT_TRUE(*registry_->StationNameInUse(name)) << name;
    // The adjacent literals join into Pump_01. A prefix, another letter case, a table-like name, a
    // table that is no station and the empty name are all free.
    for (const char* name : {"Pum", "pump", "Pump_",
                             "Pump_"
                             "01",
                             "NodeTable", ""})
        EXPECT_FALSE(*registry_->StationNameInUse(name)) << name;

    // The list holds Old with its trailing blank, while the in-use check above finds it without
    // the blank.
    EXPECT_EQ(*registry_->ParameterFiles(v0),
              (std::vector<std::string>{"Pump", "Mill", "Spare", "Old "}));
    EXPECT_EQ(*registry_->ParameterFiles(v1), (std::vector<std::string>{"Fan"}));
    // A version without tables gives an empty list, not an error.
    EXPECT_EQ(*registry_->ParameterFiles("07V07"), (std::vector<std::string>{}));
}

TEST(StationNames, BlanksAtTheEndsAreTrimmed) {
    // Only blanks at the ends go, tabs, line breaks, the no-break space and the ideographic space
    // among them, while blanks inside a name stay.
    const std::pair<const char*, const char*> cases[] = {
        {"Pump", "Pump"},
        {"  Pump \t", "Pump"},
        {"Pump  2", "Pump  2"},  // blanks inside
                                 // stay
        {"   ", ""},
        {"\u00A0泵站\u3000", "泵站"},
        {"\r\nFan\n", "Fan"},
        {"", ""},
    };
    for (const auto& [entered, kept] : cases)
        EXPECT_EQ(TrimStationName(entered), kept) << "'" << entered << "'";
}

// Selecting copies the station's row into the application's selection. versionPosition is the
// index of its version in versions_, which is 1 for Pump.
TEST_F(RegistryTest, SelectStationMakesItCurrent) {
    Add(Station("Pump", versions_[1], "single phase_1.5kW", "17"));
    NewStation fan = Station("Fan", versions_[0]);
    fan.comment = "north";
    Add(fan);

    ASSERT_TRUE(registry_->SelectStation("Pump"));
    SelectedStation s = AppState::Get().Selected();
    EXPECT_EQ(s.node, "Pump");
    EXPECT_EQ(s.table, "Pump_" + versions_[1]);
    EXPECT_EQ(s.address, "17");
    EXPECT_EQ(s.version, versions_[1]);
    EXPECT_EQ(s.power, "single phase_1.5kW");
    EXPECT_EQ(s.comment, "");
    EXPECT_EQ(s.versionPosition, 1);

    ASSERT_TRUE(registry_->SelectStation("Fan"));
    EXPECT_EQ(AppState::Get().Selected().comment, "north");
    EXPECT_EQ(AppState::Get().Selected().versionPosition, 0);

    // The adjacent literals join into Fan_01V03. Letter case, a prefix, a table name and the empty
    // name all miss, and each miss leaves the selection with an empty table even though Fan was
    // selected before.
    for (const char* missing : {"fan", "Fa",
                                "Fan_"
                                "01V03",
                                ""}) {
        EXPECT_FALSE(registry_->SelectStation(missing)) << missing;
        EXPECT_EQ(AppState::Get().Selected().table, "") << missing;
    }
}

TEST_F(RegistryTest, DeleteRemovesRowAndTableAndSelectsTheRoot) {
    const std::string version = versions_[0];
    Add(Station("Pump", version, "three phase_4.0kW", "21"));
    Add(Station("Fan", version, "three phase_4.0kW", "22"));
    registry_->StationListChanged = false;

    // No: nothing happens.
    ASSERT_TRUE(registry_->SelectStation("Pump"));
    // The scripted reply to the confirmation question. false means the operator declined.
    prompt_.answer = false;
    Result<bool> kept = registry_->DeleteSelectedStation();
    VELMORA_ASSERT_OK(kept);
    // Declining is no error: the result is ok and holds false, and nothing is written.
    EXPECT_FALSE(*kept);
    // Question 38's text, and below it the station it would delete.
    EXPECT_EQ(prompt_.questions, (std::vector<int>{kAskSharedText}));
    EXPECT_EQ(AppState::Get().SharedMessageText(),
              "Are you sure you want to delete the slave?\nPump");
    EXPECT_EQ(StationCount(), 2u);
    EXPECT_FALSE(registry_->StationDeleted);

    prompt_.answer = true;
    Result<bool> deleted = registry_->DeleteSelectedStation();
    VELMORA_ASSERT_OK(deleted);
    EXPECT_TRUE(*deleted);
    // The deletion has finished by the time the call returns.
    EXPECT_FALSE(registry_->deletionRunning());
    EXPECT_TRUE(registry_->StationDeleted);
    EXPECT_TRUE(registry_->StationListChanged);
    // Pump's address, recorded for the code that follows the deletion.
    EXPECT_EQ(registry_->lastDeletedAddress, 21);
    // After the deletion the root is selected, with an empty node.
    EXPECT_EQ(AppState::Get().Selected().table, "Slave Info");
    EXPECT_EQ(AppState::Get().Selected().node, "");

    Result<std::vector<StationRow>> left = registry_->Stations();
    VELMORA_ASSERT_OK(left);
    ASSERT_EQ(left->size(), 1u);
    EXPECT_EQ(left->front().node, "Fan");
    EXPECT_FALSE(*user_->HasTable("Pump_" + version));
    EXPECT_TRUE(*user_->HasTable("Fan_" + version));

    // A stored parameter file is no station, and the root is not one either.
    VELMORA_ASSERT_OK(CreateEmptyParameterTable(*user_, "Spare_" + version));
    // Deleting a table that has no station row is refused, and the table stays.
    EXPECT_FALSE(registry_->DeleteStation("Spare_" + version).ok());
    EXPECT_TRUE(*user_->HasTable("Spare_" + version));
    // With the root selected, deleting the selection is an error and the count stays at one.
    Result<bool> root = registry_->DeleteSelectedStation();
    EXPECT_FALSE(root.ok());
    EXPECT_EQ(StationCount(), 1u);
}

TEST_F(RegistryTest, ThirtyOneStationsAtMost) {
    // Thirty rows written directly: the limit counts the stations, not how they were made.
    for (int i = 0; i < kMaxStations - 1; ++i)
        VELMORA_ASSERT_OK(
            user_->InsertRow(kNodeTable, {{"Node", Cell::Text(Format("S%d", i))},
                                          {"NodeName", Cell::Text(Format("S%d_01V03", i))},
                                          {"NodeAddress", Cell::Int(i + 1)}}));
    // Below the limit the check passes and shows nothing.
    EXPECT_TRUE(registry_->CheckStationLimit());
    Add(Station("Last", versions_[0]));
    // Reaching the limit through an add shows no message, and only the later check refuses and
    // shows kMsgStationLimit once.
    EXPECT_TRUE(prompt_.messages.empty());
    EXPECT_FALSE(registry_->CheckStationLimit());
    EXPECT_EQ(prompt_.messages, (std::vector<int>{kMsgStationLimit}));
}

// A station whose power-dependent values are missing would later write empty values (0) to
// the converter's rated voltage, power and currents: it is not created, and every creation
// names what is missing.
TEST_F(RegistryTest, MissingModuleFileRefusesTheStationAndNamesTheFile) {
    // Each attempt fails on its own and names the full path of the missing file, not only the
    // first attempt.
    std::filesystem::remove(dir_ / "KVD7700_Module.ini");
    const std::string version = versions_[0];
    for (const char* name : {"Pump", "Fan"}) {
        Status added = registry_->AddStation(Station(name, version));
        ASSERT_FALSE(added.ok()) << name;
        EXPECT_NE(added.error().find((dir_ / "KVD7700_Module.ini").string()), std::string::npos)
            << added.error();
    }
    EXPECT_EQ(StationCount(), 0u);
    // No table of this version may remain after the refused attempts.
    for (const std::string& t : Tables())
        EXPECT_NE(VersionPart(t), version) << t;
}

TEST_F(RegistryTest, MissingModuleKeysRefuseTheStationAndNameEachKey) {
    // Sections compare without regard to case; the file lacks most keys of the section, and a
    // blank value counts as missing.
    std::ofstream(dir_ / "KVD7700_Module.ini", std::ios::binary)
        << "[Three Phase_4.0kW]\r\nb0.20 = 415 \r\nS2.02 =  \r\n[single phase_0.4kW]\r\n"
           "S2.01=0.40\r\n";
    const std::string version = versions_[0];
    // Per the file above, only b0.20 has a value in the matching section. S2.02 is blank, and
    // S2.01 sits in another section.
    Status added = registry_->AddStation(Station("Pump", version, "three phase_4.0kW"));
    ASSERT_FALSE(added.ok());
    for (const std::string& code : kPowerDependentCodes) {
        const bool named =
            added.error().find(code + " in section [three phase_4.0kW]") != std::string::npos;
        EXPECT_EQ(named, code != "b0.20") << code << ": " << added.error();
    }
    EXPECT_EQ(StationCount(), 0u);
    // The refused station leaves no table behind.
    Result<bool> table = user_->HasTable("Pump_" + version);
    ASSERT_TRUE(table.ok());
    EXPECT_FALSE(*table);
}

}  // namespace
}  // namespace velmora
