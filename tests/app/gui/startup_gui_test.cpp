#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "program/databases.h"
#include "support/files.h"
#include "support/gui/box_answers.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using testing::WhenModal;

// A program directory of its own, seeded from the shipped data, in English.
class ProgramHome : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(home_.empty());
        test::CopyShippedProgramData(home_);
        std::ofstream(home_ / "setting.ini", std::ios::binary)
            << "[Setting]\r\nLanguage=English\r\n";
        setenv("VELMORA_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VELMORA_HOME");
        CloseDatabases();
    }

    // Answers the next modal box with its default button and keeps its text.
    void CloseNextBox() {
        WhenModal([this](QWidget* box) {
            for (QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty()) boxText_ += label->text().toStdString();
            if (auto* message = qobject_cast<QMessageBox*>(box))
                message->accept();
            else
                box->close();
        });
    }

    test::ScratchDir scratch_{"velmora-home"};
    const fs::path home_ = scratch_.path();
    std::string boxText_;
};

TEST_F(ProgramHome, ASecondStartShowsTheRunningMessageAndLeavesTheFirstAlone) {
    Application first;
    ASSERT_TRUE(first.Start());
    ASSERT_NE(first.mainWindow(), nullptr);
    EXPECT_TRUE(first.mainWindow()->isVisible());
    const std::string settings = ReadBytes(home_ / "setting.ini");
    const std::string userDb = ReadBytes(home_ / "config" / "User Database.db");

    CloseNextBox();
    Application second;
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(boxText_, "The programm has been running.");

    EXPECT_TRUE(first.mainWindow()->isVisible());
    EXPECT_EQ(ReadBytes(home_ / "setting.ini"), settings);
    EXPECT_EQ(ReadBytes(home_ / "config" / "User Database.db"), userDb);
}

TEST_F(ProgramHome, AMissingDatabaseIsNamedAndNeverRecreated) {
    fs::remove(home_ / "config" / "User Database.db");
    CloseNextBox();
    Application app;
    EXPECT_FALSE(app.Start());
    EXPECT_NE(boxText_.find("User Database.db"), std::string::npos) << boxText_;
    EXPECT_FALSE(fs::exists(home_ / "config" / "User Database.db"));
}

TEST_F(ProgramHome, ADatabaseOfAnotherKindIsRefusedAndLeftAsItWas) {
    std::ofstream(home_ / "config" / "Default Database.db", std::ios::binary | std::ios::trunc)
        << "not a database of ours";
    CloseNextBox();
    Application app;
    EXPECT_FALSE(app.Start());
    EXPECT_NE(boxText_.find("Default Database.db"), std::string::npos) << boxText_;
    EXPECT_EQ(ReadBytes(home_ / "config" / "Default Database.db"), "not a database of ours");
}

}  // namespace
}  // namespace velmora
