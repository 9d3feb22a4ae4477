// SPDX-License-Identifier: GPL-3.0-or-later
// The right-hand view of the main window: the station list while the tree's root is selected,
// otherwise the two-page sheet of the selected station (parameter page and status page).
// Timer 1 follows the selection, rebuilds the list when the registry changed and tracks the
// active page; timer 3 drives the station online check.
#pragma once

#include <QWidget>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "program/app_state.h"
#include "stations/station_line.h"

class QTabWidget;
class QTableWidget;
class QTimer;

namespace velmora {

class StationRegistry;

class StationView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kListId = 1031;
    // Pages of the sheet.
    static constexpr int kParameterPage = 0;
    static constexpr int kStatusPage = 1;
    // The form's own size: neither the list nor the sheet is laid out smaller.
    static constexpr int kFormWidth = 560;
    static constexpr int kFormHeight = 380;

    explicit StationView(QWidget* parent = nullptr);
    ~StationView() override;

    // Not owned; the list is rebuilt from it at once.
    void SetRegistry(StationRegistry* doc);

    // The tree's selection moved (applied by the next tick of timer 1).
    void OnSelectionChanged(bool root, const QString& station);

    // Deletes all rows and adds one per NodeTable row.
    void RebuildStationList();
    // Column 6: the online state of the station selected last, while the line is connected.
    void RefreshOnlineColumn();

    // Puts a page into the sheet in place of the one there, keeping its tab label. The view
    // takes ownership; the page it replaces is deleted.
    void SetPage(int index, QWidget* page);
    QWidget* page(int index) const;

    // The station online check plugs in here. While the line is connected and the status page
    // does not poll by itself, timer 3 calls `tick` (start at most one check, compare versions
    // once identified); on the first tick after the line was closed it calls `lineClosed`
    // (forget the polling bookkeeping). Either may be empty. The view starts with the station
    // online check below; tests put their own in.
    struct OnlineCheck {
        std::function<void()> tick;
        std::function<void()> lineClosed;
    };
    void SetOnlineCheck(OnlineCheck check);
    OnlineCheck StationOnlineCheck();

    // Stops timer 3 and waits for a check pass still on the line (its box, if it gave up, is
    // shown meanwhile). The main window calls it before it goes.
    void StopOnlineCheck();

    // Before the operator leaves the selected converter (see StatusPage::MayLeaveMotor): true to
    // go on; true at once when the status page is not the program's own.
    bool MayLeaveMotor();

    QTableWidget* stationList() const { return list_; }
    QTabWidget* sheet() const { return tabs_; }
    bool rootSelected() const { return rootSelected_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnTimer1();
    void OnTimer3();
    void LayoutContents();
    void SetColumnWidths();
    void ClearOnlineColumn();
    // One tick of the station online check: a pass on a worker when none runs, and the version
    // comparison once the station is confirmed.
    void OnlineCheckTick();
    void JoinCheckWorker();

    StationRegistry* registry_ = nullptr;
    QTableWidget* list_ = nullptr;
    QWidget* sheetFrame_ = nullptr;  // the sheet: tab control and pages
    QTabWidget* tabs_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* timer3_ = nullptr;
    OnlineCheck onlineCheck_;

    bool selectionChanged_ = false;
    bool rootSelected_ = true;
    QString lastStation_;  // the station selected most recently
    bool statusPageWasActive_ = false;
    bool polling_ = false;  // timer 3 saw the line connected

    // The station the online check polls: the one selected most recently (the check goes on
    // with it while the tree's root is selected).
    SelectedStation checkedStation_;
    // Its own line, when it has one: while another line is open it is not polled there (a
    // converter at the same address on that line is not this station's), and it is told once.
    std::optional<StationLine> checkedLine_;
    bool otherLineTold_ = false;
    std::thread checkWorker_;
    std::atomic<int> checkFailures_{0};
    // Counts selection changes, so that a pass can tell it ended after its station was left.
    std::atomic<int> selectionCount_{0};
    bool versionsCompared_ = false;
};

}  // namespace velmora
