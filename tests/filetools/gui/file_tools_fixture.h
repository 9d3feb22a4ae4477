// SPDX-License-Identifier: GPL-3.0-or-later
// The file tools' windows on a program directory of the test's own: copies of the shipped
// databases and module file opened as the program opens them, a station registry on them,
// boxes shown by the window prompt sink, and file dialogs answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "data/parameter_table.h"
#include "program/app_state.h"
#include "program/databases.h"
#include "program/prompt.h"
#include "stations/station_registry.h"
#include "support/files.h"
#include "support/gui/box_answers.h"
#include "support/station_table.h"
#include "widgets/FileChooser.h"
#include "widgets/GuiPromptSink.h"

namespace velmora::testing {

class FileToolsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(home_.empty());
        test::CopyShippedProgramData(home_);
        paths_ = MakePaths(home_.string());
        AppState::Get().SetPaths(paths_);
        AppState::Get().SetLanguageFile("");  // the built-in English texts
        Status opened = OpenDatabases(paths_);
        ASSERT_TRUE(opened.ok()) << opened.error();
        registry_ = std::make_unique<StationRegistry>(UserDb(), DefaultDb());
        SetPromptSink(&boxes_);
        FileChooser::ForgetLastFolder();
        // Each question of a file dialog takes the next answer; none left: cancelled.
        FileChooser::SetAnswer([this](const FileQuestion& q) {
            questions_.push_back(q);
            if (answers_.empty()) return QString();
            QString answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    void TearDown() override {
        FileChooser::SetAnswer({});
        SetPromptSink(nullptr);
        registry_.reset();
        CloseDatabases();
    }

    void AddStation(const std::string& name, const std::string& address = "1",
                    const std::string& version = "01V03") {
        Status added = registry_->AddStation(
            {name, version, "three phase_4.0kW", address, "", {}, std::nullopt});
        ASSERT_TRUE(added.ok()) << added.error();
    }
    // A parameter file that no station uses, made from the factory table of its version.
    void AddUnusedFile(const std::string& table, const std::string& version = "01V03") {
        Result<std::vector<ParameterRecord>> rows = ReadParameterTable(DefaultDb(), version);
        ASSERT_TRUE(rows.ok()) << rows.error();
        test::FillStationTable(UserDb(), table, *rows);
    }
    // Current_Value of the first `count` rows of a table made 12345, which no default is and
    // which names no option.
    void ChangeValues(const std::string& table, std::size_t count) {
        Result<TableData> data = UserDb().ReadTable(table);
        ASSERT_TRUE(data.ok()) << data.error();
        ASSERT_LE(count, data->rows.size());
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_TRUE(
                UserDb()
                    .UpdateRow(table, data->rows[i].rowid, {{"Current_Value", Cell::Text("12345")}})
                    .ok());
    }
    std::vector<ParameterRecord> Rows(const std::string& table) {
        return test::TableRows(UserDb(), table);
    }
    std::string Path(const std::string& name) const { return (home_ / name).string(); }

    test::ScratchDir scratch_{"velmora-filetools"};
    const std::filesystem::path home_ = scratch_.path();
    AppPaths paths_;
    std::unique_ptr<StationRegistry> registry_;
    GuiPromptSink boxes_;
    std::deque<QString> answers_;
    std::vector<FileQuestion> questions_;
};

}  // namespace velmora::testing
