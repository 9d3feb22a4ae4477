// SPDX-License-Identifier: GPL-3.0-or-later
// A station of the tests' own: copies of the shipped databases in a scratch folder, one station
// table made from a factory template, the prompts the code raised, and the shared flags put
// back afterwards. On-line cases start the simulator and open the line to it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "data/parameter_table.h"
#include "data/store.h"
#include "pages/parameter_list.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "support/files.h"
#include "support/recording_prompt.h"
#include "support/sim_process.h"
#include "support/station_table.h"

namespace velmora::test {

class StationFixture : public ::testing::Test {
  protected:
    static constexpr const char* kVersion = "01V03";
    static constexpr const char* kTable = "Pump_01V03";

    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        CopyShippedDatabases(dir_);
        factory_ = Open("Default Database.db", DatabaseKind::Default);
        user_ = Open("User Database.db", DatabaseKind::User);

        Result<std::vector<ParameterRecord>> records = ReadParameterTable(*factory_, kVersion);
        ASSERT_TRUE(records.ok()) << records.error();
        template_ = *records;
        FillStationTable(*user_, kTable, template_);
        Result<std::vector<std::string>> versions = LoadVersionList(*factory_);
        ASSERT_TRUE(versions.ok()) << versions.error();

        station_.user = user_.get();
        station_.factory = factory_.get();
        station_.table = kTable;
        station_.address = 1;
        station_.versionPosition = 0;
        station_.versions = {kVersion, "", *versions};

        SetPromptSink(&prompts_);
        PollSettlePercent = 0;
    }

    void TearDown() override {
        SetPromptSink(nullptr);
        if (sim_) SerialPort().Close();
        sim_.reset();
        ResponseDelayMs = 0;
        for (std::atomic<bool>* flag :
             {&NetworkConnected, &StationOnline, &ConverterRunning, &VersionsDiffer,
              &StationVersionOlder, &StationSelectionChanged, &UploadFinished, &ParameterPageShown,
              &TransferRunning})
            *flag = false;
        PollSettlePercent = 100;
        user_.reset();
        factory_.reset();
    }

    std::unique_ptr<Database> Open(const std::string& name, DatabaseKind kind) {
        Result<Database> db = Database::Open((dir_ / name).string(), kind);
        if (!db) throw std::runtime_error(db.error());
        return std::make_unique<Database>(std::move(db).value());
    }

    std::string Value(const std::string& code) {
        Result<std::string> v = GetCurrentValue(*user_, kTable, code);
        EXPECT_TRUE(v.ok()) << v.error();
        return v.ok() ? *v : "?";
    }
    void SetValue(const std::string& code, const std::string& text) {
        Result<bool> done = SetCurrentValue(*user_, kTable, code, text);
        ASSERT_TRUE(done.ok() && *done) << code;
    }

    // Starts the simulator (its version is the station's) and puts the station on line.
    void GoOnLine(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--version", kVersion, "--quiet"});
        sim_ = std::make_unique<SimProcess>(std::move(args));
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        ASSERT_TRUE(SerialPort().OpenDevice(sim_->slavePath(), 9600, 0));
        ResponseDelayMs = kAnswerWaitMs;
        NetworkConnected = true;
        StationOnline = true;
    }
    // A control line to the simulator that must succeed; returns what follows "ok".
    std::string Sim(const std::string& line) {
        std::string reply = sim_->Command(line);
        EXPECT_EQ(reply.rfind("ok", 0), 0u) << line << " -> " << reply;
        return reply.size() > 3 ? reply.substr(3) : std::string();
    }
    int SimRegister(const std::string& code) { return std::stoi(Sim("get " + code)); }

    ScratchDir scratch_{"velmora-station"};
    const std::filesystem::path dir_ = scratch_.path();
    std::unique_ptr<Database> factory_, user_;
    std::vector<ParameterRecord> template_;
    StationContext station_;
    RecordingPrompt prompts_;
    std::unique_ptr<SimProcess> sim_;
};

}  // namespace velmora::test
