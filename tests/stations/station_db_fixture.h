// SPDX-License-Identifier: GPL-3.0-or-later
// A program directory of the test's own: copies of the shipped databases, a module file whose
// every value tells its section and key apart, and a prompt sink that records what the
// operator would have seen.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/parameter_table.h"
#include "data/store.h"
#include "data/store_fixture.h"  // VELMORA_ASSERT_OK
#include "program/app_state.h"
#include "program/prompt.h"
#include "stations/station_registry.h"
#include "support/files.h"
#include "support/program_databases.h"
#include "support/recording_prompt.h"

namespace velmora::test {

// The module value of a power text and a code: the power's position and the code's, so a
// value read from the wrong section or key shows.
inline std::string ModuleValueFor(std::size_t power, std::size_t code) {
    return Format("%zu.%02zu", power + 1, code);
}

class StationDbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        CopyShippedDatabases(dir_ / "config");
        WriteModuleFile();
        AppPaths paths = MakePaths(dir_.string());
        AppState::Get().SetPaths(paths);

        ASSERT_NO_FATAL_FAILURE(OpenProgramDatabases(paths, default_, user_, versions_));
        ASSERT_GE(versions_.size(), 2u);
        registry_.emplace(*user_, *default_);
        SetPromptSink(&prompt_);
    }
    void TearDown() override {
        SetPromptSink(nullptr);
        AppState::Get().SetSelected({});
        registry_.reset();
        user_.reset();
        default_.reset();
    }

    void WriteModuleFile() {
        std::ofstream out(dir_ / "KVD7700_Module.ini", std::ios::binary);
        for (std::size_t p = 0; p < kPowerCapacities.size(); ++p) {
            out << "[" << kPowerCapacities[p] << "]\r\n";
            for (std::size_t c = 0; c < kPowerDependentCodes.size(); ++c)
                out << kPowerDependentCodes[c] << "=" << ModuleValueFor(p, c) << "\r\n";
        }
    }

    static NewStation Station(std::string name, std::string version,
                              std::string power = "three phase_4.0kW", std::string address = "5") {
        NewStation s;
        s.name = std::move(name);
        s.version = std::move(version);
        s.power = std::move(power);
        s.address = std::move(address);
        return s;
    }

    // Adds a station and fails the test when it is refused.
    void Add(const NewStation& s) {
        Status added = registry_->AddStation(s);
        ASSERT_TRUE(added.ok()) << s.name << ": " << added.error();
    }

    std::vector<std::string> Tables() {
        Result<std::vector<std::string>> names = user_->TableNames();
        EXPECT_TRUE(names.ok()) << names.error();
        return names.ok() ? *names : std::vector<std::string>{};
    }

    ScratchDir scratch_{"velmora-stations"};
    const std::filesystem::path dir_ = scratch_.path();
    std::optional<Database> default_, user_;
    std::optional<StationRegistry> registry_;
    std::vector<std::string> versions_;
    RecordingPrompt prompt_;
};

}  // namespace velmora::test
