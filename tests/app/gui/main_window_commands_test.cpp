// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands: the enablement reaches menu, toolbar, context menu and
// shortcuts alike, a disabled command cannot be started by any of them, and the status bar
// follows the line and the selected station.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QUrl>

#include "app/AboutDialog.h"
#include "app/StationView.h"
#include "app/gui/main_window_fixture.h"
#include "program/build_info.h"
#include "program/commands.h"
#include "program/language.h"
#include "stations/AddStationDialog.h"
#include "stations/StationNameEdit.h"
#include "status/StatusPage.h"
#include "widgets/Icons.h"

namespace velmora::testing {
namespace {

class MainWindowCommands : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        AddStation("Pump", "01V03", "5");
        AddStation("Fan", "01V05", "7", "Cooling fan");
        OpenMainWindow();
        // Activation is awaited because key clicks and shortcuts in the tests reach only the
        // active window; without it a Delete or Ctrl+N could be lost and the counts of boxes seen
        // would be off.
        mainWindow_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow_.get()));
    }
};

// One row of the enablement table: the global flags the test sets before it expects each command
// to match CommandEnabled for the same state.
struct EnablementCase {
    const char* what;
    bool connected;
    bool station;  // Pump selected; otherwise the root
    bool online;
    bool running;
    bool statusPage;  // the status page is the sheet's active page
    bool transfer;
};

// Nine states, from nothing selected on a closed line to a transfer running; in the last row the
// line reads disconnected while the station is online, which is how a transfer holds the line.
const EnablementCase kEnablementCases[] = {
    {"disconnected, root", false, false, false, false, false, false},
    {"disconnected, station", false, true, false, false, false, false},
    {"disconnected, station, status page", false, true, false, false, true, false},
    {"connected, root", true, false, false, false, false, false},
    {"connected, station offline", true, true, false, false, false, false},
    {"connected, station online", true, true, true, false, false, false},
    {"online, converter running", true, true, true, true, false, false},
    {"online, status page", true, true, true, false, true, false},
    {"line handed to a transfer", false, true, true, false, false, true},
};

// For each state the test sets the selection, the sheet's page and the global flags, then compares
// every action, its toolbar button and each entry of the tree's context menu with one expectation.
TEST_F(MainWindowCommands, MenuToolbarAndContextMenuFollowTheEnablementInEveryState) {
    for (const EnablementCase& c : kEnablementCases) {
        SCOPED_TRACE(c.what);
        // Rows without a station select the root item, so no station page is current.
        QTreeWidgetItem* item = c.station ? StationItem("Pump") : tree()->root();
        Select(item);
        view()->sheet()->setCurrentIndex(c.statusPage ? StationView::kStatusPage
                                                      : StationView::kParameterPage);
        // With the root selected no station page is active, so the flag is cleared here; the wait
        // below still needs it to equal c.statusPage, which is false in every root row.
        if (!c.station) StatusPageActive = false;
        // After the selection, which makes a station offline.
        NetworkConnected = c.connected;
        StationOnline = c.online;
        ConverterRunning = c.running;
        TransferRunning = c.transfer;

        // The expected state copies the case; stationListEmpty is false because the fixture added
        // Pump and Fan.
        CommandState state;
        state.connected = c.connected;
        state.stationSelected = c.station;
        state.stationListEmpty = false;
        state.stationOnline = c.online;
        state.converterRunning = c.running;
        state.statusPageActive = c.statusPage;
        state.transferRunning = c.transfer;
        // A command counts as enabled only when this window offers it at all and CommandEnabled
        // allows it; a command the window does not offer is expected to stay disabled in every
        // state.
        auto expected = [&](int command) {
            return MainWindow::CommandAvailable(command) && CommandEnabled(command, state);
        };
        // Timer 1 follows the page, timer 5 refreshes the commands.
        Eventually([&] {
            // The wait ends only once the page flag and every action agree with the case, so the
            // checks below see one settled tick rather than a half-applied state.
            if (StatusPageActive != c.statusPage) return false;
            for (int command : kAllCommands)
                if (mainWindow_->action(command)->isEnabled() != expected(command)) return false;
            return true;
        });
        // Eventually's result is not checked above; this stops the case if the wait timed out with
        // the page flag still wrong.
        ASSERT_EQ(StatusPageActive.load(), c.statusPage);

        for (int command : kAllCommands) {
            SCOPED_TRACE(command);
            QAction* action = mainWindow_->action(command);
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->isEnabled(), expected(command));
            // Only commands on the toolbar are checked there; widgetForAction returns null for the
            // rest.
            if (QWidget* button = mainWindow_->toolBar()->widgetForAction(action)) {
                EXPECT_EQ(button->isEnabled(), expected(command));
            }
        }

        int offered = 0;
        // The right click on the item's label opens the tree's context menu; each entry carries
        // its command id in data(), so it is held to the same expectation as the action.
        ASSERT_TRUE(RightClick(LabelPoint(item), [&](QMenu* menu) {
            for (QAction* entry : menu->actions()) {
                if (entry->isSeparator()) continue;
                ++offered;
                SCOPED_TRACE(entry->text().toStdString());
                EXPECT_EQ(entry->isEnabled(), expected(entry->data().toInt()));
            }
        }));
        // Each state offers the same nine entries, greyed rather than removed when a command is
        // off.
        EXPECT_EQ(offered, 9);
        // The right click must leave the clicked item current.
        EXPECT_EQ(tree()->currentItem(), item);
    }
}

TEST_F(MainWindowCommands, TheStationCommandsAndTheLanguageItemAsTheOperatorSeesThem) {
    // At the root, Export lacks only a station while Upload lacks all three of its conditions, and
    // the tip lists them in that order.
    Select(tree()->root());
    // A greyed command's prompt says what would enable it; an enabled one's is its own.
    EXPECT_TRUE(mainWindow_->action(kCmdExport)
                    ->statusTip()
                    .endsWith(QString::fromUtf8("Not available now: select a station")))
        << mainWindow_->action(kCmdExport)->statusTip().toStdString();
    EXPECT_TRUE(mainWindow_->action(kCmdUpload)
                    ->statusTip()
                    .endsWith("connect the line; select a station; the selected station must "
                              "answer on the line"))
        << mainWindow_->action(kCmdUpload)->statusTip().toStdString();
    // Add Slave is enabled at the root, so its tip is its own prompt with no "Not available" part.
    EXPECT_FALSE(mainWindow_->action(kCmdAddSlave)->statusTip().contains("Not available"));
    EXPECT_TRUE(mainWindow_->action(kCmdAddSlave)->isEnabled());
    // Delete needs a station and Add Slave needs none selected, so the two swap when Fan is
    // selected.
    EXPECT_FALSE(mainWindow_->action(kCmdDeleteSlave)->isEnabled());
    EXPECT_TRUE(mainWindow_->action(kCmdAbout)->isEnabled());
    EXPECT_TRUE(mainWindow_->action(kCmdHelpContents)->isEnabled());

    Select(StationItem("Fan"));
    EXPECT_FALSE(mainWindow_->action(kCmdAddSlave)->isEnabled());
    EXPECT_TRUE(mainWindow_->action(kCmdDeleteSlave)->isEnabled());

    // The Language item is in the System menu, visible and enabled (it only writes setting.ini).
    QMenu* system = mainWindow_->menu(0);
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->actions().contains(mainWindow_->action(kCmdLanguage)));
    EXPECT_TRUE(mainWindow_->action(kCmdLanguage)->isVisible());
    EXPECT_TRUE(mainWindow_->action(kCmdLanguage)->isEnabled());
}

TEST_F(MainWindowCommands, ADisabledCommandCannotBeStartedByShortcutOrDirectCall) {
    // Every box is answered No, so Pump survives; the number of boxes seen counts how often the
    // delete question was asked.
    BoxAnswers boxes([](QWidget* box) { Press(box, "No"); });
    Select(StationItem("Pump"));
    tree()->setFocus();

    // Enabled: Delete asks question 38; No keeps the station.
    QTest::keyClick(tree(), Qt::Key_Delete);
    // Exactly one box: the shortcut started the command once.
    ASSERT_EQ(boxes.seen().size(), 1u);
    // The question names the station it would delete.
    EXPECT_NE(boxes.seen()[0].find("Are you sure you want to delete the slave?\nPump"),
              std::string::npos)
        << boxes.seen()[0];

    // In the station's parameter list Del is not a station command.
    QWidget* parameters = mainWindow_->stationView()->page(StationView::kParameterPage);
    ASSERT_NE(parameters, nullptr);
    QTableWidget* list = parameters->findChild<QTableWidget*>();
    ASSERT_NE(list, nullptr);
    // The window is activated again because the answered box may have taken activation, and the
    // key click below needs the active window.
    mainWindow_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow_.get()));
    list->setFocus();
    // Del pressed in the parameter list must not reach the delete command, so no second box
    // appears.
    QTest::keyClick(list, Qt::Key_Delete);
    Settle();
    EXPECT_EQ(boxes.seen().size(), 1u);
    tree()->setFocus();

    // The line comes up between two ticks of timer 5: the action still looks enabled, but the
    // command looks at the state again and does nothing.
    NetworkConnected = true;
    // The refresh timer has not ticked yet, so the action still reads enabled.
    ASSERT_TRUE(mainWindow_->action(kCmdDeleteSlave)->isEnabled());
    // Both the shortcut and a direct RunCommand are tried; neither shows a box, so the command
    // checks the current state itself rather than trusting the action's enablement.
    QTest::keyClick(tree(), Qt::Key_Delete);
    mainWindow_->RunCommand(kCmdDeleteSlave);
    Settle();
    EXPECT_EQ(boxes.seen().size(), 1u);

    // After the tick the action is disabled as well.
    EXPECT_TRUE(Eventually([&] { return !mainWindow_->action(kCmdDeleteSlave)->isEnabled(); }));
    QTest::keyClick(tree(), Qt::Key_Delete);
    // Ctrl+N is Add Slave, which is off while a station is selected, so it too opens nothing.
    QTest::keyClick(tree(), Qt::Key_N, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(boxes.seen().size(), 1u);
    // Pump is still in the tree after every attempt.
    EXPECT_NE(StationItem("Pump"), nullptr);
}

TEST_F(MainWindowCommands, AddSlaveCreatesTheStationFromTheDialogAndSelectsIt) {
    Select(tree()->root());
    // The answer fills the AddStationDialog with the name Mixer and address 12 and presses OK; a
    // missing dialog fails the test at once.
    BoxAnswers dialogs([](QWidget* box) {
        auto* dialog = qobject_cast<AddStationDialog*>(box);
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->nameEdit(), "Mixer");
        dialog->addressEdit()->setText("12");
        dialog->okButton()->click();
    });
    // Ctrl+N starts Add Slave from the tree with the root selected.
    QTest::keyClick(tree(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(dialogs.seen().size(), 1u);
    // The list view gains its third row after the dialog has closed, so the wait comes before the
    // checks.
    Eventually([&] { return view()->stationList()->rowCount() == 3; });
    QTreeWidgetItem* mixer = StationItem("Mixer");
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(tree()->currentItem(), mixer);
    EXPECT_EQ(tree()->itemOfAddress(12), mixer);
    // The title joins the product name and the selected station's name with " - ".
    EXPECT_EQ(mainWindow_->windowTitle(), "Velmora KVD7700 - Mixer");
    EXPECT_EQ(view()->stationList()->rowCount(), 3);
    // With a station selected, Add Slave is no longer offered.
    EXPECT_FALSE(mainWindow_->action(kCmdAddSlave)->isEnabled());
}

TEST_F(MainWindowCommands, AddSlaveWithTheRegistryFullShowsMessage39AndNoDialog) {
    // S3 through S<kMaxStations> join Pump and Fan, so the registry holds exactly kMaxStations
    // stations and one more is refused.
    for (int i = 3; i <= kMaxStations; ++i)
        AddStation("S" + std::to_string(i), "01V03", std::to_string(i));
    Select(tree()->root());
    // Boxes are closed, not answered; the single box seen is the message, and no AddStationDialog
    // was opened.
    BoxAnswers boxes([](QWidget* box) { box->close(); });
    mainWindow_->RunCommand(kCmdAddSlave);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_NE(boxes.seen()[0].find("Station number exceeds limitation!"), std::string::npos)
        << boxes.seen()[0];
    EXPECT_EQ(tree()->stationItems().size(), 2);  // the tree was built before the rows came
}

TEST_F(MainWindowCommands, StatusPanesFollowTheLineAndTheSelectedStationOnEachTick) {
    QTreeWidgetItem* pump = StationItem("Pump");
    QTreeWidgetItem* fan = StationItem("Fan");
    // Odd panes hold fixed captions and the even pane after each holds its value; "---" stands for
    // no value.
    EXPECT_EQ(mainWindow_->PaneText(1), "Selected Station");
    EXPECT_EQ(mainWindow_->PaneText(3), "Online/Offline");
    EXPECT_EQ(mainWindow_->PaneText(5), "Connection");
    EXPECT_EQ(mainWindow_->PaneText(6), "Disconnected");
    EXPECT_EQ(mainWindow_->PaneText(2), "---");

    Select(pump);
    // Selecting a station fills its name pane at once, without waiting for a tick.
    EXPECT_EQ(mainWindow_->PaneText(2), "Pump");
    NetworkConnected = true;
    StationOnline = true;
    // The online state reaches pane 4 only on a timer tick, hence the wait.
    Eventually([&] { return mainWindow_->PaneText(4) == "Online"; });
    EXPECT_EQ(mainWindow_->PaneText(6), "Connected");
    EXPECT_EQ(mainWindow_->PaneText(4), "Online");
    // Only the selected Pump takes the online image; Fan keeps the plain one.
    EXPECT_EQ(StationTree::ItemImage(pump), kImageStationOnline);
    EXPECT_EQ(StationTree::ItemImage(fan), kImageStation);

    // The station stops answering while the line stays up.
    StationOnline = false;
    Eventually([&] { return mainWindow_->PaneText(4) == "Offline"; });
    EXPECT_EQ(mainWindow_->PaneText(4), "Offline");
    EXPECT_EQ(StationTree::ItemImage(pump), kImageStation);

    // A transfer holds the line: the indicators keep their state meanwhile.
    StationOnline = true;
    // The online image is awaited again before the line drops, so the held state below is one that
    // was really shown.
    Eventually([&] { return StationTree::ItemImage(pump) == kImageStationOnline; });
    NetworkConnected = false;
    TransferRunning = true;
    // Settle lets ticks pass; while the transfer runs, pane 6 still says Connected although
    // NetworkConnected is false.
    Settle();
    EXPECT_EQ(mainWindow_->PaneText(6), "Connected");
    EXPECT_EQ(StationTree::ItemImage(pump), kImageStationOnline);

    // Disconnection: the next tick shows it, every station offline, pane 4 empty.
    TransferRunning = false;
    // With the transfer over and the line down, the next tick shows the disconnection.
    StationOnline = false;
    Eventually([&] { return mainWindow_->PaneText(6) == "Disconnected"; });
    EXPECT_EQ(mainWindow_->PaneText(6), "Disconnected");
    EXPECT_EQ(mainWindow_->PaneText(4), "---");
    EXPECT_EQ(StationTree::ItemImage(pump), kImageStation);
    EXPECT_EQ(StationTree::ItemImage(fan), kImageStation);

    // Selecting the root clears both station panes to "---".
    Select(tree()->root());
    EXPECT_EQ(mainWindow_->PaneText(2), "---");
    EXPECT_EQ(mainWindow_->PaneText(4), "---");
}

TEST_F(MainWindowCommands, MenuItemsShowTheirPromptInPaneZeroEvenWhenDisabled) {
    EXPECT_EQ(mainWindow_->PaneText(0), "Ready");
    QMenu* operation = mainWindow_->menu(2);
    ASSERT_NE(operation, nullptr);
    std::vector<std::string> prompts;
    // The timer fires inside exec's own event loop, since exec blocks until the menu closes; it
    // hovers the three items 30 ms each, reads pane 0 after each, then closes the menu so exec
    // returns.
    QTimer::singleShot(50, [&] {
        for (int command : {kCmdUpload, kCmdFirmwareUpdate, kCmdConnectAndUpload}) {
            QRect r = operation->actionGeometry(mainWindow_->action(command));
            QTest::mouseMove(operation, r.center());
            QTest::qWait(30);
            prompts.push_back(mainWindow_->PaneText(0).toStdString());
        }
        operation->close();
    });
    operation->exec(mainWindow_->mapToGlobal(QPoint(10, 10)));
    // The first prompt is disabled Upload's: a greyed item still shows its tip on hover, with the
    // "Not available now" part, while the other two are their own prompts.
    EXPECT_EQ(prompts,
              (std::vector<std::string>{"Not available now: connect the line; select a station; "
                                        "the selected station must answer on the line",
                                        "Replace the converter firmware from an Intel HEX file",
                                        "Search connected device and upload parameter"}));
    EXPECT_FALSE(mainWindow_->action(kCmdUpload)->isEnabled());
}

// F1 hands the manual to the desktop's opener (a stand-in here, on a PATH of its own), which
// says by its exit status whether a browser could be started; when none could, or there is no
// opener at all, the operator is told where the manual is.
TEST_F(MainWindowCommands, F1OpensTheManualOrSaysWhereItIs) {
    // A help index exists at first, so the cases differ only in the opener and in whether the file
    // is there.
    fs::create_directories(home_ / "help");
    std::ofstream(home_ / "help" / "index.html") << "<html></html>";
    const fs::path bin = home_ / "bin";
    fs::create_directories(bin);
    const fs::path asked = home_ / "asked";
    // Writes an executable shell script that records its first argument in the asked file and
    // exits with the given code; owner_all makes it runnable.
    auto opener = [&](int exitCode) {
        std::ofstream(bin / "xdg-open")
            << "#!/bin/sh\necho \"$1\" > '" << asked.string() << "'\nexit " << exitCode << "\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    };
    const QByteArray path = qgetenv("PATH");
    // PATH holds only bin, so the opener found is the script, and removing it leaves no opener at
    // all.
    qputenv("PATH", QByteArray::fromStdString(bin.string()));
    // The opener is expected to receive the help index as a file URL.
    const QString manual = QUrl::fromLocalFile(QString::fromStdString(paths_.helpIndex)).toString();

    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool asksOpener;
        bool box;
    };
    // Exit 0 means a browser started and no box appears; exit 3 means none could, so the box
    // follows the call.
    const Case cases[] = {
        {"a browser started", [&] { opener(0); }, true, false},
        {"the opener found no browser", [&] { opener(3); }, true, true},
        {"no opener at all", [&] { fs::remove(bin / "xdg-open"); }, false, true},
        {"the manual missing",
         [&] {
             opener(0);
             fs::remove(home_ / "help" / "index.html");
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is removed before each case so a call made in an earlier case is not taken
        // for this one's.
        fs::remove(asked);
        c.prepare();
        BoxAnswers boxes([](QWidget* box) { box->close(); });
        mainWindow_->activateWindow();  // back from the box of the case before
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow_.get()));
        QTest::keyClick(mainWindow_.get(), Qt::Key_F1);
        if (c.asksOpener) {
            // The size check waits until the script has written the argument, not merely created
            // the file.
            ASSERT_TRUE(Eventually([&] { return fs::exists(asked) && fs::file_size(asked) > 0; }));
            EXPECT_EQ(QString::fromStdString(test::ReadBytes(asked)).trimmed(), manual);
        }
        if (c.box) {
            ASSERT_TRUE(Eventually([&] { return !boxes.seen().empty(); }));
            // Every box shown must name the help index's path.
            EXPECT_NE(boxes.seen()[0].find(paths_.helpIndex), std::string::npos) << boxes.seen()[0];
        } else {
            Settle();
            EXPECT_TRUE(boxes.seen().empty()) << boxes.seen()[0];
        }
    }
    qputenv("PATH", path);
}

TEST_F(MainWindowCommands, TheToolbarAndStatusBarCommandsShowAndHideTheBars) {
    // Each command toggles its bar, and the Toolbar action's check mark follows the bar's
    // visibility.
    mainWindow_->action(kCmdToolbar)->trigger();
    EXPECT_TRUE(mainWindow_->toolBar()->isHidden());
    EXPECT_FALSE(mainWindow_->action(kCmdToolbar)->isChecked());
    mainWindow_->action(kCmdToolbar)->trigger();
    EXPECT_FALSE(mainWindow_->toolBar()->isHidden());
    EXPECT_TRUE(mainWindow_->action(kCmdToolbar)->isChecked());

    mainWindow_->action(kCmdStatusBar)->trigger();
    EXPECT_TRUE(mainWindow_->statusBar()->isHidden());
    mainWindow_->action(kCmdStatusBar)->trigger();
    EXPECT_FALSE(mainWindow_->statusBar()->isHidden());
}

// ---- texts from the language file ------------------------------------------------------------

class FrameInGerman : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The German language file is loaded before the window opens, so every text the window
        // builds comes from it.
        AppState::Get().SetLanguageFile(
            (fs::path(VELMORA_SOURCE_DIR) / "data/language/Multi_de.ini").string());
        AddStation("Pumpe", "01V03", "3");
        OpenMainWindow();
    }
};

TEST_F(FrameInGerman, MenusToolbarViewsAndTheAboutBoxSpeakTheLanguageOfTheFile) {
    QAction* add = mainWindow_->action(kCmdAddSlave);
    EXPECT_EQ(add->text(), "Slave hinzufügen...");
    EXPECT_EQ(add->statusTip(), "Neuen Slave hinzufügen, nur im Offline-Zustand aktiv");
    EXPECT_EQ(add->toolTip(), "Neu anlegen");
    // Pane 6 shows the disconnected value from the file as well.
    EXPECT_EQ(mainWindow_->PaneText(6), "Getrennt");
    // Two items keep their built-in texts.
    EXPECT_EQ(mainWindow_->action(kCmdFirmwareUpdate)->text(), "Firmware Update");
    EXPECT_EQ(mainWindow_->action(kCmdHelpContents)->text(), "Contents");

    // The tree's root, the station list's header and the sheet's tab also take the file's texts.
    EXPECT_EQ(tree()->root()->text(0), "Slave-Info");
    EXPECT_EQ(view()->stationList()->horizontalHeaderItem(1)->text(), "Slave-Name");
    EXPECT_EQ(view()->sheet()->tabText(0), "Slave-Funktionscodes");

    // The About box must be an AboutDialog; its OK button closes it.
    BoxAnswers boxes([](QWidget* box) {
        auto* about = qobject_cast<AboutDialog*>(box);
        ASSERT_NE(about, nullptr);
        about->okButton()->click();
    });
    mainWindow_->RunCommand(kCmdAbout);
    ASSERT_EQ(boxes.seen().size(), 1u);
    // The text recorded for the dialog joins its parts with '|', so each find is anchored at part
    // boundaries.
    EXPECT_NE(boxes.seen()[0].find("Über Velmora KVD7700|"), std::string::npos);
    EXPECT_NE(boxes.seen()[0].find("|Velmora KVD7700 Inbetriebnahme-Software|"), std::string::npos)
        << boxes.seen()[0];
    // The version the build was made as, CMake's project version.
    EXPECT_NE(boxes.seen()[0].find(std::string("|Version ") + ProgramVersion() + "|"),
              std::string::npos)
        << boxes.seen()[0];
    EXPECT_NE(boxes.seen()[0].find("|Freie Software unter der GNU General Public License, "
                                   "Version 3 oder neuer (GPL-3.0-or-later)"),
              std::string::npos)
        << boxes.seen()[0];
}

// The status page's notes go to the status bar, which cuts a text longer than the room left of
// its panes: each fits, with the longest places it can be given, in a window 1280 pixels wide in
// every language.
TEST_F(MainWindowCommands, StatusPageNotesFitTheStatusBar) {
    // The three files in the order LanguageIndex numbers them, set together below.
    constexpr const char* kLanguageFiles[3] = {"Multi_ch.ini", "Multi_eng.ini", "Multi_de.ini"};
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(kLanguageFiles[language]);
        AppState::Get().SetLanguageFile(std::string(VELMORA_SOURCE_DIR) + "/data/language/" +
                                        kLanguageFiles[language]);
        LanguageIndex = language;
        SetPromptSink(nullptr);
        // The window is reopened for each language so its captions and the bar's panes are built
        // from that file.
        ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
        mainWindow_->resize(1280, 800);
        Settle();
        QStatusBar* bar = mainWindow_->statusBar();
        // Where the bar draws a message: from its left edge to the first permanent pane.
        int right = bar->width() - 12;
        for (QLabel* pane : bar->findChildren<QLabel*>())
            if (pane->frameShadow() == QFrame::Sunken && pane->isVisible())
                right = std::min(right, pane->x() - 2);
        const int room = right - 6;

        // The captions of the page's commands, as this language names them.
        StatusPage page;
        // A page built on its own with an empty station context, only to read this language's
        // button captions.
        page.SetStationSource([] { return StationContext{}; });
        std::string longest;
        for (int id :
             {StatusPage::kRunId, StatusPage::kStopId, StatusPage::kJogId, StatusPage::kForwardId,
              StatusPage::kReverseId, StatusPage::kFaultResetId, StatusPage::kCommunicationId}) {
            const std::string caption =
                qobject_cast<QAbstractButton*>(page.control(id))->text().remove('&').toStdString();
            if (caption.size() > longest.size()) longest = caption;
        }
        // The set point note is measured with the Set caption followed by the highest frequency,
        // 600.00 Hz.
        const std::string setPoint =
            qobject_cast<QAbstractButton*>(page.control(StatusPage::kSetId))->text().toStdString() +
            " 600.00 Hz";
        const std::string name(20, 'N');  // the longest station name
        // Each note key with the widest values its places can hold; ID_STATUS_REPLACED is measured
        // twice, with the set point and with the longest caption.
        const std::pair<const char*, std::vector<std::string>> notes[] = {
            {"ID_STATUS_SETPOINT_NAN", {"600.0.0"}},
            {"ID_STATUS_SETPOINT_DECIMALS", {"12.345"}},
            {"ID_STATUS_SETPOINT_RANGE", {"650.00", "10.00", "600.00"}},
            {"ID_STATUS_REPLACED", {setPoint, setPoint}},
            {"ID_STATUS_REPLACED", {longest, longest}},
            {"ID_STATUS_STOP_WAITS", {longest}},
            {"ID_STATUS_TRIP", {name, "247", "20 (OPH.L)"}},
            {"ID_STATUS_STOPPED", {}},
            {"ID_STATUS_DROPPED", {}},
            {"ID_STATUS_LINE_CLOSED", {}},
        };
        for (const auto& [key, places] : notes) {
            // The key's text from the current language file is loaded, its places filled with the
            // given values, and the result measured in the bar's font.
            const QString text = QString::fromStdString(FillPlaces(LoadText(key), places));
            EXPECT_LE(bar->fontMetrics().horizontalAdvance(text), room)
                << key << ": " << text.toStdString();
        }
        // A greyed command says what would enable it: with no station selected and the line
        // closed, Upload needs three things, the most any command needs at once.
        for (QAction* action : mainWindow_->findChildren<QAction*>()) {
            // Every action disabled in the state the window opened in must have a status tip that
            // fits as well.
            if (action->isEnabled()) continue;
            EXPECT_LE(bar->fontMetrics().horizontalAdvance(action->statusTip()), room)
                << action->statusTip().toStdString();
        }
    }
}

}  // namespace
}  // namespace velmora::testing
