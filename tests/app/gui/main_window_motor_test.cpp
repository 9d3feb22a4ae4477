// SPDX-License-Identifier: GPL-3.0-or-later
// A motor running under line control is not left without its commands unasked: the main
// window's commands that close the line or end the program, and moving the selection to another
// station, ask first against the simulator; and when the station online check loses the
// converter meanwhile, its box says that the motor may still be running.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/gui/main_window_fixture.h"
#include "comm/connection.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "data/parameter_table.h"
#include "program/commands.h"
#include "stations/online_check.h"
#include "status/MotorStopDialog.h"
#include "status/StatusPage.h"
#include "status/converter_words.h"
#include "support/gui/box_answers.h"
#include "support/sim_process.h"
#include "widgets/WindowTexts.h"

namespace velmora::testing {
namespace {

const std::string kFourKw = "three phase_4.0kW";

class MainWindowMotor : public MainWindowOnLine {
  protected:
    void SetUp() override {
        MainWindowOnLine::SetUp();
        AddStation("Pump", "01V03", "5", "", kFourKw);
        AddStation("Fan", "01V03", "7", "", kFourKw);
        sim_ = test::StartQuietSim({"--address", "5", "--version", "01V03", "--model",
                                    std::to_string(ModelCodeOfPower(kFourKw))});
        ASSERT_TRUE(sim_->ok());
        MapPorts({{1, sim_->slavePath()}});
        // Under line control, with a ramp down of 2 s from 50 Hz.
        for (const char* line : {"set b1.00 5", "set b1.02 2", "set b1.08 2", "set b1.09 2"})
            test::Control(*sim_, line);
        OpenMainWindow();
        Select(StationItem("Pump"));
        ASSERT_TRUE(Connection(1, 9600).ok());
        view()->sheet()->setCurrentIndex(StationView::kStatusPage);
        page_ = qobject_cast<StatusPage*>(view()->page(StationView::kStatusPage));
        ASSERT_NE(page_, nullptr);
        ASSERT_TRUE(Eventually([&] {
            return page_->state() == PollState::Monitoring &&
                   qobject_cast<QCheckBox*>(page_->control(StatusPage::kCommunicationId))
                       ->isChecked();
        }));
    }
    void TearDown() override {
        page_ = nullptr;
        MainWindowOnLine::TearDown();
        sim_.reset();
    }

    bool SimRunning() { return test::SimRegister(*sim_, "0x5000") & kStatusRunning; }

    // A set-point of 20 Hz and Run from the page; waits until the page reads the motor running.
    void RunMotor() {
        if (SimRunning() && page_->MotorRunsUnderLineControl()) return;
        ASSERT_TRUE(Eventually([&] { return page_->control(StatusPage::kRunId)->isEnabled(); }));
        auto* setPoint = qobject_cast<QLineEdit*>(page_->control(StatusPage::kSetPointId));
        setPoint->setFocus();
        setPoint->selectAll();
        QTest::keyClicks(setPoint, "20");
        QTest::mouseClick(page_->control(StatusPage::kSetId), Qt::LeftButton);
        QTest::mouseClick(page_->control(StatusPage::kRunId), Qt::LeftButton);
        // Read by the page, not only sent: a Run not yet confirmed counts as running too.
        ASSERT_TRUE(Eventually([&] {
            return SimRunning() && page_->MotorRunsUnderLineControl() &&
                   qobject_cast<QLabel*>(page_->control(StatusPage::kStateId))->text() == "RUNNING";
        }));
    }

    // Answers the question with `answer` and keeps the text of every window; the wait for the
    // motor to stop ends by itself.
    BoxAnswers Answer(const QString& answer) {
        return BoxAnswers([this, answer](QWidget* w) {
            texts_.push_back(WindowText(w));
            if (qobject_cast<QMessageBox*>(w))
                PressButton(w, answer);
            else if (!qobject_cast<MotorStopDialog*>(w))
                w->close();  // what the command would have opened
        });
    }

    std::unique_ptr<test::SimProcess> sim_;
    StatusPage* page_ = nullptr;
    std::vector<std::string> texts_;
};

constexpr char kQuestion[] =
    "The motor of station Pump (address 5) runs under line control: only this line commands "
    "it. Left without a Stop, it keeps running on its last command.\n\nStop the motor first, "
    "leave it running, or cancel?";

TEST_F(MainWindowMotor, CancelLeavesLineSelectionAndMotorAsTheyWere) {
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Disconnection", [&] { mainWindow_->RunCommand(kCmdDisconnection); }},
        {"Exit", [&] { mainWindow_->RunCommand(kCmdExit); }},
        {"the close box", [&] { mainWindow_->close(); }},
        // Enabled while another exchange holds the line, the port still open.
        {"Firmware Update",
         [&] {
             NetworkConnected = false;
             ASSERT_TRUE(
                 Eventually([&] { return mainWindow_->action(kCmdFirmwareUpdate)->isEnabled(); }));
             mainWindow_->RunCommand(kCmdFirmwareUpdate);
             NetworkConnected = true;
         }},
        {"a click on another station",
         [&] {
             QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                               LabelPoint(StationItem("Fan")));
         }},
        // The press that selects before the station menu opens.
        {"a right click on another station",
         [&] {
             QTest::mouseClick(tree()->viewport(), Qt::RightButton, {},
                               LabelPoint(StationItem("Fan")));
         }},
        {"the arrow key to the root",
         [&] {
             tree()->setFocus();
             QTest::keyClick(tree(), Qt::Key_Up);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(RunMotor());
        texts_.clear();
        BoxAnswers boxes = Answer("Cancel");
        c.act();
        // The tree asks once the click or key has been handled.
        ASSERT_TRUE(Eventually([&] {
            return texts_.size() == 1 && !QApplication::activeModalWidget() &&
                   tree()->currentItem() == StationItem("Pump") &&
                   page_->state() == PollState::Monitoring;
        }));
        EXPECT_NE(texts_[0].find(kQuestion), std::string::npos) << texts_[0];
        EXPECT_TRUE(SerialPort::IsOpen());
        EXPECT_TRUE(NetworkConnected);
        EXPECT_TRUE(mainWindow_->isVisible());
        EXPECT_EQ(AppState::Get().Selected().node, "Pump");
        EXPECT_TRUE(SimRunning());
    }
}

// Cancel is the default: Enter chooses it, and so does Escape.
TEST_F(MainWindowMotor, EnterAndEscapeCancel) {
    ASSERT_NO_FATAL_FAILURE(RunMotor());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        int asked = 0;
        BoxAnswers boxes([&](QWidget* w) {
            ++asked;
            QTest::keyClick(w, key);
        });
        mainWindow_->RunCommand(kCmdDisconnection);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(NetworkConnected);
        EXPECT_TRUE(SimRunning());
    }
}

TEST_F(MainWindowMotor, LeaveItRunningGoesOnWithTheMotorRunning) {
    ASSERT_NO_FATAL_FAILURE(RunMotor());
    BoxAnswers boxes = Answer("Leave it running");
    mainWindow_->RunCommand(kCmdDisconnection);
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_FALSE(NetworkConnected);
    EXPECT_TRUE(SimRunning());
}

TEST_F(MainWindowMotor, StopTheMotorFirstEndsTheProgramOnceTheMotorIsReportedStopped) {
    ASSERT_NO_FATAL_FAILURE(RunMotor());
    // The page hidden: the Stop still goes through it, and the page polls for its effect.
    view()->sheet()->setCurrentIndex(StationView::kParameterPage);
    ASSERT_TRUE(Eventually([] { return !StatusPageMonitoring; }));
    bool waited = false;
    BoxAnswers boxes([&](QWidget* w) {
        if (qobject_cast<MotorStopDialog*>(w)) {
            waited = true;
            return;
        }
        PressButton(w, "Stop the motor first");
    });
    EXPECT_TRUE(mainWindow_->close());
    EXPECT_TRUE(waited);
    EXPECT_FALSE(mainWindow_->isVisible());
    EXPECT_FALSE(SimRunning());
}

// The motor does not stop in time (its ramp is longer than the station's table says): the
// operator is told, and the command goes on only on Yes; Cancel in the wait cancels it.
TEST_F(MainWindowMotor, AStopNotConfirmedInTimeIsSaidAndTheOperatorDecides) {
    test::Control(*sim_, "set b1.09 600");  // 60 s from 50 Hz in the converter
    Result<bool> stored = SetCurrentValue(UserDb(), "Pump_01V03", "b1.09", "0.1");
    ASSERT_TRUE(stored.ok() && *stored);
    struct Case {
        const char* what;
        bool cancelWait;
        const char* notConfirmed;  // the answer to the question that follows; none after Cancel
        bool disconnected;
    };
    const Case cases[] = {
        {"Cancel while waiting", true, nullptr, false},
        {"not confirmed, No", false, "No", false},
        {"not confirmed, Yes", false, "Yes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(RunMotor());
        std::vector<std::string> questions;
        BoxAnswers boxes([&](QWidget* w) {
            if (auto* wait = qobject_cast<MotorStopDialog*>(w)) {
                if (c.cancelWait) wait->cancelButton()->click();
                return;
            }
            questions.push_back(qobject_cast<QMessageBox*>(w)->text().toStdString());
            PressButton(w, questions.size() == 1 ? "Stop the motor first" : c.notConfirmed);
        });
        mainWindow_->RunCommand(kCmdDisconnection);
        ASSERT_EQ(questions.size(), c.notConfirmed ? 2u : 1u);
        if (c.notConfirmed) {
            EXPECT_EQ(questions[1],
                      "Station Pump (address 5) did not report its motor stopped within 6 s; it "
                      "may still be running.\n\nGo on anyway?");
        }
        EXPECT_EQ(NetworkConnected, !c.disconnected);
        EXPECT_TRUE(SimRunning());  // still running down
    }
}

// Run, and the operator leaves at once: no status read shows the motor turning yet, but Run
// went out, so the operator is asked.
TEST_F(MainWindowMotor, LeavingRightAfterRunAsks) {
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Disconnection", [&] { mainWindow_->RunCommand(kCmdDisconnection); }},
        {"Exit", [&] { mainWindow_->RunCommand(kCmdExit); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Eventually([&] {
            return page_->control(StatusPage::kRunId)->isEnabled() && !SimRunning() &&
                   !page_->MotorRunsUnderLineControl();
        }));
        texts_.clear();
        BoxAnswers boxes = Answer("Cancel");
        QTest::mouseClick(page_->control(StatusPage::kRunId), Qt::LeftButton);
        c.act();
        ASSERT_TRUE(
            Eventually([&] { return !texts_.empty() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(texts_.size(), 1u);
        EXPECT_NE(texts_[0].find(kQuestion), std::string::npos) << texts_[0];
        EXPECT_TRUE(NetworkConnected);
        EXPECT_TRUE(mainWindow_->isVisible());
        // Back at rest for the next case.
        QTest::mouseClick(page_->control(StatusPage::kStopId), Qt::LeftButton);
        ASSERT_TRUE(Eventually([&] { return !SimRunning(); }));
    }
}

// The converter whose motor runs under line control is lost with the status page shown: the
// page notices first, the station online check then gives up and closes the line. The operator
// is warned once; and a question about the motor still open when the line closes goes away
// by itself, since nothing can reach the motor any more.
TEST_F(MainWindowMotor, ALostConverterIsWarnedOfOnceAndAnOpenQuestionGoes) {
    for (const bool questionOpen : {false, true}) {
        SCOPED_TRACE(questionOpen ? "question open" : "no question");
        if (!NetworkConnected) {
            test::Control(*sim_, "silent off");
            ASSERT_TRUE(Connection(1, 9600).ok());
            ASSERT_TRUE(Eventually([&] {
                return page_->state() == PollState::Monitoring &&
                       qobject_cast<QCheckBox*>(page_->control(StatusPage::kCommunicationId))
                           ->isChecked();
            }));
        }
        ASSERT_NO_FATAL_FAILURE(RunMotor());
        bool questionOutlived = false;
        BoxAnswers boxes([&](QWidget* w) {
            texts_.push_back(WindowText(w));
            if (texts_.back().find(kQuestion) == std::string::npos) {
                PressButton(w, "OK");
                return;
            }
            test::Control(*sim_, "silent on");
            // Left open: it must go by itself once the line is closed.
            QTimer::singleShot(45000, w, [&, w] {
                questionOutlived = true;
                PressButton(w, "Cancel");
            });
        });
        texts_.clear();
        if (questionOpen)
            mainWindow_->RunCommand(kCmdDisconnection);
        else
            test::Control(*sim_, "silent on");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !NetworkConnected; }, 45000));
        // Long enough for the page's own poll to have given up as well, had it been later.
        QTest::qWait(3000);
        ASSERT_TRUE(Eventually([] { return !QApplication::activeModalWidget(); }));
        EXPECT_FALSE(questionOutlived);
        int warnings = 0;
        for (const std::string& text : texts_)
            if (text.find("The motor of station Pump (address 5) was running under line "
                          "control.") != std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, 1);
        EXPECT_FALSE(SerialPort::IsOpen());
    }
}

// The station online check gives up on a converter whose motor ran under line control: its box
// says that the motor may still be running, and on which station.
TEST_F(MainWindowMotor, TheOnlineCheckGivingUpSaysTheMotorMayStillRun) {
    ASSERT_NO_FATAL_FAILURE(RunMotor());
    view()->sheet()->setCurrentIndex(StationView::kParameterPage);
    ASSERT_TRUE(Eventually([] { return !StatusPageMonitoring; }));
    BoxAnswers boxes = Answer("OK");
    test::Control(*sim_, "silent on");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texts_.empty(); }, 30000));
    EXPECT_NE(texts_[0].find(kTargetNotFoundText), std::string::npos) << texts_[0];
    EXPECT_NE(texts_[0].find("The motor of station Pump (address 5) was running under line "
                             "control. It may still be running on its last command"),
              std::string::npos)
        << texts_[0];
    EXPECT_FALSE(NetworkConnected);
}

// The adapter is pulled out while the motor runs under line control: one box says so and that
// the motor may still be running; the page notes that monitoring waits for a new Connection.
TEST_F(MainWindowMotor, APulledAdapterIsToldOnceWithTheMotorWarning) {
    ASSERT_NO_FATAL_FAILURE(RunMotor());
    const std::string device = sim_->slavePath();
    BoxAnswers boxes = Answer("OK");
    sim_->Stop();
    ASSERT_TRUE(Eventually([&] { return !texts_.empty() && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(Eventually(
        [&] { return page_->lastNote() == velmora::WindowText("ID_STATUS_LINE_CLOSED"); }));
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_EQ(texts_[0].rfind("Velmora KVD7700|The serial adapter COM1 (" + device +
                                  ") was removed.\n\nThe motor of station Pump (address 5) was "
                                  "running under line control.",
                              0),
              0u)
        << texts_[0];
    EXPECT_FALSE(NetworkConnected);
    EXPECT_FALSE(SerialPort::IsOpen());
}

}  // namespace
}  // namespace velmora::testing
