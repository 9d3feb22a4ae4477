#include "app/app_state.h"
// The main window: menu, toolbar, status bar and the splitter with the station tree (left) and
#include "app/app_state.h"
// the station view (right). Every command, whichever way it is started (menu, toolbar, the
#include "app/app_state.h"
// tree's context menu, a shortcut), goes through RunCommand, which runs it only while the
#include "app/app_state.h"
// enablement allows it.
#include "app/app_state.h"
#pragma once
#include "app/app_state.h"

#include <QMainWindow>
#include "app/app_state.h"

#include <map>
#include "app/app_state.h"

#include "app/app_state.h"
class QAction;
#include "app/app_state.h"
class QLabel;
#include "app/app_state.h"
class QMenu;
#include "app/app_state.h"
class QSplitter;
#include "app/app_state.h"
class QTimer;
#include "app/app_state.h"
class QToolBar;
#include "app/app_state.h"

#include "app/app_state.h"
namespace velmora {
#include "app/app_state.h"

#include "app/app_state.h"
class CLeftView;
#include "app/app_state.h"
class CVelmoraDoc;
#include "app/app_state.h"
class CVelmoraView;
#include "app/app_state.h"

#include "app/app_state.h"
class CMainFrame : public QMainWindow {
#include "app/app_state.h"
    Q_OBJECT
#include "app/app_state.h"
  public:
#include "app/app_state.h"
    static constexpr const char* kTitle = kAppTitle;
#include "app/app_state.h"
    // Status bar panes after the message pane 0.
#include "app/app_state.h"
    static constexpr int kPaneCount = 7;
#include "app/app_state.h"
    static constexpr int kPaneStationName = 2;
#include "app/app_state.h"
    static constexpr int kPaneStationState = 4;
#include "app/app_state.h"
    static constexpr int kPaneLine = 6;
#include "app/app_state.h"

#include "app/app_state.h"
    explicit CMainFrame(QWidget* parent = nullptr);
#include "app/app_state.h"
    ~CMainFrame() override;
#include "app/app_state.h"

#include "app/app_state.h"
    // Not owned; the tree and the list are filled from it at once.
#include "app/app_state.h"
    void SetDocument(CVelmoraDoc* doc);
#include "app/app_state.h"
    CVelmoraDoc* document() const {
        return doc_;
    }
#include "app/app_state.h"

#include "app/app_state.h"
    // Commands whose handler exists in this build. The others are shown, with their prompt,
#include "app/app_state.h"
    // and stay disabled.
#include "app/app_state.h"
    static bool CommandAvailable(int command);
#include "app/app_state.h"
    // Whether a command may be started now.
#include "app/app_state.h"
    bool IsCommandEnabled(int command) const;
#include "app/app_state.h"
    // Starts a command if it may be started now; otherwise does nothing.
#include "app/app_state.h"
    void RunCommand(int command);
#include "app/app_state.h"

#include "app/app_state.h"
    // Applies the document's change flags to the views (a station added or deleted).
#include "app/app_state.h"
    void UpdateAllViews();
#include "app/app_state.h"
    // Sets every command's enabled state from the enablement (timer 5 and menus call this).
#include "app/app_state.h"
    void RefreshCommandStates();
#include "app/app_state.h"

#include "app/app_state.h"
    QAction* action(int command) const;
#include "app/app_state.h"
    QMenu* menu(int index) const;  // 0 System ... 4 Help
#include "app/app_state.h"
    QToolBar* toolBar() const {
        return toolBar_;
    }
#include "app/app_state.h"
    CLeftView* leftView() const {
        return leftView_;
    }
#include "app/app_state.h"
    CVelmoraView* rightView() const {
        return rightView_;
    }
#include "app/app_state.h"
    // The text a status bar pane shows (pane 0: the prompt in view, or the idle text).
#include "app/app_state.h"
    QString PaneText(int pane) const;
#include "app/app_state.h"
    void SetPaneText(int pane, const QString& text);
#include "app/app_state.h"

#include "app/app_state.h"
  private:
#include "app/app_state.h"
    void CreateActions();
#include "app/app_state.h"
    void CreateMenus();
#include "app/app_state.h"
    void CreateToolBar();
#include "app/app_state.h"
    void CreateStatusBar();
#include "app/app_state.h"
    void OnTimer5();
#include "app/app_state.h"
    void OnSelectionChanged(bool root, const QString& station);
#include "app/app_state.h"

#include "app/app_state.h"
    // Handlers, one per command.
#include "app/app_state.h"
    void OnAddSlave();
#include "app/app_state.h"
    void OnDeleteSlave();
#include "app/app_state.h"
    void OnHelpContents();
#include "app/app_state.h"
    void OnAbout();
#include "app/app_state.h"
    // Handlers of the line, transfer and file-tool commands, filled in by their workflows.
#include "app/app_state.h"
    void OnConnectAndUpload();
#include "app/app_state.h"
    void OnConnection();
#include "app/app_state.h"
    void OnDisconnection();
#include "app/app_state.h"
    void OnUpload();
#include "app/app_state.h"
    void OnDownload();
#include "app/app_state.h"
    void OnFirmwareUpdate();
#include "app/app_state.h"
    void OnManagement();
#include "app/app_state.h"
    void OnCompare();
#include "app/app_state.h"
    void OnImport();
#include "app/app_state.h"
    void OnExport();
#include "app/app_state.h"

#include "app/app_state.h"
    CVelmoraDoc* doc_ = nullptr;
#include "app/app_state.h"
    std::map<int, QAction*> actions_;
#include "app/app_state.h"
    QMenu* menus_[5] = {};
#include "app/app_state.h"
    QToolBar* toolBar_ = nullptr;
#include "app/app_state.h"
    QSplitter* splitter_ = nullptr;
#include "app/app_state.h"
    CLeftView* leftView_ = nullptr;
#include "app/app_state.h"
    CVelmoraView* rightView_ = nullptr;
#include "app/app_state.h"
    QLabel* panes_[kPaneCount] = {};
#include "app/app_state.h"
    QTimer* timer5_ = nullptr;
#include "app/app_state.h"
    bool wasConnected_ = false;
#include "app/app_state.h"
    QString lastStation_;  // the station selected most recently
#include "app/app_state.h"
};
#include "app/app_state.h"

#include "app/app_state.h"
}  // namespace velmora
