// SPDX-License-Identifier: GPL-3.0-or-later
// A program directory of the test's own (copies of the shipped databases and module file, a
// ports.ini the test writes), converter simulators on pseudo-terminals or TCP, a prompt sink
// that workers may call, and the line's global state reset before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "data/parameter_table.h"
#include "data/store.h"
#include "program/app_state.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "support/files.h"
#include "support/program_databases.h"
#include "support/sim_process.h"
#include "support/station_table.h"

namespace velmora::test {

// Records what the operator would have seen; safe to call from a worker.
class SharedPrompt : public PromptSink {
  public:
    void Message(int number) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(number);
    }
    bool Question(int number) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(-number);
        return false;
    }
    void Error(const std::string& text) override {
        std::lock_guard lock(mutex_);
        errors_.push_back(text);
    }
    void Info(const std::string& text) override {
        std::lock_guard lock(mutex_);
        infos_.push_back(text);
    }
    std::vector<int> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<std::string> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<int> messages_;
    std::vector<std::string> errors_, infos_;
};

class LineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLineState();
        ASSERT_FALSE(dir_.empty());
        CopyShippedProgramData(dir_);
        paths_ = MakePaths(dir_.string());
        AppState::Get().SetPaths(paths_);

        ASSERT_NO_FATAL_FAILURE(OpenProgramDatabases(paths_, default_, user_, versions_));
        AppState::Get().SetConnected({});
        SetPromptSink(&prompt_);
    }

    void TearDown() override {
        SerialPort().Close();
        SetPromptSink(nullptr);
        ResetLineState();
        user_.reset();
        default_.reset();
    }

    static void ResetLineState() {
        ResponseDelayMs = 0;
        PortNumber = 1;
        BaudRate = 9600;
        CharFormat = 0;
        PortOpen = 0;
        NetworkConnected = false;
        StationOnline = false;
        StationConfirmed = false;
        ConverterRunning = false;
        ListPollIdle = true;
        StatusPageMonitoring = false;
        VersionsDiffer = false;
        StationVersionOlder = false;
        TransferRunning = false;
        UploadFinished = false;
        StationListPollIntervalMs = 0;
        StatusPollIntervalMs = 0;
    }

    // ports.ini of the program directory: COM<number> = device.
    void MapPorts(const std::vector<std::pair<int, std::string>>& ports) {
        WritePortMap(paths_.portsFile, ports);
    }

    // A simulator with these options; the test fails when it does not start.
    std::unique_ptr<SimProcess> StartSim(std::vector<std::string> args) {
        std::unique_ptr<SimProcess> sim = StartQuietSim(std::move(args));
        if (!sim->ok()) return nullptr;
        return sim;
    }

    // The line open to a simulator, as after a Connection.
    void OpenLine(SimProcess& sim, int baud, int format, int responseDelayMs = kAnswerWaitMs) {
        ASSERT_TRUE(SerialPort().OpenDevice(sim.slavePath(), baud, format));
        PortOpen = 1;
        BaudRate = baud;
        CharFormat = format;
        ResponseDelayMs = responseDelayMs;
        NetworkConnected = true;
    }

    // A station table filled from the factory template of a version.
    void MakeStationTable(const std::string& table, const std::string& version) {
        Result<std::vector<ParameterRecord>> rows = ReadParameterTable(*default_, version);
        ASSERT_TRUE(rows.ok()) << rows.error();
        FillStationTable(*user_, table, *rows);
    }

    std::vector<ParameterRecord> Rows(const std::string& table) { return TableRows(*user_, table); }

    ScratchDir scratch_{"velmora-line"};
    const std::filesystem::path dir_ = scratch_.path();
    AppPaths paths_;
    std::optional<Database> default_, user_;
    std::vector<std::string> versions_;
    SharedPrompt prompt_;
};

}  // namespace velmora::test
