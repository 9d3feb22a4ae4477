// The status page (131) offscreen against the simulated converter: the hold-to-run Jog and how
// its hold ends, and the page showing and commanding a running motor.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "comm/connection.h"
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

    std::unique_ptr<StatusPage> page_;
};

TEST_F(StatusPageTest, JogStopsHoweverItsHoldEnds) {
    struct Case {
        const char* how;
        std::function<void(QWidget* jog)> end;
        std::function<void()> after;  // puts the page back for the next case
    };
    bool stoppedWhileBoxOpen = false;
    const Case cases[] = {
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
        // Last: the line stays closed.
        {"the line is closed", [](QWidget*) { Disconnection(std::chrono::milliseconds(0)); },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(Until([&] { return Control(StatusPage::kJogId)->isEnabled(); }));
        QWidget* jog = Control(StatusPage::kJogId);
        Sim("commands");
        QTest::mousePress(jog, Qt::LeftButton, {}, jog->rect().center());
        ASSERT_TRUE(Until([&] { return SimStatus(kStatusJogging); }));
        c.end(jog);
        ASSERT_TRUE(Until([&] { return !SimStatus(kStatusRunning); }));
        const std::string sent = Sim("commands");
        EXPECT_EQ(sent.substr(sent.rfind(' ') + 1), "0x4000=0x0080") << sent;
        c.after();
    }
}

TEST_F(StatusPageTest, ShowsAndCommandsARunningMotor) {
    // 5 and 2 in the converter: the box is checked by itself.
    auto* communication = qobject_cast<QCheckBox*>(Control(StatusPage::kCommunicationId));
    ASSERT_TRUE(Until([&] { return communication->isChecked(); }));
    EXPECT_EQ(Value("b1.00"), "5");
    EXPECT_EQ(Text(StatusPage::kStateId), "STOP");
    EXPECT_FALSE(Control(StatusPage::kStopId)->isEnabled());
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
    EXPECT_FALSE(communication->isEnabled());  // not while the motor runs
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

TEST_F(StatusPageTest, ASilentConverterStopsMonitoringAndTheDisplayGoesGrey) {
    ASSERT_TRUE(Until([&] { return Text(StatusPage::kStateId) == "STOP"; }));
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

    // The line closed: nothing read is shown any more.
    NetworkConnected = false;
    ASSERT_TRUE(Until([&] { return Text(StatusPage::kStateId) == "--"; }));
    EXPECT_EQ(page_->valueBox(0)->text(), "--");
    EXPECT_EQ(page_->lamp(StatusPage::kStopLampId)->state(), Lamp::kDark);
}

}  // namespace
}  // namespace velmora
