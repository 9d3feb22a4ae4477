// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProxyStyle>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QUrl>

#include "app/AboutDialog.h"
#include "app/StationView.h"
#include "base/text.h"
#include "comm/com_settings.h"
#include "comm/connection.h"
#include "comm/serial_port.h"
#include "filetools/CompareDialog.h"
#include "filetools/ConverterCompareDialog.h"
#include "filetools/ExportDialog.h"
#include "filetools/FileManagementDialog.h"
#include "filetools/ImportDialog.h"
#include "firmware/FirmwareDialog.h"
#include "pages/parameter_list.h"
#include "plant/PlantBackupDialog.h"
#include "plant/plant_restore.h"
#include "program/app_state.h"
#include "program/commands.h"
#include "program/databases.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "program/window_placement.h"
#include "report/ReportDialog.h"
#include "stations/AddStationDialog.h"
#include "stations/StationTree.h"
#include "stations/offline_edits.h"
#include "stations/online_check.h"
#include "stations/station_registry.h"
#include "widgets/FileChooser.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/Icons.h"
#include "widgets/LanguageDialog.h"
#include "widgets/WindowTexts.h"
#include "workflows/LineSettingsDialog.h"
#include "workflows/LineTrafficWindow.h"
#include "workflows/SearchDialog.h"
#include "workflows/TransferDialog.h"
#include "workflows/connect_upload.h"
#include "workflows/transfer.h"

namespace velmora {

namespace {

// Everything the window knows about a command. `available` is the one place that says whether
// its handler exists in this build; an unavailable command is shown with its prompt and stays
// disabled.
struct CommandEntry {
    int id;
    const char* key;         // language key of the menu text; nullptr: `text` as it stands
    const char* text;        // the text of a command without a key
    const char* promptKey;   // language key of the status bar prompt; nullptr: `prompt`
    const char* prompt;      // the prompt of a command without a key
    const char* tooltipKey;  // language key of the toolbar tooltip; nullptr: not on the toolbar
    const char* shortcut;    // portable key sequence text; "" for none
    bool available;
    bool menuPicture;  // the menu shows the command's picture
};

// clang-format off
const CommandEntry kCommands[] = {
    {kCmdToolbar, "ID_VIEW_TOOLBAR", nullptr, "ID_VIEW_TOOLBAR_PROMPT", nullptr, nullptr, "", true, false},
    {kCmdStatusBar, "ID_VIEW_STATUS_BAR", nullptr, "ID_VIEW_STATUS_BAR_PROMPT", nullptr, nullptr, "", true, false},
    {kCmdLanguage, "ID_LANGUAGE", nullptr, "ID_LANGUAGE_PROMPT", nullptr, nullptr, "", true, false},
    {kCmdExit, "ID_APP_EXIT", nullptr, "ID_APP_EXIT_PROMPT", nullptr, nullptr, "Ctrl+Q", true, false},
    {kCmdAddSlave, "ID_ADD_NODE", nullptr, "ID_ADD_NODE_PROMPT", nullptr, "ID_TOOLTIP_1", "Ctrl+N", true, true},
    {kCmdDeleteSlave, "ID_DEL_NODE", nullptr, "ID_DEL_NODE_PROMPT", nullptr, "ID_TOOLTIP_2", "Del", true, true},
    {kCmdConnectAndUpload, "ID_COUP", nullptr, "ID_COUP_PROMPT", nullptr, "ID_TOOLTIP_12", "Ctrl+Shift+U", true, true},
    {kCmdConnection, "ID_COMPARASET", nullptr, "ID_COMPARASET_PROMPT", nullptr, "ID_TOOLTIP_3", "Ctrl+K", true, false},
    {kCmdUpload, "ID_UPLOAD", nullptr, "ID_UPLOAD_PROMPT", nullptr, "ID_TOOLTIP_5", "Ctrl+U", true, true},
    {kCmdDownload, "ID_CONFIGURE_DOWNLOAD", nullptr, "ID_CONFIGURE_DOWNLOAD_PROMPT", nullptr, "ID_TOOLTIP_6", "Ctrl+D", true, true},
    {kCmdDisconnection, "ID_CONFIGURE_DISCONNECTION", nullptr, "ID_CONFIGURE_DISCONNECTION_PROMPT", nullptr, "ID_TOOLTIP_4", "Ctrl+Shift+K", true, false},
    {kCmdFirmwareUpdate, nullptr, "Firmware Update", nullptr, "Replace the converter firmware from an Intel HEX file", nullptr, "", true, false},
    {kCmdManagement, "ID_PARAMETER_MANAM", nullptr, "ID_PARAMETER_MANAM_PROMPT", nullptr, "ID_TOOLTIP_7", "Ctrl+M", true, true},
    {kCmdCompare, "ID_PARAMETER_COMPARE", nullptr, "ID_PARAMETER_COMPARE_PROMPT", nullptr, "ID_TOOLTIP_8", "", true, true},
    {kCmdCompareConverter, "ID_PARAMETER_CONVERTER_COMPARE", nullptr, "ID_PARAMETER_CONVERTER_COMPARE_PROMPT", nullptr, nullptr, "", true, false},
    {kCmdImport, "ID_PARAMETER_IMPORT", nullptr, "ID_PARAMETER_IMPORT_PROMPT", nullptr, "ID_TOOLTIP_10", "Ctrl+I", true, true},
    {kCmdExport, "ID_PARAMETER_EXPORT", nullptr, "ID_PARAMETER_EXPORT_PROMPT", nullptr, "ID_TOOLTIP_11", "Ctrl+E", true, true},
    {kCmdHelpContents, nullptr, "Contents", nullptr, "Open the manual of the program", nullptr, "F1", true, true},
    {kCmdAbout, "ID_APP_ABOUT", nullptr, "ID_APP_ABOUT_PROMPT", nullptr, "ID_TOOLTIP_9", "", true, false},
    {kCmdReport, "ID_PARAMETER_REPORT", nullptr, "ID_PARAMETER_REPORT_PROMPT", nullptr, nullptr, "", true, false},
    {kCmdLineTraffic, "ID_LINE_TRAFFIC", nullptr, "ID_LINE_TRAFFIC_PROMPT", nullptr, "ID_TOOLTIP_TRAFFIC", "Ctrl+T", true, true},
    {kCmdPlantBackup, "ID_PLANT_BACKUP", nullptr, "ID_PLANT_BACKUP_PROMPT", nullptr, nullptr, "", true, false},
    {kCmdRestoreBackup, "ID_RESTORE_BACKUP", nullptr, "ID_RESTORE_BACKUP_PROMPT", nullptr, nullptr, "", true, false},
};
// clang-format on

const CommandEntry* EntryOf(int command) {
    for (const CommandEntry& entry : kCommands)
        if (entry.id == command) return &entry;
    return nullptr;
}

// A tooltip holds at most 80 characters.
constexpr int kTooltipLength = 80;

// Menus, their title keys and their items in order (0: separator).
struct MenuSpec {
    const char* titleKey;
    std::initializer_list<int> items;
};
const MenuSpec kMenus[] = {
    {"IDS_MENU_MANAGER", {kCmdToolbar, kCmdStatusBar, 0, kCmdLanguage, 0, kCmdExit}},
    {"IDS_MENU_SLAVE", {kCmdAddSlave, kCmdDeleteSlave}},
    {"IDS_MENU_CONFIGURE",
     {kCmdConnectAndUpload, kCmdConnection, kCmdUpload, kCmdDownload, kCmdDisconnection,
      kCmdFirmwareUpdate, 0, kCmdLineTraffic, 0, kCmdPlantBackup}},
    {"IDS_MENU_PARAMETER",
     {kCmdManagement, kCmdCompare, kCmdCompareConverter, 0, kCmdImport, kCmdExport, 0, kCmdReport,
      kCmdRestoreBackup}},
    {"IDS_MENU_HELP", {kCmdHelpContents, kCmdAbout}},
};

const std::initializer_list<int> kToolBarItems = {kCmdAddSlave,
                                                  kCmdDeleteSlave,
                                                  0,
                                                  kCmdConnectAndUpload,
                                                  kCmdConnection,
                                                  kCmdDisconnection,
                                                  kCmdUpload,
                                                  kCmdDownload,
                                                  kCmdLineTraffic,
                                                  0,
                                                  kCmdManagement,
                                                  kCmdCompare,
                                                  kCmdImport,
                                                  kCmdExport,
                                                  0,
                                                  kCmdAbout};

// The prompt of a command as the language file gives it, before what it lacks is added.
constexpr char kBasePromptProperty[] = "basePrompt";

// Menu items are highlighted under the mouse even while disabled, so that a disabled command
// still shows its prompt and the operator learns when it becomes available.
class MenuStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// What opens a file with the desktop's default program (the browser for the manual).
constexpr char kDesktopOpener[] = "xdg-open";

// The station tree's width before it is fitted to the names it holds.
constexpr int kTreeWidth = 140;

// Widths of panes 1 to 6.
constexpr int kPaneWidths[MainWindow::kPaneCount] = {0, 90, 80, 90, 80, 90, 80};

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(kTitle);
    setWindowIcon(ApplicationIcon());
    // The frame offers no menu of its own on a right click (the tree has the station menu).
    setContextMenuPolicy(Qt::NoContextMenu);
    resize(1100, 720);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    stationTree_ = new StationTree(splitter_);
    stationView_ = new StationView(splitter_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setChildrenCollapsible(false);
    splitter_->setSizes({kTreeWidth, 100});
    setCentralWidget(splitter_);

    CreateActions();
    CreateToolBar();
    CreateStatusBar();
    CreateMenus();

    stationTree_->SetCommandFilter([this](int command) { return IsCommandEnabled(command); });
    connect(stationTree_, &StationTree::commandRequested, this, &MainWindow::RunCommand);
    connect(stationTree_, &StationTree::selectionChanged, this, &MainWindow::OnSelectionChanged);
    stationTree_->SetLeaveGuard([this] { return stationView_->MayLeaveMotor(); });

    timer5_ = new QTimer(this);
    connect(timer5_, &QTimer::timeout, this, &MainWindow::OnTimer5);
    timer5_->start(100);
    RefreshCommandStates();
}

MainWindow::~MainWindow() {
    // An opener still waiting for its browser is let go: the manual stays open after the
    // program has ended.
    for (QProcess* opener : findChildren<QProcess*>()) {
        opener->disconnect();
        opener->setParent(nullptr);
    }
    // The views go after this object's own members: they must not call back into it.
    stationTree_->disconnect(this);
    timer5_->stop();
    stationView_->StopOnlineCheck();
}

void MainWindow::SetRegistry(StationRegistry* doc) {
    registry_ = doc;
    stationView_->SetRegistry(doc);
    stationTree_->SetRegistry(doc);
    FitTreeToNames();
    RefreshCommandStates();
}

// ---- placement -------------------------------------------------------------------------------

void MainWindow::FitTreeToNames() {
    const int tree = std::max(kTreeWidth, stationTree_->NameWidth());
    splitter_->setSizes({tree, std::max(1, splitter_->width() - tree)});
}

void MainWindow::ShowAtStart() {
    const std::optional<WindowPlacement> placement =
        ReadWindowPlacement(AppState::Get().Paths().settingsFile);
    const QRect frame =
        placement ? QRect(placement->left, placement->top, placement->width, placement->height)
                  : QRect();
    // A place on a screen that is gone (another monitor, a smaller resolution) is not used.
    QScreen* onScreen = placement ? QGuiApplication::screenAt(frame.center()) : nullptr;
    if (!onScreen) {
        // Without a window manager (a bare X or VNC screen) nothing maximises the window: give
        // it the whole screen first.
        if (QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
        showMaximized();
        return;
    }
    setGeometry(frame.intersected(onScreen->availableGeometry()));
    splitter_->setSizes({placement->treeWidth, std::max(1, frame.width() - placement->treeWidth)});
    if (placement->maximised)
        showMaximized();
    else
        show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Exit, Ctrl+Q and the close box: a motor under line control is not left unasked.
    if (!stationView_->MayLeaveMotor()) {
        event->ignore();
        return;
    }
    const std::string settings = AppState::Get().Paths().settingsFile;
    if (!settings.empty()) {
        const QRect frame = normalGeometry().isValid() ? normalGeometry() : geometry();
        WindowPlacement placement;
        placement.left = frame.x();
        placement.top = frame.y();
        placement.width = frame.width();
        placement.height = frame.height();
        placement.maximised = isMaximized();
        placement.treeWidth = splitter_->sizes().value(0, kTreeWidth);
        // The program ends all the same; the next start then opens as at the first.
        if (Status stored = WriteWindowPlacement(settings, placement); !stored)
            ShowError(stored.error());
    }
    QMainWindow::closeEvent(event);
}

// ---- commands --------------------------------------------------------------------------------

void MainWindow::CreateActions() {
    for (const CommandEntry& entry : kCommands) {
        auto* action = new QAction(entry.key ? WindowText(entry.key) : QString(entry.text), this);
        action->setData(entry.id);
        action->setStatusTip(entry.promptKey ? WindowText(entry.promptKey) : QString(entry.prompt));
        action->setProperty(kBasePromptProperty, action->statusTip());
        if (entry.tooltipKey) action->setToolTip(WindowText(entry.tooltipKey).left(kTooltipLength));
        if (*entry.shortcut)
            action->setShortcut(QKeySequence(entry.shortcut, QKeySequence::PortableText));
        QIcon icon = CommandIcon(entry.id);
        if (!icon.isNull()) {
            action->setIcon(icon);
            // Toolbar-only pictures stay out of the menu.
            action->setIconVisibleInMenu(entry.menuPicture);
        }
        const int command = entry.id;
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        actions_[entry.id] = action;
        if (entry.id == kCmdDeleteSlave) {
            // Del deletes a station only where stations are listed: in a parameter list or an
            // edit it keeps its ordinary meaning.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            stationTree_->addAction(action);
            stationView_->stationList()->addAction(action);
            continue;
        }
        addAction(action);  // shortcuts work while the menus are closed and the toolbar hidden
    }
    actions_[kCmdToolbar]->setCheckable(true);
    actions_[kCmdToolbar]->setChecked(true);
    actions_[kCmdStatusBar]->setCheckable(true);
    actions_[kCmdStatusBar]->setChecked(true);
}

void MainWindow::CreateMenus() {
    auto* style = new MenuStyle;
    style->setParent(this);
    for (std::size_t m = 0; m < std::size(kMenus); ++m) {
        QMenu* menu = menuBar()->addMenu(WindowText(kMenus[m].titleKey));
        menu->setStyle(style);
        for (int command : kMenus[m].items) {
            if (command == 0)
                menu->addSeparator();
            else
                menu->addAction(actions_.at(command));
        }
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::RefreshCommandStates);
        menus_[m] = menu;
    }
}

void MainWindow::CreateToolBar() {
    toolBar_ = addToolBar("Toolbar");
    toolBar_->setObjectName("toolbar");
    toolBar_->setFloatable(false);
    toolBar_->setMovable(false);
    for (int command : kToolBarItems) {
        if (command == 0)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(actions_.at(command));
    }
}

void MainWindow::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    panes_[0] = new QLabel(WindowText("AFX_IDS_IDLEMESSAGE"), bar);
    bar->addWidget(panes_[0], 1);
    const QString texts[kPaneCount] = {{},
                                       WindowText("ID_INDICATOR_STATION"),
                                       "---",
                                       WindowText("ID_INDICATOR_LINE"),
                                       "---",
                                       WindowText("ID_INDICATOR_CONNECT"),
                                       WindowText("ID_LINE_DC")};
    for (int pane = 1; pane < kPaneCount; ++pane) {
        auto* label = new QLabel(texts[pane], bar);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The widths were chosen for a smaller system font: a pane never gets narrower, but it
        // grows rather than cut its text.
        label->setMinimumWidth(kPaneWidths[pane]);
        label->setAlignment(Qt::AlignCenter);
        bar->addPermanentWidget(label);
        panes_[pane] = label;
    }
}

bool MainWindow::CommandAvailable(int command) {
    const CommandEntry* entry = EntryOf(command);
    return entry && entry->available;
}

bool MainWindow::IsCommandEnabled(int command) const {
    if (!CommandAvailable(command)) return false;
    // The station, line and transfer commands work on the registry and the station tables,
    // which exist once the databases are open.
    if (!registry_ &&
        (command == kCmdAddSlave || command == kCmdDeleteSlave || command == kCmdConnectAndUpload ||
         command == kCmdConnection || command == kCmdUpload || command == kCmdDownload ||
         command == kCmdImport || command == kCmdExport || command == kCmdCompareConverter ||
         command == kCmdReport || command == kCmdPlantBackup || command == kCmdRestoreBackup))
        return false;
    const bool stationSelected = !stationTree_->rootSelected();
    const bool listEmpty = stationTree_->stationItems().isEmpty();
    return CommandEnabled(command, CurrentCommandState(stationSelected, listEmpty));
}

namespace {

// The language keys of what a greyed command lacks, in the order the prompt names them.
constexpr std::pair<unsigned, const char*> kNeedTexts[] = {
    {kNeedNoTransfer, "ID_NEED_NO_TRANSFER"},
    {kNeedLineClosed, "ID_NEED_LINE_CLOSED"},
    {kNeedLineConnected, "ID_NEED_LINE_CONNECTED"},
    {kNeedStations, "ID_NEED_STATIONS"},
    {kNeedRootSelected, "ID_NEED_ROOT_SELECTED"},
    {kNeedStationSelected, "ID_NEED_STATION_SELECTED"},
    {kNeedStationOnline, "ID_NEED_STATION_ONLINE"},
    {kNeedStatusPageClosed, "ID_NEED_STATUS_PAGE_CLOSED"},
    {kNeedMotorStopped, "ID_NEED_MOTOR_STOPPED"},
};

}  // namespace

QString MainWindow::CommandPrompt(int command, const QString& prompt) const {
    if (IsCommandEnabled(command)) return prompt;
    const bool stationSelected = !stationTree_->rootSelected();
    const bool listEmpty = stationTree_->stationItems().isEmpty();
    const unsigned missing = MissingNeeds(command, CurrentCommandState(stationSelected, listEmpty));
    QStringList needs;
    for (const auto& [need, key] : kNeedTexts)
        if (missing & need) needs << WindowText(key);
    if (needs.isEmpty()) return prompt;
    // In place of the command's own prompt, which its menu item and button name already: the
    // status bar has no room for both beside its panes.
    return WindowText("ID_NEED_PREFIX").replace("%s", needs.join("; "));
}

void MainWindow::RefreshCommandStates() {
    for (auto& [command, action] : actions_) {
        action->setEnabled(IsCommandEnabled(command));
        // A greyed command's prompt says what would enable it.
        const QString prompt =
            CommandPrompt(command, action->property(kBasePromptProperty).toString());
        if (action->statusTip() != prompt) action->setStatusTip(prompt);
    }
    actions_[kCmdToolbar]->setChecked(!toolBar_->isHidden());
    actions_[kCmdStatusBar]->setChecked(!statusBar()->isHidden());
}

void MainWindow::RunCommand(int command) {
    // The enabled state shown may be up to one timer tick old: ask again.
    if (!IsCommandEnabled(command)) {
        RefreshCommandStates();
        return;
    }
    switch (command) {
        case kCmdToolbar:
            toolBar_->setVisible(toolBar_->isHidden());
            break;
        case kCmdStatusBar:
            statusBar()->setVisible(statusBar()->isHidden());
            break;
        case kCmdExit:
            close();
            break;
        case kCmdLanguage:
            LanguageDialog::Choose(this);
            break;
        case kCmdAddSlave:
            OnAddSlave();
            break;
        case kCmdDeleteSlave:
            OnDeleteSlave();
            break;
        case kCmdHelpContents:
            OnHelpContents();
            break;
        case kCmdAbout:
            OnAbout();
            break;
        case kCmdConnectAndUpload:
            OnConnectAndUpload();
            break;
        case kCmdConnection:
            OnConnection();
            break;
        case kCmdDisconnection:
            OnDisconnection();
            break;
        case kCmdUpload:
            OnUpload();
            break;
        case kCmdDownload:
            OnDownload();
            break;
        case kCmdFirmwareUpdate:
            OnFirmwareUpdate();
            break;
        case kCmdManagement:
            OnManagement();
            break;
        case kCmdCompare:
            OnCompare();
            break;
        case kCmdImport:
            OnImport();
            break;
        case kCmdExport:
            OnExport();
            break;
        case kCmdCompareConverter:
            OnCompareConverter();
            break;
        case kCmdReport:
            OnReport();
            break;
        case kCmdLineTraffic:
            OnLineTraffic();
            break;
        case kCmdPlantBackup:
            OnPlantBackup();
            break;
        case kCmdRestoreBackup:
            OnRestoreBackup();
            break;
        default:
            break;
    }
    RefreshCommandStates();
}

QAction* MainWindow::action(int command) const {
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* MainWindow::menu(int index) const {
    return index >= 0 && index < static_cast<int>(std::size(menus_)) ? menus_[index] : nullptr;
}

void MainWindow::ApplyRegistryChanges() {
    stationTree_->ApplyRegistryChanges();
    RefreshCommandStates();
}

// ---- command handlers ------------------------------------------------------------------------

void MainWindow::OnAddSlave() {
    if (!registry_->CheckStationLimit()) return;
    AddStationDialog dialog(*registry_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (Status added = registry_->AddStation(dialog.station()); !added) {
        ShowError(added.error());
        return;
    }
    ApplyRegistryChanges();
}

void MainWindow::OnDeleteSlave() {
    Result<bool> deleted = registry_->DeleteSelectedStation();
    if (!deleted) ShowError(deleted.error());
    ApplyRegistryChanges();
}

void MainWindow::OnHelpContents() {
    const QString path = QString::fromStdString(AppState::Get().Paths().helpIndex);
    if (!QFileInfo::exists(path)) {
        ShowError("The help file \"" + path.toStdString() + "\" is missing.");
        return;
    }
    const auto noBrowser = [path] {
        ShowError(WindowText("ID_HELP_NO_BROWSER").arg(path).toStdString());
    };
    // The desktop's opener starts the browser and tells by its exit status when none could be
    // started; the desktop services start it detached and never hear of that.
    const QString opener = QStandardPaths::findExecutable(kDesktopOpener);
    if (opener.isEmpty()) {
        noBrowser();
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(opener);
    process->setArguments({QUrl::fromLocalFile(path).toString()});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this,
            [process, noBrowser](int code, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit || code != 0) noBrowser();
                process->deleteLater();
            });
    connect(process, &QProcess::errorOccurred, this,
            [process, noBrowser](QProcess::ProcessError e) {
                if (e != QProcess::FailedToStart) return;
                noBrowser();
                process->deleteLater();
            });
    process->start();
}

void MainWindow::OnLineTraffic() {
    // One window, kept while the program runs, so that its filters stay as the operator set
    // them; closing it only hides it.
    if (!trafficWindow_) trafficWindow_ = new LineTrafficWindow(this);
    trafficWindow_->show();
    trafficWindow_->raise();
    trafficWindow_->activateWindow();
}

void MainWindow::OnAbout() {
    AboutDialog dialog(this);
    dialog.exec();
}

bool MainWindow::RunSettingsDialog(std::vector<std::string>& portNames, int& portNumber,
                                   int& baudRate) {
    Result<std::vector<PortEntry>> ports = ListSerialPorts();
    if (!ports) return false;  // "No valid port!" was shown
    Result<ComOption> stored = ReadComOption(UserDb());
    if (!stored) {
        ShowError(stored.error());
        return false;
    }
    LineSettingsDialog dialog(UserDb(), *ports, *stored, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    portNames.clear();
    for (const PortEntry& port : SortPortsByNumber(*ports))
        portNames.push_back(port.name);
    portNumber = dialog.chosen().portNumber;
    baudRate = dialog.chosen().baudRate;
    return true;
}

void MainWindow::OnConnection() {
    // A station with a line of its own is reached on that line; otherwise the operator chooses
    // the settings, as for every station before stations had lines.
    const SelectedStation& selected = AppState::Get().Selected();
    if (!selected.node.empty()) {
        Result<std::optional<StationLine>> line = StoredStationLine(UserDb(), selected.table);
        if (!line) {
            ShowError(line.error());
            return;
        }
        if (*line) {
            (void)OpenStationLine(**line);  // a port that cannot be opened has been reported
            return;
        }
    }
    std::vector<std::string> portNames;
    int portNumber = 0;
    int baudRate = 0;
    if (!RunSettingsDialog(portNames, portNumber, baudRate)) return;
    // A port that cannot be opened has been reported; the line stays closed.
    if (Status opened = Connection(portNumber, baudRate); !opened) return;
}

void MainWindow::OnDisconnection() {
    if (!stationView_->MayLeaveMotor()) return;
    Disconnection();
}

void MainWindow::OnConnectAndUpload() {
    // It opens the line afresh for another converter.
    if (!stationView_->MayLeaveMotor()) return;
    Result<std::string> name = NextAutoStationName(UserDb());
    if (!name) return;  // the limit box was shown
    std::vector<std::string> portNames;
    int portNumber = 0;
    int baudRate = 0;
    if (!RunSettingsDialog(portNames, portNumber, baudRate)) return;
    {
        SearchDialog search(UserDb(), portNames, this);
        if (search.exec() != QDialog::Accepted) return;  // failures were shown
    }
    const ConnectedConverter converter = AppState::Get().Connected();
    // The station keeps the line on which its converter answered.
    const StationLine found{Format("COM%d", PortNumber.load()), BaudRate.load(), CharFormat.load()};
    Result<std::string> table = CreateConnectedStation(*registry_, *name, converter, found);
    if (!table) {
        ShowError(table.error());
        return;
    }

    // From here the line belongs to this command: timer 5 leaves the panes as set below until
    // the upload has ended.
    TransferRunning = true;
    ApplyRegistryChanges();  // the tree inserts and selects the new station
    // It has just answered the search; the online check confirms it once polling resumes.
    StationOnline = true;
    SetPaneText(kPaneLine, WindowText("ID_LINE_CN"));
    SetPaneText(kPaneStationState, WindowText("ID_LINE_ON"));
    StationTree::SetItemImage(stationTree_->currentItem(), kImageStationOnline);
    // Shown as connected: should the line not open, timer 5 puts panes and images back.
    wasConnected_ = true;

    if (Status opened = OpenFoundLine(); opened) {
        TransferDialog upload(UserDb(), DefaultDb(), ConnectedUploadSettings(*table, converter),
                              this);
        upload.exec();
        TransferDialog::ResumePolling();
    } else {
        StationOnline = false;  // the open-failure box was shown
    }
    TransferRunning = false;
}

void MainWindow::TransferSelectedStation(bool upload) {
    const std::string station = AppState::Get().Selected().version;
    const std::string converter = AppState::Get().Connected().version;
    std::string question =
        upload ? Format(
                     "The parameter file (%s) will be changed by uploading the parameter of "
                     "connected device (%s).Click 'Yes' to continue, click 'No' to cancel.",
                     station.c_str(), converter.c_str())
               : Format(
                     "The parameter of connected device (%s) will be changed follow the "
                     "parameter file (%s).Click 'Yes' to continue, click 'No' to cancel.",
                     converter.c_str(), station.c_str());
    if (upload) {
        // The operator learns what the upload would overwrite before saying yes.
        Result<std::vector<std::string>> edits =
            OfflineEdits(UserDb(), AppState::Get().Selected().table);
        if (!edits)
            ShowError(edits.error());
        else
            question += UploadReplacesText(*edits);
    }
    QMessageBox box(QMessageBox::Warning, kTitle, QString::fromStdString(question),
                    QMessageBox::Yes | QMessageBox::No, this);
    if (box.exec() == QMessageBox::Yes) {
        TransferRunning = true;
        TransferDialog dialog(UserDb(), DefaultDb(),
                              TransferDialog::StationTransfer(CurrentStationContext(), upload),
                              this);
        dialog.exec();
    }
    // Whatever the answer, background polling resumes.
    TransferDialog::ResumePolling();
    TransferRunning = false;
}

void MainWindow::OnUpload() {
    TransferSelectedStation(true);
}

void MainWindow::OnDownload() {
    TransferSelectedStation(false);
}

// The boot loader gets the line to itself: the network is disconnected first, and the dialog
// closes the port when it ends.
void MainWindow::OnFirmwareUpdate() {
    if (!stationView_->MayLeaveMotor()) return;
    Disconnection();
    FirmwareDialog dialog(this);
    dialog.exec();
}

// ---- parameter file tools --------------------------------------------------------------------

void MainWindow::OnManagement() {
    FileManagementDialog dialog(UserDb(), this);
    dialog.exec();
}

void MainWindow::OnCompare() {
    CompareDialog dialog(UserDb(), this);
    dialog.exec();
}

void MainWindow::OnCompareConverter() {
    ConverterCompareDialog dialog(UserDb(), DefaultDb(),
                                  TransferDialog::StationTransfer(CurrentStationContext(), true),
                                  this);
    dialog.exec();
}

void MainWindow::OnReport() {
    ReportDialog dialog(UserDb(), DefaultDb(), AppState::Get().Selected().node,
                        TransferDialog::StationTransfer(CurrentStationContext(), true), this);
    dialog.exec();
}

void MainWindow::OnImport() {
    ImportDialog::ImportFile(*registry_, DefaultDb(), this, [this] { ApplyRegistryChanges(); });
}

void MainWindow::OnExport() {
    ExportDialog::ExportStation(*registry_, UserDb(), AppState::Get().Selected().node, this);
}

// ---- the whole plant -------------------------------------------------------------------------

void MainWindow::OnPlantBackup() {
    FileQuestion question;
    question.kind = FileQuestion::Kind::Folder;
    question.title = WindowText("ID_PLANT_FOLDER_TITLE");
    const QString folder = FileChooser::Ask(this, question);
    if (folder.isEmpty()) return;
    Result<std::vector<PlantLine>> lines = PlantLines(UserDb(), DefaultDb(), {});
    if (!lines) {
        ShowError(lines.error());
        return;
    }
    PlantBackupDialog dialog(UserDb(), DefaultDb(), std::move(*lines), folder, this);
    dialog.exec();
    // The stations' tables hold the values read.
    ApplyRegistryChanges();
}

void MainWindow::OnRestoreBackup() {
    const std::string station = AppState::Get().Selected().node;
    FileQuestion question;
    question.kind = FileQuestion::Kind::Open;
    question.title =
        WindowText("ID_RESTORE_FILE_TITLE").replace("%s", QString::fromStdString(station));
    question.filter = "Parameter file(*.kvp)";
    const QString file = FileChooser::Ask(this, question);
    if (file.isEmpty()) return;
    SetPaneText(0, WindowText("ID_RESTORE_RUNNING").replace("%s", QString::fromStdString(station)));
    TransferRunning = true;
    RefreshCommandStates();
    // The exchanges run on a worker; its boxes reach the operator through the prompt sink.
    Checked<RestoreReport> restored = Error{""};
    bool running = true;
    std::thread worker([&] {
        restored = RestoreStation(UserDb(), DefaultDb(), station, file.toStdString());
        QMetaObject::invokeMethod(
            this, [&running] { running = false; }, Qt::QueuedConnection);
    });
    JoinWorker(worker, running);
    TransferRunning = false;
    if (!restored) {
        ShowError(restored.shown());
    } else {
        std::string text = restored->report;
        if (!restored->notes.empty()) text += "\n\n" + InLanguage(restored->notes);
        if (restored->succeeded)
            ShowInfo(text);
        else
            ShowError(text);
    }
    ApplyRegistryChanges();
}

// ---- status bar, timer 5 ---------------------------------------------------------------------

QString MainWindow::PaneText(int pane) const {
    if (pane < 0 || pane >= kPaneCount) return {};
    if (pane == 0) {
        const QString prompt = statusBar()->currentMessage();
        return prompt.isEmpty() ? panes_[0]->text() : prompt;
    }
    return panes_[pane]->text();
}

void MainWindow::SetPaneText(int pane, const QString& text) {
    if (pane < 0 || pane >= kPaneCount) return;
    if (panes_[pane]->text() != text) panes_[pane]->setText(text);
}

void MainWindow::OnSelectionChanged(bool root, const QString& station) {
    if (root) {
        SetPaneText(kPaneStationName, WindowText("ID_STATION"));
        SetPaneText(kPaneStationState, WindowText("ID_LINE_ROOT"));
    } else {
        lastStation_ = station;
        SetPaneText(kPaneStationName, station);
    }
    stationView_->OnSelectionChanged(root, station);
    RefreshCommandStates();
}

void MainWindow::OnTimer5() {
    // A line whose adapter or device server went away under the polls is told here, once;
    // a transfer, search or flash under way tells it in its own report.
    if (!ForegroundLineUse::Active()) {
        if (std::string notice = TakeFailedLineNotice(); !notice.empty()) ShowError(notice);
    }
    if (NetworkConnected) {
        SetPaneText(kPaneLine, WindowText("ID_LINE_CN"));
        wasConnected_ = true;
        QTreeWidgetItem* current = stationTree_->currentItem();
        for (QTreeWidgetItem* item : stationTree_->stationItems()) {
            const bool online = StationOnline && item->text(0) == lastStation_;
            StationTree::SetItemImage(item, online ? kImageStationOnline : kImageStation);
            // The selected station's state, whichever way it last changed.
            if (item == current)
                SetPaneText(kPaneStationState, WindowText(online ? "ID_LINE_ON" : "ID_LINE_OFF"));
        }
    } else if (!TransferRunning) {
        SetPaneText(kPaneLine, WindowText("ID_LINE_DC"));
        if (wasConnected_) {
            for (QTreeWidgetItem* item : stationTree_->stationItems())
                StationTree::SetItemImage(item, kImageStation);
            SetPaneText(kPaneStationState, WindowText("ID_LINE_ROOT"));
            wasConnected_ = false;
        }
    }
    RefreshCommandStates();
}

}  // namespace velmora
