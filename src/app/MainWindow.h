// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: menu, toolbar, status bar and the splitter with the station tree (left) and
// the station view (right). Every command, whichever way it is started (menu, toolbar, the
// tree's context menu, a shortcut), goes through RunCommand, which runs it only while the
// enablement allows it.
#pragma once

#include <QMainWindow>

#include <map>
#include <string>
#include <vector>

#include "program/app_state.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;

namespace velmora {

class StationTree;
class StationRegistry;
class StationView;
class LineTrafficWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = kAppTitle;
    // Status bar panes after the message pane 0.
    static constexpr int kPaneCount = 7;
    static constexpr int kPaneStationName = 2;
    static constexpr int kPaneStationState = 4;
    static constexpr int kPaneLine = 6;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Not owned; the tree and the list are filled from it at once.
    void SetRegistry(StationRegistry* doc);
    StationRegistry* registry() const { return registry_; }

    // Commands whose handler exists in this build. The others are shown, with their prompt,
    // and stay disabled.
    static bool CommandAvailable(int command);
    // Whether a command may be started now.
    bool IsCommandEnabled(int command) const;
    // Starts a command if it may be started now; otherwise does nothing.
    void RunCommand(int command);

    // Applies the registry's change flags to the views (a station added or deleted).
    void ApplyRegistryChanges();
    // Sets every command's enabled state from the enablement (timer 5 and menus call this).
    void RefreshCommandStates();
    // The status-bar prompt of a command: its own text, or for a greyed one what would enable
    // it ("Not available now: disconnect the line; select a station").
    QString CommandPrompt(int command, const QString& prompt) const;

    QAction* action(int command) const;
    QMenu* menu(int index) const;  // 0 System ... 4 Help
    QToolBar* toolBar() const { return toolBar_; }
    QSplitter* splitter() const { return splitter_; }
    StationTree* stationTree() const { return stationTree_; }
    StationView* stationView() const { return stationView_; }
    // The Line Traffic window once it was opened.
    LineTrafficWindow* trafficWindow() const { return trafficWindow_; }

    // Shows the window where the operator left it (setting.ini, section Window); at the first
    // start, or when that place is on no screen now, maximised on the whole screen.
    void ShowAtStart();
    // The text a status bar pane shows (pane 0: the prompt in view, or the idle text).
    QString PaneText(int pane) const;
    void SetPaneText(int pane, const QString& text);

  protected:
    // Remembers the window's place in setting.ini.
    void closeEvent(QCloseEvent* event) override;

  private:
    // The station tree wide enough for its longest name.
    void FitTreeToNames();
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void OnTimer5();
    void OnSelectionChanged(bool root, const QString& station);

    // Handlers, one per command.
    void OnAddSlave();
    void OnDeleteSlave();
    void OnHelpContents();
    void OnAbout();
    void OnLineTraffic();
    void OnPlantBackup();
    void OnRestoreBackup();
    // The line and transfer commands.
    void OnConnectAndUpload();
    void OnConnection();
    void OnDisconnection();
    void OnUpload();
    void OnDownload();
    // The settings dialog on the ports present; false when there is none or it was cancelled.
    // On OK the chosen settings are stored in COMOption and returned, with the port names in
    // the order of their numbers.
    bool RunSettingsDialog(std::vector<std::string>& portNames, int& portNumber, int& baudRate);
    // Upload or Download of the selected station's whole table, after the operator's Yes.
    void TransferSelectedStation(bool upload);
    // Handlers of the file tools and the firmware update, filled in by their workflows.
    void OnFirmwareUpdate();
    void OnManagement();
    void OnCompare();
    void OnCompareConverter();
    void OnReport();
    void OnImport();
    void OnExport();

    StationRegistry* registry_ = nullptr;
    std::map<int, QAction*> actions_;
    QMenu* menus_[5] = {};
    QToolBar* toolBar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    StationTree* stationTree_ = nullptr;
    StationView* stationView_ = nullptr;
    QLabel* panes_[kPaneCount] = {};
    QTimer* timer5_ = nullptr;
    LineTrafficWindow* trafficWindow_ = nullptr;
    bool wasConnected_ = false;
    QString lastStation_;  // the station selected most recently
};

}  // namespace velmora
