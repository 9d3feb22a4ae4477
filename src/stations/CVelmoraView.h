// The right-hand view of the main window: the station list while the tree's root is selected,
// otherwise the two-page sheet of the selected station (parameter page and status page).
// Timer 1 follows the selection, rebuilds the list when the registry changed and tracks the
// active page; timer 3 drives the station online check.
#pragma once

#include <QWidget>

#include <functional>

class QTabWidget;
class QTableWidget;
class QTimer;

namespace velmora {

class CVelmoraDoc;

class CVelmoraView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kListId = 1031;
    // Pages of the sheet.
    static constexpr int kParameterPage = 0;
    static constexpr int kStatusPage = 1;
    // The form's own size: neither the list nor the sheet is laid out smaller.
    static constexpr int kFormWidth = 560;
    static constexpr int kFormHeight = 380;

    explicit CVelmoraView(QWidget* parent = nullptr);

    // Not owned; the list is rebuilt from it at once.
    void SetDocument(CVelmoraDoc* doc);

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
    // (forget the polling bookkeeping). Either may be empty.
    struct OnlineCheck {
        std::function<void()> tick;
        std::function<void()> lineClosed;
    };
    void SetOnlineCheck(OnlineCheck check);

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

    CVelmoraDoc* doc_ = nullptr;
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
};

}  // namespace velmora
