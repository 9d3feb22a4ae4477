// SPDX-License-Identifier: GPL-3.0-or-later
// The status page (131) offscreen against the simulated converter: the hold-to-run Jog and how
// its hold ends, and the page showing and commanding a running motor: clicks within one cycle,
// a trip, a faulted motor still turning, the question before control is given back from a
// running motor, and what the page tells when the converter or the line is lost.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/connection.h"
#include "comm/serial_port.h"
#include "pages/station_fixture.h"
#include "status/StatusPage.h"
#include "status/TrendChart.h"
#include "status/converter_words.h"
#include "support/gui/box_answers.h"
#include "widgets/Lamp.h"

namespace velmora {
namespace {

using testing::WhenModal;

class StatusPageTest : public test::StationFixture {
  protected:
    void SetUp() override {
        StationFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(GoOnLine());
        // Under control over the line, with quick ramps.
        for (const char* line : {"set b1.00 5", "set b1.02 2", "set b1.08 2", "set b1.09 2",
                                 "set S3.01 2", "set S3.02 2"})
            Sim(line);
        StationConfirmed = true;
        page_ = std::make_unique<StatusPage>();
        page_->SetStationSource([this] { return station_; });
        page_->resize(1000, 720);
        page_->show();
        page_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
        ASSERT_TRUE(Until([&] { return Control(StatusPage::kJogId)->isEnabled(); }));
    }
    void TearDown() override {
        page_.reset();
        StationConfirmed = false;
        StatusPageMonitoring = false;
        StationFixture::TearDown();
    }

    // Waits (the page's timer running) until the condition holds; false after ten seconds.
    static bool Until(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 10000);
    }
    QWidget* Control(int id) const { return page_->control(id); }
    QString Text(int id) const { return qobject_cast<QLabel*>(Control(id))->text(); }
    bool SimStatus(int bits) { return (SimRegister("0x5000") & bits) != 0; }
    void Click(int id) {
        QWidget* w = Control(id);
        ASSERT_TRUE(w->isEnabled()) << id;
        // Near the left end: a check box or radio button takes clicks on its box and text only.
        QTest::mouseClick(w, Qt::LeftButton, {},
                          QPoint(std::min(10, w->width() / 2), w->height() / 2));
    }

    // Sends a set-point and Run, and waits until the converter reports the motor running.
    void RunAt(const char* hz) {
        if (SimStatus(kStatusRunning)) return;
        ASSERT_TRUE(Until([&] { return Control(StatusPage::kRunId)->isEnabled(); }));
        auto* setPoint = qobject_cast<QLineEdit*>(Control(StatusPage::kSetPointId));
        setPoint->setFocus();
        setPoint->selectAll();
        QTest::keyClicks(setPoint, hz);
        Click(StatusPage::kSetId);
        ASSERT_TRUE(Until([&] { return SimRegister("0x0D02") == std::stoi(hz) * 100; }));
        Click(StatusPage::kRunId);
        ASSERT_TRUE(Until(
            [&] { return SimStatus(kStatusRunning) && Text(StatusPage::kStateId) == "RUNNING"; }));
    }

    std::unique_ptr<StatusPage> page_;
};

TEST_F(StatusPageTest, JogStopsHoweverItsHoldEnds) {
    struct Case {
        const char* how;
        std::function<void(QWidget* jog)> end;
        std::function<void()> after;  // puts the page back for the next case
        // How the hold begins: a press on the button, unless the case says otherwise.
        std::function<void(QWidget* jog)> start = {};
    };
    bool stoppedWhileBoxOpen = false;
    const Case cases[] = {
        // A second press soon after the first arrives as a double click.
        {"a quick second press is released",
         [](QWidget* jog) { QTest::mouseRelease(jog, Qt::LeftButton, {}, jog->rect().center()); },
         [] {},
         [](QWidget* jog) {
             QTest::mouseClick(jog, Qt::LeftButton, {}, jog->rect().center());
             QTest::mouseDClick(jog, Qt::LeftButton, {}, jog->rect().center());
         }},
        {"the mouse button goes up outside the button",
         [](QWidget* jog) {
             QTest::mouseMove(jog, QPoint(-30, -30));
             QTest::mouseRelease(jog, Qt::LeftButton, {}, QPoint(-30, -30));
         },
         [] {}},
        {"a box pops up",
         [&](QWidget*) {
             WhenModal([&](QWidget* box) {
                 stoppedWhileBoxOpen = Until([&] { return !SimStatus(kStatusRunning); });
                 testing::PressButton(box, "OK");
             });
             QMessageBox box(QMessageBox::Information, "Velmora KVD7700", "A box", QMessageBox::Ok,
                             page_.get());
             box.exec();
             EXPECT_TRUE(stoppedWhileBoxOpen);
         },
         [&] {
             page_->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
         }},
        {"the page is hidden", [&](QWidget*) { page_->hide(); },
         [&] {
             page_->show();
             page_->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
         }},
        // From the keyboard: Space held on the focused button, as the mouse button is.
        {"Space is released", [](QWidget* jog) { QTest::keyRelease(jog, Qt::Key_Space); }, [] {},
         [](QWidget* jog) { QTest::keyPress(jog, Qt::Key_Space); }},
        {"the focus leaves the button while Space is held",
         [](QWidget* jog) {
             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
             QApplication::sendEvent(jog, &out);
         },
         [] {}, [](QWidget* jog) { QTest::keyPress(jog, Qt::Key_Space); }},
        // Last: the line stays closed.
        {"the line is closed", [](QWidget*) { Disconnection(std::chrono::milliseconds(0)); },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(Until([&] { return Control(StatusPage::kJogId)->isEnabled(); }));
        QWidget* jog = Control(StatusPage::kJogId);
        Sim("commands");
        if (c.start)
            c.start(jog);
        else
            QTest::mousePress(jog, Qt::LeftButton, {}, jog->rect().center());
        ASSERT_TRUE(Until([&] { return SimStatus(kStatusJogging); }));
        c.end(jog);
        ASSERT_TRUE(Until([&] { return !SimStatus(kStatusRunning); }));
        const std::string sent = Sim("commands");
        EXPECT_EQ(sent.substr(sent.rfind(' ') + 1), "0x4000=0x0080") << sent;
        c.after();
    }
}

// Some X servers break a held key's repeats into plain releases and presses: the jog goes on,
// one jog command and no release on the line until the key is really let go.
TEST_F(StatusPageTest, SpaceRepeatsArrivingAsReleasesAndPressesKeepOneJog) {
    ASSERT_TRUE(Until([&] { return Control(StatusPage::kJogId)->isEnabled(); }));
    QWidget* jog = Control(StatusPage::kJogId);
    Sim("commands");
    QTest::keyPress(jog, Qt::Key_Space);
    ASSERT_TRUE(Until([&] { return SimStatus(kStatusJogging); }));
    for (int k = 0; k < 12; ++k) {
        QTest::keyRelease(jog, Qt::Key_Space);
        QTest::qWait(30);
        QTest::keyPress(jog, Qt::Key_Space);
        QTest::qWait(10);
    }
    QTest::qWait(300);  // a cycle or two of the poll, which would carry a release
    EXPECT_TRUE(SimStatus(kStatusJogging));
    const std::string held = Sim("commands");
    EXPECT_EQ(held.find("0x4000=0x0082"), held.rfind("0x4000=0x0082")) << held;  // one jog
    EXPECT_EQ(held.find("0x4000=0x0080"), std::string::npos) << held;            // no release
    QTest::keyRelease(jog, Qt::Key_Space);
    ASSERT_TRUE(Until([&] { return !SimStatus(kStatusRunning); }));
    const std::string sent = Sim("commands");
    EXPECT_EQ(sent.substr(sent.rfind(' ') + 1), "0x4000=0x0080") << sent;
}

TEST_F(StatusPageTest, ShowsAndCommandsARunningMotor) {
    // 5 and 2 in the converter: the box is checked by itself.
    auto* communication = qobject_cast<QCheckBox*>(Control(StatusPage::kCommunicationId));
    ASSERT_TRUE(Until([&] { return communication->isChecked(); }));
    EXPECT_EQ(Value("b1.00"), "5");
    EXPECT_EQ(Text(StatusPage::kStateId), "STOP");
    EXPECT_FALSE(Control(StatusPage::kFaultResetId)->isEnabled());

    auto* setPoint = qobject_cast<QLineEdit*>(Control(StatusPage::kSetPointId));
    setPoint->setFocus();
    setPoint->selectAll();
    QTest::keyClicks(setPoint, "35.5");
    Click(StatusPage::kSetId);  // the box loses the focus and clamps first
    EXPECT_EQ(setPoint->text(), "35.50");
    ASSERT_TRUE(Until([&] { return SimRegister("0x0D02") == 3550; }));
    Click(StatusPage::kRunId);
    ASSERT_TRUE(Until([&] { return page_->valueBox(0)->text() == "35.50"; }));
    EXPECT_EQ(Text(StatusPage::kStateId), "RUNNING");
    EXPECT_EQ(page_->lamp(StatusPage::kRunLampId)->state(), Lamp::kLit);
    EXPECT_EQ(page_->lamp(StatusPage::kStopLampId)->state(), Lamp::kDark);
    EXPECT_EQ(page_->lamp(StatusPage::kForwardLampId)->state(), Lamp::kLit);
    // Running, the box may be unchecked: the operator is asked first.
    EXPECT_TRUE(communication->isEnabled());
    EXPECT_GT(page_->trend()->PointCount(0), 0);

    Click(StatusPage::kReverseId);
    ASSERT_TRUE(
        Until([&] { return page_->lamp(StatusPage::kReverseLampId)->state() == Lamp::kLit; }));
    EXPECT_TRUE(qobject_cast<QRadioButton*>(Control(StatusPage::kReverseId))->isChecked());
    Click(StatusPage::kStopId);
    ASSERT_TRUE(Until([&] { return Text(StatusPage::kStateId) == "STOP"; }));

    Sim("trip 21");
    ASSERT_TRUE(Until([&] { return Text(StatusPage::kProcessId) == "OH"; }));
    EXPECT_EQ(Text(StatusPage::kStateId), "FAULT");
    EXPECT_FALSE(Control(StatusPage::kRunId)->isEnabled());
    Click(StatusPage::kFaultResetId);
    ASSERT_TRUE(Until([&] { return Text(StatusPage::kStateId) == "STOP"; }));
    EXPECT_EQ(Text(StatusPage::kProcessId), "");
    // Fault Reset went grey with the focus on it; the focus went to no value box.
    EXPECT_FALSE(Control(StatusPage::kFaultResetId)->isEnabled());
    for (int k = 0; k < static_cast<int>(kMonitorValues.size()); ++k)
        EXPECT_FALSE(page_->valueBox(k)->hasFocus()) << k;

    // Handing control back: the converter was under line control from the start, so the pair
    // written is the one the station's table held before the page stored 5 and 2, and the
    // operator is told which.
    Click(StatusPage::kCommunicationId);
    EXPECT_FALSE(Control(StatusPage::kRunId)->isEnabled());
    ASSERT_TRUE(Until([&] { return SimRegister("b1.02") == 0; }));
    EXPECT_EQ(Value("b1.02"), "0");
    ASSERT_FALSE(prompts_.infos.empty());
    EXPECT_EQ(prompts_.infos.back(),
              "Control was given back with b1.00 = 0 and b1.02 = 0, the values stored for the "
              "station before it came under line control.");
}

// A cycle of the station left behind may end just before another station is selected; what it
// read belongs to the old converter and must reach neither the new station's table nor its page.
TEST_F(StatusPageTest, ChangingStationLeavesTheOldConvertersReadingsBehind) {
    for (const char* line : {"set E0.01 7", "set E0.02 7"})
        Sim(line);
    constexpr char kOther[] = "Fan_01V03";
    test::FillStationTable(*user_, kOther, template_);
    auto otherValue = [&](const char* code) { return *GetCurrentValue(*user_, kOther, code); };
    const std::string frequencySource = otherValue("b1.00");
    const std::string commandSource = otherValue("b1.02");
    const std::string terminal = otherValue("E0.01");
    ASSERT_NE(frequencySource, "5");  // the converter's differ from the other table's
    ASSERT_NE(terminal, "7");

    StationContext other = station_;
    other.table = kOther;
    other.address = 2;  // no converter answers there
    StationContext selected = station_;
    page_->SetStationSource([&] { return selected; });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        selected = station_;
        StationOnline = StationConfirmed = true;
        ASSERT_TRUE(Until([&] { return page_->state() == PollState::Monitoring; }));
        // A cycle starts on a tick of the page's timer; waiting for its end without letting
        // the timer run leaves its result untaken when the other station is selected.
        ASSERT_TRUE(Until([] { return !PollWorkerIdle; }));
        while (!PollWorkerIdle)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        selected = other;
        StationOnline = StationConfirmed = false;  // as the station tree does
        page_->Tick();

        EXPECT_EQ(otherValue("b1.00"), frequencySource);
        EXPECT_EQ(otherValue("b1.02"), commandSource);
        EXPECT_EQ(otherValue("E0.01"), terminal);
        EXPECT_TRUE(page_->trend()->record().samples().empty());
        EXPECT_EQ(Text(StatusPage::kStateId), "--");
        EXPECT_EQ(page_->valueBox(0)->text(), "--");
    }
}

// While the page is hidden the motor trips; shown again, the page and its trend show the
// converter as it is, not a fresh status word beside values read before the pause.
TEST_F(StatusPageTest, MonitoringResumedShowsNothingReadBeforeThePause) {
    auto* setPoint = qobject_cast<QLineEdit*>(Control(StatusPage::kSetPointId));
    setPoint->setFocus();
    setPoint->selectAll();
    QTest::keyClicks(setPoint, "40");
    Click(StatusPage::kSetId);
    ASSERT_TRUE(Until([&] { return SimRegister("0x0D02") == 4000; }));
    Click(StatusPage::kRunId);
    ASSERT_TRUE(Until([&] { return page_->valueBox(0)->text() == "40.00"; }));
    page_->hide();
    Sim("trip 21");  // the output stops at once while nobody looks
    // A cycle still on the line ends, and its result is taken: hidden, the page starts none.
    ASSERT_TRUE(Until([] { return PollWorkerIdle.load(); }));
    page_->Tick();
    const auto shownAt = std::chrono::system_clock::now();
    page_->show();
    EXPECT_EQ(page_->valueBox(0)->text(), "--");
    EXPECT_EQ(Text(StatusPage::kStateId), "--");

    const auto& samples = page_->trend()->record().samples();
    ASSERT_TRUE(Until([&] { return samples.back().time > shownAt; }));
    std::size_t firstShown = samples.size();
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const MonitorSample& s = samples[k];
        if (s.time <= shownAt) continue;
        firstShown = std::min(firstShown, k);
        EXPECT_TRUE(s.image.status & kStatusFault) << std::hex << s.image.status;
        EXPECT_EQ(s.image.monitor[0], 0);  // output frequency
    }
    EXPECT_EQ(page_->valueBox(0)->text(), "0.00");
    // The line of each value breaks where monitoring paused, right before the first reading
    // after it.
    EXPECT_TRUE(page_->trend()->record().BeginsRun(firstShown));
    EXPECT_EQ(page_->trend()->LineCount(0), 2);
}

TEST_F(StatusPageTest, ASilentConverterStopsMonitoringAndTheDisplayGoesGrey) {
    ASSERT_TRUE(Until([&] { return Text(StatusPage::kStateId) == "STOP"; }));
    EXPECT_TRUE(page_->valueBox(0)->isEnabled());
    Sim("silent on");
    ASSERT_TRUE(Until([&] { return page_->state() == PollState::Stopped; }));
    EXPECT_FALSE(StationOnline);
    EXPECT_EQ(page_->lastNote().toStdString(),
              "The converter does not answer: monitoring has stopped until it is found again.");
    EXPECT_EQ(page_->lamp(StatusPage::kStopLampId)->state(), Lamp::kGrey);
    EXPECT_FALSE(Control(StatusPage::kStateId)->isEnabled());
    for (int id : {StatusPage::kRunId, StatusPage::kJogId, StatusPage::kCommunicationId})
        EXPECT_FALSE(Control(id)->isEnabled()) << id;
    EXPECT_EQ(Text(StatusPage::kStateId), "STOP");  // as last read, greyed
    EXPECT_EQ(page_->valueBox(0)->text(), "0.00");
    EXPECT_FALSE(page_->valueBox(0)->isEnabled());

    // A motor at rest: nothing to warn of.
    EXPECT_TRUE(prompts_.errors.empty());

    // The line closed: nothing read is shown any more, and monitoring will not resume by itself.
    NetworkConnected = false;
    ASSERT_TRUE(Until([&] { return Text(StatusPage::kStateId) == "--"; }));
    EXPECT_EQ(page_->valueBox(0)->text(), "--");
    EXPECT_EQ(page_->lamp(StatusPage::kStopLampId)->state(), Lamp::kDark);
    EXPECT_EQ(page_->lastNote().toStdString(),
              "The line is closed: monitoring resumes only after a new Connection.");

    // Opened again: the note is out of date.
    Sim("silent off");
    NetworkConnected = true;
    StationOnline = StationConfirmed = true;
    ASSERT_TRUE(Until([&] { return page_->state() == PollState::Monitoring; }));
    EXPECT_EQ(page_->lastNote().toStdString(), "");
}

// The converter goes silent while its motor runs under line control: the operator is told that
// the motor may still be running, and on which station.
TEST_F(StatusPageTest, ASilentConverterWhoseMotorRanIsToldAsPossiblyStillRunning) {
    RunAt("20");
    Sim("silent on");
    ASSERT_TRUE(Until([&] { return !prompts_.errors.empty(); }));
    EXPECT_EQ(page_->state(), PollState::Stopped);
    EXPECT_EQ(prompts_.errors.front(),
              "The motor of station Pump (address 1) was running under line control. It may "
              "still be running on its last command until the converter's own "
              "communication-loss protection or its keypad stops it.");
    EXPECT_EQ(prompts_.errors.size(), 1u);
}

// Disconnected, then connected again to a converter that no longer answers: what was read
// before the line closed is not shown again, not even greyed.
TEST_F(StatusPageTest, ReconnectedToASilentConverterShowsNothingReadBefore) {
    RunAt("40");
    ASSERT_TRUE(Until([&] { return page_->valueBox(0)->text() == "40.00"; }));
    Disconnection(std::chrono::milliseconds(0));
    ASSERT_TRUE(Until([&] { return page_->state() == PollState::LineClosed; }));
    Sim("silent on");
    ASSERT_TRUE(SerialPort().OpenDevice(sim_->slavePath(), 9600, 0));
    NetworkConnected = true;
    ASSERT_TRUE(Until([&] { return page_->state() == PollState::Stopped; }));
    EXPECT_EQ(Text(StatusPage::kStateId), "--");
    EXPECT_EQ(page_->valueBox(0)->text(), "--");
    EXPECT_EQ(page_->lamp(StatusPage::kRunLampId)->state(), Lamp::kGrey);
    // Nor does the trend show the curve of the connection before.
    EXPECT_TRUE(page_->trend()->record().samples().empty());
}

// A trip while monitoring: the status bar names station, fault code and fault name, the lamps
// turn yellow, and no box stops the operator.
// A fault without a name of its own is told by its number alone.
TEST_F(StatusPageTest, ATripShowsAtOnceInTheStatusBarAndTheLamps) {
    const std::pair<const char*, const char*> cases[] = {
        {"trip 21", "Station Pump (address 1) tripped: fault 21 (OH)."},
        {"trip 22", "Station Pump (address 1) tripped: fault 22."},  // "---" in the table
    };
    for (const auto& [trip, note] : cases) {
        SCOPED_TRACE(trip);
        ASSERT_TRUE(Until([&] { return Text(StatusPage::kStateId) == "STOP"; }));
        Sim(trip);
        ASSERT_TRUE(Until([&] { return Text(StatusPage::kStateId) == "FAULT"; }));
        EXPECT_EQ(page_->lastNote().toStdString(), note);
        Lamp* stop = page_->lamp(StatusPage::kStopLampId);
        EXPECT_EQ(stop->state(), Lamp::kLit);
        EXPECT_EQ(stop->rowOffset(), Lamp::kYellow);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(prompts_.errors.empty());

        Click(StatusPage::kFaultResetId);
        ASSERT_TRUE(Until([&] { return Text(StatusPage::kStateId) == "STOP"; }));
        EXPECT_EQ(stop->rowOffset(), Lamp::kRed);
    }
}

// A set-point the converter cannot take is refused, and the box shows the one in force again:
// Run starts the motor at what the box shows.
TEST_F(StatusPageTest, ARefusedSetPointGivesWayToTheOneInForce) {
    auto* setPoint = qobject_cast<QLineEdit*>(Control(StatusPage::kSetPointId));
    auto* communication = qobject_cast<QCheckBox*>(Control(StatusPage::kCommunicationId));
    ASSERT_TRUE(Until([&] { return communication->isChecked(); }));
    setPoint->setFocus();
    setPoint->selectAll();
    QTest::keyClicks(setPoint, "20");
    Click(StatusPage::kSetId);
    ASSERT_TRUE(Until([&] { return SimRegister("0x0D02") == 2000; }));
    // Read back by the page: the set frequency is its third monitoring value.
    ASSERT_TRUE(Until([&] { return page_->valueBox(2)->text() == "20.00"; }));

    setPoint->setFocus();
    setPoint->selectAll();
    QTest::keyClicks(setPoint, "12.345");
    Click(StatusPage::kSetId);
    EXPECT_EQ(page_->lastNote().toStdString(),
              "Not sent: the set frequency 12.345 Hz is finer than the converter takes (0.01 Hz).");
    EXPECT_EQ(setPoint->text(), "20.00");
    EXPECT_FALSE(Control(StatusPage::kSetId)->isEnabled());
    EXPECT_EQ(SimRegister("0x0D02"), 2000);
}

// Under line control a converter reporting running with its fault bit can still be stopped.
TEST_F(StatusPageTest, AFaultedMotorStillRunningCanBeStopped) {
    Sim("set b1.09 600");  // a long ramp down: the motor turns on after the trip
    RunAt("40");
    Sim("trip 21 ramp");
    ASSERT_TRUE(Until([&] {
        return Text(StatusPage::kStateId) == "RUNNING" &&
               Control(StatusPage::kFaultResetId)->isEnabled();
    }));
    EXPECT_FALSE(Control(StatusPage::kRunId)->isEnabled());
    Sim("commands");
    Click(StatusPage::kStopId);
    ASSERT_TRUE(Until([&] { return Sim("commands").find("0x4000=0x0088") != std::string::npos; }));
}

// Two clicks before the next cycle: the last one is sent, and the status bar names the one
// that was not.
TEST_F(StatusPageTest, AClickNotSentIsNamedInTheStatusBar) {
    ASSERT_TRUE(Until([&] { return Control(StatusPage::kRunId)->isEnabled(); }));
    Sim("commands");
    Click(StatusPage::kRunId);
    Click(StatusPage::kReverseId);
    EXPECT_EQ(page_->lastNote().toStdString(),
              "Run was not sent: Reverse, clicked after it, takes its place.");
    std::string sent;
    ASSERT_TRUE(Until([&] {
        sent += Sim("commands");
        return !sent.empty();
    }));
    EXPECT_EQ(sent, "0x4000=0x0084");
}

// Stop clicked right after Run, before any status read shows the motor turning (within the
// same cycle, or the cycle after Run went out): Stop is the last word the converter gets, and
// the motor does not run.
TEST_F(StatusPageTest, AStopRightAfterRunIsSentLast) {
    auto* communication = qobject_cast<QCheckBox*>(Control(StatusPage::kCommunicationId));
    ASSERT_TRUE(Until([&] { return communication->isChecked(); }));
    for (const int gapMs : {0, 50}) {
        SCOPED_TRACE(gapMs);
        ASSERT_TRUE(Until([&] {
            return Control(StatusPage::kRunId)->isEnabled() && Text(StatusPage::kStateId) == "STOP";
        }));
        Sim("commands");
        Click(StatusPage::kRunId);
        if (gapMs > 0) QTest::qWait(gapMs);
        Click(StatusPage::kStopId);
        std::string sent;
        ASSERT_TRUE(Until([&] {
            sent += Sim("commands");
            return sent.find("0x4000=0x0088") != std::string::npos;
        }));
        EXPECT_EQ(sent.substr(sent.rfind(' ') + 1), "0x4000=0x0088") << sent;
        if (gapMs == 0) {
            EXPECT_EQ(sent, "0x4000=0x0088");  // Run never went out
        }
        ASSERT_TRUE(Until(
            [&] { return !SimStatus(kStatusRunning) && Text(StatusPage::kStateId) == "STOP"; }));
        EXPECT_EQ(Sim("commands"), "");
    }
}

// Unchecking Communication while the motor runs under line control asks first; "Stop the motor
// first" gives control back only once the converter reports the motor stopped.
TEST_F(StatusPageTest, GivingControlBackFromARunningMotorAsksFirst) {
    auto* communication = qobject_cast<QCheckBox*>(Control(StatusPage::kCommunicationId));
    ASSERT_TRUE(Until([&] { return communication->isChecked(); }));
    struct Case {
        const char* answer;
        bool given;          // control went back to the converter's own sources
        bool stoppedBefore;  // the motor was at rest when it did
    };
    const Case cases[] = {
        {"Cancel", false, false},
        {"Stop the motor first", true, true},
        {"Leave it running", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        if (SimRegister("b1.02") != 2) {
            Sim("set b1.00 5");
            Sim("set b1.02 2");
            ASSERT_TRUE(Until([&] { return communication->isChecked(); }));
        }
        RunAt("20");
        std::string question;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            question = box->text().toStdString();
            testing::PressButton(box, c.answer);
        });
        Click(StatusPage::kCommunicationId);
        EXPECT_EQ(question,
                  "The motor of station Pump (address 1) runs under line control: only this line "
                  "commands it. Left without a Stop, it keeps running on its last command.\n\n"
                  "Stop the motor first, leave it running, or cancel?");
        if (!c.given) {
            EXPECT_TRUE(communication->isChecked());
            EXPECT_EQ(SimRegister("b1.02"), 2);
            EXPECT_TRUE(SimStatus(kStatusRunning));
            continue;
        }
        ASSERT_TRUE(Until([&] { return SimRegister("b1.02") == 0; }));
        EXPECT_EQ(SimStatus(kStatusRunning), !c.stoppedBefore);
        EXPECT_FALSE(communication->isChecked());
    }
}

}  // namespace
}  // namespace velmora
