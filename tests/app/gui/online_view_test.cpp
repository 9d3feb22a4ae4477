// SPDX-License-Identifier: GPL-3.0-or-later
// The station online check as the station view runs it on a line to the simulator: the
// identification, the version comparison, the status word, column 6 of the list, and the three
// ways the check gives up, each of which drops the line with its box.
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "app/gui/main_window_fixture.h"
#include "comm/connection.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "stations/online_check.h"
#include "support/gui/box_answers.h"
#include "support/sim_process.h"
#include "widgets/Icons.h"

namespace velmora::testing {
namespace {

const std::string kFourKw = "three phase_4.0kW";

class OnlineView : public MainWindowOnLine {
  protected:
    void SetUp() override {
        MainWindowOnLine::SetUp();
        AddStation("Pump", "01V03", "5", "", kFourKw);
        AddStation("Fan", "01V05", "7", "", "single phase_0.4kW");
        OpenMainWindow();
    }
    // A simulator mapped as COM1.
    std::unique_ptr<test::SimProcess> StartSim(std::vector<std::string> args) {
        std::unique_ptr<test::SimProcess> sim = test::StartQuietSim(std::move(args));
        MapPorts({{1, sim->slavePath()}});
        return sim;
    }
    QString ListCell(const QString& station, int column) const {
        QTableWidget* list = view()->stationList();
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 1)->text() == station) return list->item(r, column)->text();
        return "<no row>";
    }
};

TEST_F(OnlineView, TheSelectedStationIsIdentifiedComparedAndWatched) {
    auto sim = StartSim({"--address", "5", "--version", "01V05", "--model",
                         std::to_string(ModelCodeOfPower(kFourKw))});
    ASSERT_TRUE(sim->ok());
    BoxAnswers boxes([](QWidget* box) { PressButton(box, "OK"); });
    Select(StationItem("Pump"));
    ASSERT_TRUE(Connection(1, 9600).ok());

    ASSERT_TRUE(Eventually([] { return StationConfirmed && StationOnline; }));
    EXPECT_EQ(AppState::Get().Connected().version, "01V05");
    // The station's table was made for the older firmware.
    EXPECT_TRUE(Eventually([] { return VersionsDiffer && StationVersionOlder; }));
    EXPECT_TRUE(Eventually([&] {
        return mainWindow_->PaneText(MainWindow::kPaneStationState) == "Online" &&
               StationTree::ItemImage(StationItem("Pump")) == kImageStationOnline;
    }));

    // Once confirmed the check reads the status word.
    EXPECT_FALSE(ConverterRunning);
    Control(*sim, "set 0x5000 2");
    EXPECT_TRUE(Eventually([] { return ConverterRunning.load(); }));

    // With the root selected the list shows the state of the station selected last.
    Select(tree()->root());
    EXPECT_TRUE(Eventually([&] { return ListCell("Pump", 6) == "Online"; }));
    EXPECT_EQ(ListCell("Fan", 6), "");
    EXPECT_TRUE(NetworkConnected);
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(OnlineView, EachWayOfGivingUpDropsTheLineWithItsBox) {
    struct Case {
        const char* what;
        const char* station;
        std::vector<std::string> sim;
        std::vector<std::string> control;
        const char* box;
    };
    const std::string model = std::to_string(ModelCodeOfPower(kFourKw));
    const Case cases[] = {
        {"a model other than the station's power",
         "Fan",
         {"--address", "7", "--model", model},
         {},
         kWrongTargetText},
        {"a firmware version not in the list",
         "Pump",
         {"--address", "5", "--model", model},
         {"set 0x0D11 999"},
         kVersionNotSupportedText},
        {"no answer at all", "Pump", {"--address", "5"}, {"silent on"}, kTargetNotFoundText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sim = StartSim(c.sim);
        ASSERT_TRUE(sim->ok());
        for (const std::string& line : c.control)
            Control(*sim, line);
        std::vector<std::string> texts;
        BoxAnswers boxes([&](QWidget* box) {
            texts.push_back(WindowText(box));
            PressButton(box, "OK");
        });
        Select(StationItem(c.station));
        ASSERT_TRUE(Connection(1, 9600).ok());

        ASSERT_TRUE(Eventually([&] { return !texts.empty(); }));
        EXPECT_NE(texts[0].find(c.box), std::string::npos) << texts[0];
        EXPECT_FALSE(NetworkConnected);
        EXPECT_FALSE(SerialPort::IsOpen());
        EXPECT_EQ(PortOpen.load(), 0);
        EXPECT_FALSE(StationOnline);
        EXPECT_TRUE(Eventually(
            [&] { return mainWindow_->PaneText(MainWindow::kPaneLine) == "Disconnected"; }));
        Settle();
        EXPECT_EQ(texts.size(), 1u) << "the check gives up once";
    }
}

// A pass still on the line for the station selected before must not make the newly selected one
// look online.
TEST_F(OnlineView, APassForThePreviousStationDoesNotMakeTheNewOneOnline) {
    // A slow converter: each exchange of the identification takes about 100 ms.
    auto sim = StartSim({"--address", "5", "--turnaround", "80", "--model",
                         std::to_string(ModelCodeOfPower(kFourKw))});
    ASSERT_TRUE(sim->ok());
    std::vector<std::string> texts;
    BoxAnswers boxes([&](QWidget* box) {
        texts.push_back(WindowText(box));
        PressButton(box, "OK");
    });
    Select(StationItem("Pump"));
    ASSERT_TRUE(Connection(1, 9600).ok());
    ASSERT_TRUE(QTest::qWaitFor([] { return !ListPollIdle; }, 5000));
    Select(StationItem("Fan"));  // nothing answers at Fan's address

    // Watch Fan until the check gives up on it.
    bool seenOnline = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { seenOnline |= StationOnline.load(); });
    watch.start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.empty(); }, 10000));
    EXPECT_FALSE(seenOnline);
    EXPECT_NE(texts[0].find(kTargetNotFoundText), std::string::npos) << texts[0];
}

}  // namespace
}  // namespace velmora::testing
