// SPDX-License-Identifier: GPL-3.0-or-later
// A small plant: two simulated lines with several converters each (version 01V03, 4.0 kW) and a
// station registered for each converter on its line, for the plant backup, its check and the
// restore.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plant/plant_backup.h"
#include "stations/station_registry.h"
#include "support/line_fixture.h"

namespace velmora::test {

// Fixture for the plant backup tests. It starts two simulated lines and registers one station for
// each simulated converter. Tests then call Backup and Check, and both of them work on the same
// folder, backup_.
class PlantFixture : public LineFixture {
  protected:
    static constexpr char kPower[] = "three phase_4.0kW";

    // The order matters here. The base fixture must be set up first, because dir_, user_ and
    // default_ come from it. The early return stops the setup once the base has already failed.
    void SetUp() override {
        LineFixture::SetUp();
        if (HasFatalFailure()) return;
        ForgetBlockRefusals();
        for (const char* addresses : {"1-3", "1-2"}) {
            lines_.push_back(
                StartSim({"--address", addresses, "--model", "440", "--version", "01V03"}));
            ASSERT_TRUE(lines_.back());
        }
        for (int a = 1; a <= 3; ++a)
            ASSERT_NO_FATAL_FAILURE(Add("A" + std::to_string(a), 0, a));
        for (int a = 1; a <= 2; ++a)
            ASSERT_NO_FATAL_FAILURE(Add("B" + std::to_string(a), 1, a));
        backup_ = (dir_ / "backup").string();
    }

    // The line argument indexes lines_, so this only works after SetUp has started the simulators.
    // The station reaches its line through the simulator's slave path, at 9600 baud with format 0.
    void Add(const std::string& name, std::size_t line, int address) {
        StationRegistry registry(*user_, *default_);
        NewStation s;
        s.name = name;
        s.version = "01V03";
        s.power = kPower;
        s.address = std::to_string(address);
        s.line = StationLine{lines_[line]->slavePath(), 9600, 0};
        Status added = registry.AddStation(s);
        ASSERT_TRUE(added.ok()) << added.error();
    }

    // An empty only list asks for every line. On an error the test is marked failed, but an empty
    // list is returned so the caller can go on.
    std::vector<PlantLine> Plant(const std::vector<std::string>& only = {}) {
        Result<std::vector<PlantLine>> plant = PlantLines(*user_, *default_, only);
        EXPECT_TRUE(plant.ok()) << (plant ? "" : plant.error());
        return plant ? *plant : std::vector<PlantLine>{};
    }

    // The answer wait always comes from kAnswerWaitMs, whatever the caller put in control.
    PlantBackupResult Backup(PlantControl control = {}) {
        control.answerWaitMs = kAnswerWaitMs;
        return RunPlantBackup(*user_, *default_, backup_, Plant(), control);
    }

    // Check reads the same backup_ folder that Backup wrote. It reports errors the same way as
    // Plant, returning an empty result on failure.
    PlantCheckResult Check() {
        Result<PlantCheckResult> checked =
            CheckPlantBackup(*default_, backup_, CompareColumns{}, kAnswerWaitMs);
        EXPECT_TRUE(checked.ok()) << (checked ? "" : checked.error());
        return checked ? *checked : PlantCheckResult{};
    }

    std::vector<std::unique_ptr<SimProcess>> lines_;
    std::string backup_;
};

}  // namespace velmora::test
