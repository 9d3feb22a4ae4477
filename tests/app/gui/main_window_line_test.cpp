// SPDX-License-Identifier: GPL-3.0-or-later
// The line commands of the main window against the simulator: Connect and Upload from the
// settings dialog to the uploaded station, Connection with the online check taking over, Upload
// and Download with their questions, Disconnection, and the ways these stop early.
#include <QComboBox>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "app/gui/main_window_fixture.h"
#include "comm/com_settings.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "data/param_value.h"
#include "data/parameter_table.h"
#include "pages/ParameterPage.h"
#include "program/commands.h"
#include "support/gui/box_answers.h"
#include "support/sim_process.h"
#include "support/station_table.h"
#include "widgets/Icons.h"
#include "workflows/LineSettingsDialog.h"
#include "workflows/SearchDialog.h"
#include "workflows/TransferDialog.h"

namespace velmora::testing {
namespace {

const std::string kFourKw = "three phase_4.0kW";

class MainWindowLine : public MainWindowOnLine {
  protected:
    // Answers the settings dialog with `settings` (then OK) and every question with `box`; the
    // search and transfer dialogs end by themselves. Keeps the text of every box.
    BoxAnswers Answers(std::function<void(LineSettingsDialog&)> settings, QString box = "OK") {
        return BoxAnswers([this, settings, box](QWidget* w) {
            if (qobject_cast<SearchDialog*>(w) || qobject_cast<TransferDialog*>(w)) return;
            if (auto* dialog = qobject_cast<LineSettingsDialog*>(w)) {
                if (settings) settings(*dialog);
                if (dialog->isVisible()) PressButton(dialog, "OK");
                return;
            }
            texts_.push_back(WindowText(w));
            if (!PressButton(w, box)) PressButton(w, "OK");  // a box with OK alone
        });
    }

    std::vector<ParameterRecord> Rows(const std::string& table) {
        return test::TableRows(UserDb(), table);
    }
    ParameterRecord Row(const std::string& table, const std::string& code) {
        for (const ParameterRecord& r : Rows(table))
            if (r.code == code) return r;
        ADD_FAILURE() << "no row " << code;
        return {};
    }
    std::string Current(const std::string& table, const std::string& code) {
        return Row(table, code).currentValue;
    }
    void SetCurrent(const std::string& table, const std::string& code, const std::string& v) {
        Result<long long> row = UserDb().FindFirstRow(table, "Code", Cell::Text(code));
        ASSERT_TRUE(row.ok() && *row > 0) << code;
        ASSERT_TRUE(UserDb().UpdateRow(table, *row, {{"Current_Value", Cell::Text(v)}}).ok());
    }
    ComOption Stored() {
        Result<ComOption> o = ReadComOption(UserDb());
        EXPECT_TRUE(o.ok()) << o.error();
        return o.ok() ? *o : ComOption{-1, -1, -1};
    }

    std::vector<std::string> texts_;
};

TEST_F(MainWindowLine, ConnectAndUploadMakesTheFoundConverterAStationHoldingItsParameters) {
    AddStation("KVD7700_000", "01V03", "9");
    AddStation("KVD7700_002", "01V03", "10");
    OpenMainWindow();
    // The settings of a new installation (COM1, 9600, 8N1); the converter answers at address 3.
    auto sim = test::StartQuietSim({"--address", "3", "--version", "01V05", "--model",
                                    std::to_string(ModelCodeOfPower(kFourKw))});
    ASSERT_TRUE(sim->ok());
    MapPorts({{1, sim->slavePath()}});
    BoxAnswers boxes = Answers({});

    Select(tree()->root());
    ASSERT_TRUE(mainWindow_->IsCommandEnabled(kCmdConnectAndUpload));
    mainWindow_->RunCommand(kCmdConnectAndUpload);

    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_NE(texts_[0].find("Parameter file upload complete."), std::string::npos);
    // The smallest free automatic name, selected in the tree.
    ASSERT_NE(tree()->currentItem(), nullptr);
    EXPECT_EQ(tree()->currentItem()->text(0), "KVD7700_001");
    Result<std::vector<StationRow>> stations = registry_->Stations();
    ASSERT_TRUE(stations.ok());
    ASSERT_EQ(stations->size(), 3u);
    const StationRow& row = stations->back();
    EXPECT_EQ(row.node, "KVD7700_001");
    EXPECT_EQ(row.nodeName, "KVD7700_001_01V05");
    EXPECT_EQ(row.address, "3");
    EXPECT_EQ(row.version, "01V05");
    EXPECT_EQ(row.power, kFourKw);
    EXPECT_EQ(row.parameter, row.nodeName);
    EXPECT_EQ(row.comment, "");
    // The station keeps the line on which its converter answered.
    Result<std::optional<StationLine>> line = StoredStationLine(UserDb(), row.nodeName);
    ASSERT_TRUE(line.ok()) << line.error();
    EXPECT_EQ(*line, (StationLine{"COM1", 9600, 0}));

    // Every value of the new table is the simulator's register, H0.03 its address.
    const std::vector<ParameterRecord> rows = Rows(row.nodeName);
    ASSERT_GT(rows.size(), 200u);
    for (const ParameterRecord& r : rows) {
        const int reg = SimRegister(*sim, r.code);
        ASSERT_GE(reg, 0) << r.code;
        EXPECT_EQ(r.currentValue, RegisterToText(r.code, r.coefficient, r.attribute,
                                                 static_cast<std::uint16_t>(reg)))
            << r.code;
    }
    EXPECT_EQ(Current(row.nodeName, "H0.03"), "3");

    // The line stays open at the settings found and polling takes over.
    EXPECT_TRUE(SerialPort::IsOpen());
    EXPECT_TRUE(NetworkConnected);
    EXPECT_FALSE(TransferRunning);
    ComOption stored = Stored();
    EXPECT_EQ(stored.interfaceNumber, 1);
    EXPECT_EQ(stored.baudIndex, 0);
    EXPECT_EQ(stored.format, 0);
    EXPECT_TRUE(Eventually([] { return StationConfirmed.load(); }));
    EXPECT_FALSE(VersionsDiffer);
    EXPECT_TRUE(Eventually([&] {
        return mainWindow_->PaneText(MainWindow::kPaneLine) == "Connected" &&
               mainWindow_->PaneText(MainWindow::kPaneStationState) == "Online" &&
               StationTree::ItemImage(tree()->currentItem()) == kImageStationOnline;
    }));
    EXPECT_EQ(mainWindow_->windowTitle(), "Velmora KVD7700 - KVD7700_001");
    // The station's sheet shows its parameters on the parameter page.
    EXPECT_NE(qobject_cast<ParameterPage*>(view()->page(StationView::kParameterPage)), nullptr);
}

TEST_F(MainWindowLine, ConnectAndUploadStoppedBeforeTheSearchEndedCreatesNothing) {
    OpenMainWindow();
    auto sim = test::StartQuietSim({"--address", "200"});
    ASSERT_TRUE(sim->ok());
    MapPorts({{1, sim->slavePath()}});
    Select(tree()->root());

    // Cancel in the settings dialog.
    {
        BoxAnswers boxes([](QWidget* w) { PressButton(w, "Cancel"); });
        mainWindow_->RunCommand(kCmdConnectAndUpload);
    }
    // Cancel in the search dialog after a few attempts.
    {
        BoxAnswers boxes = Answers({});
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            auto* search = qobject_cast<SearchDialog*>(QApplication::activeModalWidget());
            if (search && search->progressBar()->value() >= 2) search->cancelButton()->click();
        });
        cancel.start(5);
        mainWindow_->RunCommand(kCmdConnectAndUpload);
    }
    EXPECT_TRUE(texts_.empty());
    Result<std::vector<StationRow>> stations = registry_->Stations();
    ASSERT_TRUE(stations.ok());
    EXPECT_TRUE(stations->empty());
    EXPECT_TRUE(tree()->stationItems().isEmpty());
    EXPECT_FALSE(NetworkConnected);
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_FALSE(TransferRunning);
}

TEST_F(MainWindowLine, ConnectionUploadDownloadAndDisconnection) {
    AddStation("Pump", "01V03", "5", "", kFourKw);
    OpenMainWindow();
    auto sim = test::StartQuietSim({"--address", "5", "--baud", "38400", "--version", "01V03",
                                    "--model", std::to_string(ModelCodeOfPower(kFourKw))});
    ASSERT_TRUE(sim->ok());
    MapPorts({{1, sim->slavePath()}});
    Select(StationItem("Pump"));

    {
        BoxAnswers boxes =
            Answers([](LineSettingsDialog& dialog) { dialog.baudList()->setCurrentIndex(2); });
        mainWindow_->RunCommand(kCmdConnection);
    }
    EXPECT_TRUE(texts_.empty());
    ASSERT_TRUE(SerialPort::IsOpen());
    EXPECT_TRUE(NetworkConnected);
    EXPECT_EQ(ResponseDelayMs.load(), 100);
    ResponseDelayMs = test::kAnswerWaitMs;  // the transfers below on a machine busy building
    EXPECT_EQ(BaudRate.load(), 38400);
    EXPECT_EQ(Stored().baudIndex, 2);
    ASSERT_TRUE(Eventually([&] {
        return StationConfirmed && mainWindow_->action(kCmdUpload)->isEnabled() &&
               mainWindow_->PaneText(MainWindow::kPaneStationState) == "Online";
    }));
    EXPECT_EQ(mainWindow_->PaneText(MainWindow::kPaneLine), "Connected");

    // Upload answered No: nothing read, polling goes on.
    Control(*sim, "set b0.05 321");
    const std::string b005Before = Current("Pump_01V03", "b0.05");
    {
        BoxAnswers boxes = Answers({}, "No");
        mainWindow_->RunCommand(kCmdUpload);
    }
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_NE(texts_[0].find("The parameter file (01V03) will be changed by uploading the "
                             "parameter of connected device (01V03).Click 'Yes' to continue, "
                             "click 'No' to cancel."),
              std::string::npos)
        << texts_[0];
    EXPECT_EQ(Current("Pump_01V03", "b0.05"), b005Before);
    EXPECT_TRUE(NetworkConnected);
    EXPECT_FALSE(TransferRunning);

    // Upload answered Yes.
    {
        BoxAnswers boxes = Answers({}, "Yes");
        mainWindow_->RunCommand(kCmdUpload);
    }
    ASSERT_EQ(texts_.size(), 3u);
    EXPECT_NE(texts_[2].find("Parameter file upload complete."), std::string::npos);
    const ParameterRecord b005 = Row("Pump_01V03", "b0.05");
    EXPECT_EQ(b005.currentValue, RegisterToText("b0.05", b005.coefficient, b005.attribute, 321));
    EXPECT_TRUE(NetworkConnected);
    EXPECT_FALSE(TransferRunning);

    // Download answered Yes: the table's values reach the converter.
    SetCurrent("Pump_01V03", "b0.06", "3.00");
    {
        BoxAnswers boxes = Answers({}, "Yes");
        mainWindow_->RunCommand(kCmdDownload);
    }
    ASSERT_EQ(texts_.size(), 5u);
    EXPECT_NE(texts_[3].find("The parameter of connected device (01V03) will be changed follow "
                             "the parameter file (01V03).Click 'Yes' to continue, click 'No' to "
                             "cancel."),
              std::string::npos)
        << texts_[3];
    EXPECT_NE(texts_[4].find("Parameter file download complete."), std::string::npos);
    EXPECT_EQ(SimRegister(*sim, "b0.06"), 300);
    EXPECT_TRUE(NetworkConnected);
    EXPECT_FALSE(TransferRunning);

    mainWindow_->RunCommand(kCmdDisconnection);
    EXPECT_FALSE(NetworkConnected);
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_FALSE(StationOnline);
    EXPECT_FALSE(StationConfirmed);
    EXPECT_TRUE(Eventually([&] {
        return mainWindow_->PaneText(MainWindow::kPaneLine) == "Disconnected" &&
               mainWindow_->PaneText(MainWindow::kPaneStationState) == "---" &&
               StationTree::ItemImage(StationItem("Pump")) == kImageStation;
    }));
    EXPECT_EQ(texts_.size(), 5u);
}

// The adapter is pulled out while the online check polls the station: one box says so, the
// line is closed and shown so, and once it is plugged in again Connection works without a
// restart.
TEST_F(MainWindowLine, APulledAdapterIsToldOnceAndConnectionWorksAgain) {
    AddStation("Pump", "01V03", "5", "", kFourKw);
    OpenMainWindow();
    const std::vector<std::string> args = {"--address", "5",
                                           "--version", "01V03",
                                           "--model",   std::to_string(ModelCodeOfPower(kFourKw))};
    auto sim = test::StartQuietSim(args);
    ASSERT_TRUE(sim->ok());
    const std::string device = sim->slavePath();
    MapPorts({{1, device}});
    Select(StationItem("Pump"));
    BoxAnswers boxes = Answers({});
    mainWindow_->RunCommand(kCmdConnection);
    ASSERT_TRUE(Eventually([&] { return StationConfirmed.load(); }));
    ASSERT_TRUE(texts_.empty());

    sim->Stop();
    ASSERT_TRUE(Eventually([&] { return !texts_.empty(); }));
    EXPECT_TRUE(Eventually([&] {
        return mainWindow_->PaneText(MainWindow::kPaneLine) == "Disconnected" &&
               StationTree::ItemImage(StationItem("Pump")) == kImageStation;
    }));
    EXPECT_EQ(texts_, std::vector<std::string>{"Velmora KVD7700|The serial adapter COM1 (" +
                                               device + ") was removed."});
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_EQ(PortOpen.load(), 0);
    EXPECT_FALSE(StationOnline);
    EXPECT_TRUE(mainWindow_->action(kCmdConnection)->isEnabled());

    // Plugged in again, at another device name that the port map follows.
    sim = test::StartQuietSim(args);
    ASSERT_TRUE(sim->ok());
    MapPorts({{1, sim->slavePath()}});
    mainWindow_->RunCommand(kCmdConnection);
    EXPECT_TRUE(Eventually([&] {
        return StationConfirmed && mainWindow_->PaneText(MainWindow::kPaneLine) == "Connected";
    }));
    EXPECT_EQ(texts_.size(), 1u);
}

TEST_F(MainWindowLine, ConnectionOpensTheSelectedStationsOwnLineWithoutAsking) {
    auto sim =
        test::StartQuietSim({"--address", "5", "--baud", "38400", "--format", "1", "--version",
                             "01V03", "--model", std::to_string(ModelCodeOfPower(kFourKw))});
    ASSERT_TRUE(sim->ok());
    {
        // On a device path no COM name leads to, as a station behind an adapter of its own.
        StationRegistry registry(UserDb(), DefaultDb());
        NewStation pump{
            "Pump", "01V03", kFourKw, "5", "", {}, StationLine{sim->slavePath(), 38400, 1}};
        ASSERT_TRUE(registry.AddStation(pump).ok());
    }
    OpenMainWindow();
    Select(StationItem("Pump"));
    int settingsShown = 0;
    {
        BoxAnswers boxes = Answers([&](LineSettingsDialog&) { ++settingsShown; });
        mainWindow_->RunCommand(kCmdConnection);
    }
    EXPECT_EQ(settingsShown, 0);
    EXPECT_TRUE(texts_.empty());
    ASSERT_TRUE(SerialPort::IsOpen());
    EXPECT_TRUE(NetworkConnected);
    EXPECT_EQ(BaudRate.load(), 38400);
    EXPECT_EQ(CharFormat.load(), 1);
    // The converter answers there: the online check confirms the station.
    EXPECT_TRUE(Eventually([] { return StationConfirmed.load(); }));
    // The settings stored for the other stations are left as they were.
    EXPECT_EQ(Stored().baudIndex, 0);
}

// Connected on one station's line, another station on a line of its own is selected: a converter
// at its address on the open line is another station's, so it is neither polled nor shown online
// there (an upload would otherwise store that converter's values), and the operator is told.
TEST_F(MainWindowLine, AStationOnAnotherLineIsNotTakenForTheConverterOnTheOpenLine) {
    const std::vector<std::string> args = {"--address", "5",
                                           "--version", "01V03",
                                           "--model",   std::to_string(ModelCodeOfPower(kFourKw))};
    auto simA = test::StartQuietSim(args);
    auto simB = test::StartQuietSim(args);
    ASSERT_TRUE(simA->ok() && simB->ok());
    {
        StationRegistry registry(UserDb(), DefaultDb());
        for (auto [name, sim] : {std::pair{"Pump", simA.get()}, {"Fan", simB.get()}}) {
            NewStation s{
                name, "01V03", kFourKw, "5", "", {}, StationLine{sim->slavePath(), 9600, 0}};
            ASSERT_TRUE(registry.AddStation(s).ok());
        }
    }
    OpenMainWindow();
    Select(StationItem("Pump"));
    {
        BoxAnswers boxes = Answers({});
        mainWindow_->RunCommand(kCmdConnection);
    }
    ASSERT_TRUE(Eventually([] { return StationOnline.load() && StationConfirmed.load(); }));

    Select(StationItem("Fan"));
    EXPECT_TRUE(Eventually([&] {
        return mainWindow_->statusBar()->currentMessage().startsWith("Fan is on another line");
    }));
    QTest::qWait(1000);  // ten polls of the online check
    EXPECT_FALSE(StationOnline.load());
    EXPECT_FALSE(StationConfirmed.load());
    EXPECT_FALSE(mainWindow_->action(kCmdUpload)->isEnabled());

    Select(StationItem("Pump"));  // back on the open line's own station
    EXPECT_TRUE(Eventually([] { return StationOnline.load() && StationConfirmed.load(); }));
}

TEST_F(MainWindowLine, APortThatCannotBeOpenedIsReportedAndTheLineStaysClosed) {
    AddStation("Pump", "01V03", "5");
    OpenMainWindow();
    MapPorts({{1, "/nonexistent/tty"}});
    Select(StationItem("Pump"));
    {
        BoxAnswers boxes = Answers({});
        mainWindow_->RunCommand(kCmdConnection);
    }
    ASSERT_EQ(texts_.size(), 1u);
    // The system's message, and why on its second line.
    EXPECT_EQ(texts_[0], std::string("Velmora KVD7700|") + kCantOpenPortText +
                             "\n/nonexistent/tty does not exist.");
    EXPECT_FALSE(NetworkConnected);
    EXPECT_EQ(PortOpen.load(), 0);
    EXPECT_TRUE(mainWindow_->action(kCmdConnection)->isEnabled());
}

}  // namespace
}  // namespace velmora::testing
