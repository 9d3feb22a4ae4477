// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "base/embedded.h"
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
    // Each test gets its own home seeded from the shipped data, with a setting.ini that selects
    // English, and VELMORA_HOME points the program at it; the third argument 1 overwrites any
    // value left in the environment.
    void SetUp() override {
        ASSERT_FALSE(home_.empty());
        test::CopyShippedProgramData(home_);
        std::ofstream(home_ / "setting.ini", std::ios::binary)
            << "[Setting]\r\nLanguage=English\r\n";
        setenv("VELMORA_HOME", home_.c_str(), 1);
    }
    // Closing the databases here keeps a database opened by this test from carrying into the next
    // test's home.
    void TearDown() override {
        unsetenv("VELMORA_HOME");
        CloseDatabases();
    }

    // Answers the next modal box with its default button and keeps its text.
    void CloseNextBox() {
        // Joins the text of every non-empty label, so an exact comparison later means the box
        // showed that text and nothing else; a QMessageBox is accepted and any other box is
        // closed.
        WhenModal([this](QWidget* box) {
            for (QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty()) boxText_ += label->text().toStdString();
            if (auto* message = qobject_cast<QMessageBox*>(box))
                message->accept();
            else
                box->close();
        });
    }

    // scratch_ must stay declared before home_: members are built in declaration order, and home_
    // reads the path of the directory scratch_ has already made.
    test::ScratchDir scratch_{"velmora-home"};
    const fs::path home_ = scratch_.path();
    std::string boxText_;
};

TEST_F(ProgramHome, ASecondStartShowsTheRunningMessageAndLeavesTheFirstAlone) {
    Application first;
    ASSERT_TRUE(first.Start());
    ASSERT_NE(first.mainWindow(), nullptr);
    EXPECT_TRUE(first.mainWindow()->isVisible());
    // These byte snapshots show that the refused second start wrote neither the settings nor the
    // user database.
    const std::string settings = ReadBytes(home_ / "setting.ini");
    const std::string userDb = ReadBytes(home_ / "config" / "User Database.db");

    // The answer is set up before Start, so the modal box that Start shows does not block the
    // test.
    CloseNextBox();
    Application second;
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(boxText_, "The programm has been running.");

    EXPECT_TRUE(first.mainWindow()->isVisible());
    EXPECT_EQ(ReadBytes(home_ / "setting.ini"), settings);
    EXPECT_EQ(ReadBytes(home_ / "config" / "User Database.db"), userDb);
}

TEST_F(ProgramHome, AMissingUserDatabaseIsMadeEmptyAndTheProgramStarts) {
    fs::remove(home_ / "config" / "User Database.db");
    // Every box is closed and recorded, so an empty seen() proves that no box appeared while the
    // database was made.
    testing::BoxAnswers boxes([](QWidget* box) { box->close(); });
    Application app;
    EXPECT_TRUE(app.Start());
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_TRUE(fs::exists(home_ / "config" / "User Database.db"));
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

TEST_F(ProgramHome, AnEnglishFileChangedHereThatLacksTextsIsNamedAtTheFirstStartOnly) {
    // The operator's English file: the built-in one with a text of his own and without the
    // text of message 7.
    std::string mine(embedded::BuiltinEnglishIni());
    const std::size_t line = mine.find("ID_MESBOX_7=");
    ASSERT_NE(line, std::string::npos);
    // Erases from the start of the key through its CRLF; the +2 covers "\r\n". For example, a key
    // at 100 with "\r\n" at 130 erases 32 bytes, 100 through 131.
    mine.erase(line, mine.find("\r\n", line) + 2 - line);
    mine += "ID_MY_NOTE=mine\r\n";
    fs::create_directories(home_ / "Language");
    test::WriteBytes(home_ / "Language" / "Multi_eng.ini", mine);

    std::string details;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        boxText_ = box->text().toStdString();
        details = box->detailedText().toStdString();
        box->accept();
    });
    {
        Application app;
        ASSERT_TRUE(app.Start());
    }
    CloseDatabases();
    EXPECT_NE(boxText_.find((home_ / "Language" / "Multi_eng.ini").string()), std::string::npos)
        << boxText_;
    EXPECT_NE(boxText_.find("Delete the file"), std::string::npos) << boxText_;
    EXPECT_EQ(details, "ID_MESBOX_7");
    EXPECT_EQ(ReadBytes(home_ / "Language" / "Multi_eng.ini"), mine);

    // The next start shows no box.
    testing::BoxAnswers boxes([](QWidget* box) { box->close(); });
    Application again;
    ASSERT_TRUE(again.Start());
    // The wait gives a box shown after Start returns the time to appear before seen() is read.
    QTest::qWait(100);
    EXPECT_TRUE(boxes.seen().empty());
}

}  // namespace
}  // namespace velmora
