// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter file tools from the main window: when Management, Compare, Import, Export and
// Compare with converter may run, an import inserting its station in the tree selected, and
// Compare with converter after an upload listing what was changed at the converter since, and
// Restore from Backup putting a file into the selected station's converter.
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "app/gui/main_window_fixture.h"
#include "comm/modbus.h"
#include "data/parameter_table.h"
#include "filetools/ConverterCompareDialog.h"
#include "filetools/ImportDialog.h"
#include "filetools/parameter_file.h"
#include "program/commands.h"
#include "support/files.h"
#include "support/sim_process.h"
#include "support/station_table.h"
#include "widgets/FileChooser.h"
#include "workflows/LineSettingsDialog.h"
#include "workflows/TransferDialog.h"

namespace velmora::testing {
namespace {

// One power rating used for the station, the files and the simulator's model code alike.
const std::string kFourKw = "three phase_4.0kW";
// The five tools whose enablement each case compares as a set.
const int kFileTools[] = {kCmdManagement, kCmdCompare, kCmdCompareConverter, kCmdImport,
                          kCmdExport};

// Starts on line; TearDown clears the FileChooser answer so a later test is not handed this test's
// file.
class MainWindowFileTools : public MainWindowOnLine {
  protected:
    void TearDown() override {
        FileChooser::SetAnswer({});
        MainWindowOnLine::TearDown();
    }
    // Collects the enabled tools so a case is compared with one set equality instead of five
    // checks.
    std::set<int> EnabledFileTools() const {
        std::set<int> on;
        for (int command : kFileTools)
            if (mainWindow_->action(command)->isEnabled()) on.insert(command);
        return on;
    }
};

TEST_F(MainWindowFileTools, TheFileToolsAreOfferedAsTheStateAllows) {
    AddStation("Pump", "01V03", "5");
    OpenMainWindow();
    // The Parameter menu holds the tools, Compare with converter after Compare, and last, after
    // a separator, the Commissioning Report and Restore from Backup.
    QList<QAction*> items = mainWindow_->menu(3)->actions();
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[2], mainWindow_->action(kCmdCompareConverter));
    EXPECT_EQ(items[2]->text(), "Compare with converter...");
    EXPECT_TRUE(items[6]->isSeparator());
    EXPECT_EQ(items[7], mainWindow_->action(kCmdReport));
    EXPECT_EQ(items[7]->text(), "Commissioning Report...");
    EXPECT_EQ(items[8], mainWindow_->action(kCmdRestoreBackup));
    EXPECT_EQ(items[8]->text(), "Restore from Backup...");

    struct Case {
        const char* what;
        bool station;
        bool connected;
        bool online;
        bool statusPage;
        bool transfer;
        std::set<int> enabled;
    };
    // Seven states; on the status page only Management stays on, and with a station selected
    // Import gives way to Export.
    const Case cases[] = {
        {"root, disconnected",
         false,
         false,
         false,
         false,
         false,
         {kCmdManagement, kCmdCompare, kCmdImport}},
        {"station, disconnected",
         true,
         false,
         false,
         false,
         false,
         {kCmdManagement, kCmdCompare, kCmdExport}},
        {"station, status page", true, false, false, true, false, {kCmdManagement}},
        {"root, connected", false, true, false, false, false, {kCmdManagement, kCmdCompare}},
        {"station on line",
         true,
         true,
         true,
         false,
         false,
         {kCmdManagement, kCmdCompare, kCmdCompareConverter}},
        {"station on line, status page polling", true, true, true, true, false, {kCmdManagement}},
        {"station on line, a transfer running",
         true,
         false,
         true,
         false,
         true,
         {kCmdManagement, kCmdCompare}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.station ? StationItem("Pump") : tree()->root());
        view()->sheet()->setCurrentIndex(c.statusPage ? StationView::kStatusPage
                                                      : StationView::kParameterPage);
        if (!c.station) StatusPageActive = false;  // as the commands test does for the root
        NetworkConnected = c.connected;
        StationOnline = c.online;
        TransferRunning = c.transfer;
        // The page counts as active only for a station shown on the status page; the wait also
        // covers the timer tick that refreshes the actions.
        EXPECT_TRUE(Eventually([&] {
            return StatusPageActive == (c.station && c.statusPage) &&
                   EnabledFileTools() == c.enabled;
        }));
    }
}

TEST_F(MainWindowFileTools, AnImportedStationAppearsInTheTreeSelected) {
    AddStation("Pump", "01V03", "5");
    OpenMainWindow();
    Select(tree()->root());
    // A file made from another station's table.
    Result<std::vector<ParameterRecord>> rows = ReadParameterTable(UserDb(), "Pump_01V03");
    ASSERT_TRUE(rows.ok());
    const std::string path = (home_ / "mixer.kvp").string();
    ASSERT_TRUE(
        WriteParameterFile(path, ParameterFileOf("Mixer", "01V03", "12", kFourKw, "Line 2", *rows))
            .ok());
    // The chooser answers with the file's path without showing a dialog.
    FileChooser::SetAnswer([&](const FileQuestion&) { return QString::fromStdString(path); });
    BoxAnswers boxes([](QWidget* box) {
        // The ImportDialog's OK is clicked on the next pass of the event loop, once the dialog's
        // own loop runs; any other box gets OK.
        if (auto* dialog = qobject_cast<ImportDialog*>(box))
            QTimer::singleShot(0, dialog->okButton(), &QPushButton::click);
        else
            Press(box, "OK");
    });
    QTest::keyClick(mainWindow_.get(), Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(boxes.seen().size(), 1u);  // File Information alone: nothing to report
    QTreeWidgetItem* mixer = StationItem("Mixer");
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(tree()->currentItem(), mixer);
    EXPECT_EQ(tree()->itemOfAddress(12), mixer);
    EXPECT_TRUE(Eventually([&] {
        return mainWindow_->windowTitle() == "Velmora KVD7700 - Mixer" &&
               mainWindow_->PaneText(MainWindow::kPaneStationName) == "Mixer";
    }));
    // With the station selected, Import gives way to Export.
    EXPECT_FALSE(mainWindow_->action(kCmdImport)->isEnabled());
    EXPECT_TRUE(mainWindow_->action(kCmdExport)->isEnabled());
}

TEST_F(MainWindowFileTools, CompareWithConverterListsWhatChangedAtTheConverterSinceTheUpload) {
    AddStation("Pump", "01V03", "5", "", kFourKw);
    OpenMainWindow();
    // A simulator at address 5 and 38400 baud, answering with the model code of the station's
    // power rating.
    auto sim = test::StartQuietSim({"--address", "5", "--baud", "38400", "--version", "01V03",
                                    "--model", std::to_string(ModelCodeOfPower(kFourKw))});
    ASSERT_TRUE(sim->ok());
    // Port 1 of the program is mapped to the simulator's side of the line.
    MapPorts({{1, sim->slavePath()}});
    Select(StationItem("Pump"));
    std::vector<std::string> texts;
    QStringList listed;
    BoxAnswers boxes([&](QWidget* box) {
        if (qobject_cast<TransferDialog*>(box)) return;
        // The line settings dialog is answered with baud list entry 2 and OK, and the transfer
        // dialog is left to run on its own.
        if (auto* settings = qobject_cast<LineSettingsDialog*>(box)) {
            settings->baudList()->setCurrentIndex(2);
            PressButton(settings, "OK");
            return;
        }
        if (auto* compare = qobject_cast<ConverterCompareDialog*>(box)) {
            // Closed once the read has ended, with what it listed kept.
            auto* wait = new QTimer(compare);
            QObject::connect(wait, &QTimer::timeout, compare, [&listed, compare] {
                if (compare->busy()) return;
                for (int r = 0; r < compare->resultList()->rowCount(); ++r)
                    listed << compare->resultList()->item(r, CompareDialog::kCodeColumn)->text();
                compare->closeButton()->click();
            });
            wait->start(10);
            return;
        }
        // Every other box is recorded and answered Yes, or OK where it has no Yes.
        texts.push_back(WindowText(box));
        if (!PressButton(box, "Yes")) PressButton(box, "OK");
    });
    mainWindow_->RunCommand(kCmdConnection);
    // Compare with converter needs the station confirmed on the line, so the wait covers both.
    ASSERT_TRUE(Eventually([&] {
        return StationConfirmed && mainWindow_->action(kCmdCompareConverter)->isEnabled();
    }));
    mainWindow_->RunCommand(kCmdUpload);
    // Upload raised two boxes; the second reports completion.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find("Parameter file upload complete."), std::string::npos);

    // Three values change at the converter after the upload, the ones the compare must find.
    Control(*sim, "set b1.08 205");
    Control(*sim, "set b1.02 1");
    Control(*sim, "set H0.02 7");
    mainWindow_->RunCommand(kCmdCompareConverter);
    // The codes come in the order b1.02, b1.08, H0.02, not the order they were changed in.
    EXPECT_EQ(listed, (QStringList{"b1.02", "b1.08", "H0.02"}));
    // The compare raised no box of its own, and afterwards the line is still up with no transfer
    // left running.
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_TRUE(NetworkConnected);
    EXPECT_FALSE(TransferRunning);
}

TEST_F(MainWindowFileTools, RestoreFromBackupPutsTheFileIntoTheSelectedStationsConverter) {
    AddStation("Pump", "01V03", "5", "", kFourKw);
    OpenMainWindow();
    auto sim = test::StartQuietSim({"--address", "5", "--version", "01V03", "--model",
                                    std::to_string(ModelCodeOfPower(kFourKw))});
    ASSERT_TRUE(sim->ok());
    MapPorts({{1, sim->slavePath()}});
    // A backup of the station with one value set on site.
    ParameterFile file =
        ParameterFileOf("Pump", "01V03", "5", kFourKw, "", test::TableRows(DefaultDb(), "01V03"));
    // The backup's b1.08 holds "20.5", which the converter keeps as the integer 205, ten times the
    // file's value.
    for (auto& [code, value] : file.values)
        if (code == "b1.08") value = "20.5";
    const std::string path = home_.string() + "/Pump_01V03.kvp";
    ASSERT_TRUE(WriteParameterFile(path, file).ok());
    // The chooser must be asked an Open question, and it answers with the backup's path.
    FileChooser::SetAnswer([&](const FileQuestion& q) {
        EXPECT_EQ(q.kind, FileQuestion::Kind::Open);
        return QString::fromStdString(path);
    });
    Select(StationItem("Pump"));
    ASSERT_TRUE(mainWindow_->action(kCmdRestoreBackup)->isEnabled());
    std::vector<std::string> texts;
    BoxAnswers boxes([&](QWidget* box) {
        texts.push_back(WindowText(box));
        PressButton(box, "OK");
    });
    // A single box reports the download finished, and afterwards no transfer is left running.
    mainWindow_->RunCommand(kCmdRestoreBackup);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Parameter file download complete."), std::string::npos) << texts[0];
    EXPECT_EQ(SimRegister(*sim, "b1.08"), 205);
    EXPECT_FALSE(TransferRunning);
}

}  // namespace
}  // namespace velmora::testing
