// SPDX-License-Identifier: GPL-3.0-or-later
// The record of values changed off line: per station, each code once, forgotten by code or with
// the station.
#include <gtest/gtest.h>

#include "stations/offline_edits.h"
#include "stations/station_db_fixture.h"

namespace velmora {
namespace {

using Codes = std::vector<std::string>;

class OfflineEditsTest : public test::StationDbTest {
  protected:
    Codes Edits(const std::string& table) {
        Result<Codes> codes = OfflineEdits(*user_, table);
        EXPECT_TRUE(codes.ok()) << codes.error();
        return codes.ok() ? *codes : Codes{"(error)"};
    }
};

TEST_F(OfflineEditsTest, KeptPerStationEachCodeOnceUntilForgotten) {
    Add(Station("Pump", versions_[0], "three phase_4.0kW", "1"));
    Add(Station("Fan", versions_[0], "three phase_4.0kW", "2"));
    const std::string pump = "Pump_" + versions_[0], fan = "Fan_" + versions_[0];
    EXPECT_EQ(Edits(pump), Codes{});  // no table yet: nothing changed

    VELMORA_ASSERT_OK(RecordOfflineEdits(*user_, pump, {"b1.08", "S0.05"}));
    VELMORA_ASSERT_OK(RecordOfflineEdits(*user_, pump, {"b1.08", "b1.05"}));
    VELMORA_ASSERT_OK(RecordOfflineEdits(*user_, fan, {"b1.08"}));
    EXPECT_EQ(Edits(pump), (Codes{"b1.08", "S0.05", "b1.05"}));
    EXPECT_EQ(Edits(fan), Codes{"b1.08"});

    // A transfer forgets what it brought in step, of its own station only.
    VELMORA_ASSERT_OK(ForgetOfflineEdits(*user_, pump, {"b1.08", "E2.12"}));
    EXPECT_EQ(Edits(pump), (Codes{"S0.05", "b1.05"}));
    EXPECT_EQ(Edits(fan), Codes{"b1.08"});

    // The station's table is no parameter file and no station: the lists stay as they were.
    Result<std::vector<StationRow>> stations = registry_->Stations();
    ASSERT_TRUE(stations.ok());
    EXPECT_EQ(stations->size(), 2u);

    // Deleting the station forgets its edits; a new station of that name starts clean.
    VELMORA_ASSERT_OK(registry_->DeleteStation(pump));
    EXPECT_EQ(Edits(pump), Codes{});
    EXPECT_EQ(Edits(fan), Codes{"b1.08"});
}

}  // namespace
}  // namespace velmora
