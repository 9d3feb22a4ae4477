// SPDX-License-Identifier: GPL-3.0-or-later
// The station tree on the left of the main window: the root item and one item per station.
// Selecting an item selects the current station; a right click on an item opens the station
// context menu, whose commands go to the main window.
#pragma once

#include <QTreeWidget>

#include <functional>
#include <map>

class QMenu;

namespace velmora {

class StationRegistry;

class StationTree : public QTreeWidget {
    Q_OBJECT
  public:
    explicit StationTree(QWidget* parent = nullptr);

    // Not owned; the tree is built from it at once.
    void SetRegistry(StationRegistry* doc);
    // Deletes every item and inserts the root and one item per NodeTable row; selects the root.
    void Build();
    // Applies the registry's StationAdded and StationDeleted flags, clearing each one.
    void ApplyRegistryChanges();

    // Which commands the context menu may offer now (the main window's enablement).
    void SetCommandFilter(std::function<bool(int)> enabled);
    // Asked before a click or key of the operator's moves the selection away from a station
    // (its motor may run under line control); false leaves the selection where it was. A left
    // click or key is asked about once it has been handled, a right click at once.
    void SetLeaveGuard(std::function<bool()> mayLeave);

    // The width the tree needs to show every name whole, with its frame and a scroll bar.
    int NameWidth() const;
    // Widens the tree's part of its splitter to NameWidth, up to a third of the window's width;
    // never narrows what the operator has widened. A name cut at the cap shows whole in its
    // tooltip.
    void FitToNames();

    QTreeWidgetItem* root() const { return root_; }
    bool rootSelected() const;
    // The station items in tree order.
    QList<QTreeWidgetItem*> stationItems() const;
    // The item recorded for a station address, or nullptr.
    QTreeWidgetItem* itemOfAddress(int address) const;

    // Tree image of an item (kImageRoot, kImageStation, kImageStationOnline).
    static int ItemImage(const QTreeWidgetItem* item);
    static void SetItemImage(QTreeWidgetItem* item, int image);

    QMenu* contextMenu() const { return contextMenu_; }

  signals:
    // The selection moved: to the root (root true, station empty) or to a station.
    void selectionChanged(bool root, const QString& station);
    // A context menu command (command ids of program/commands.h).
    void commandRequested(int command);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Dragging over the items moves the selection too.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void OnCurrentItemChanged(QTreeWidgetItem* current);
    // The selection moves to `current`: the registry, the flags and the main window follow.
    void Commit(QTreeWidgetItem* current);
    // Asks the leave guard about the item the operator moved to.
    void AskBeforeLeaving();
    // Runs a base event handler as the operator's move of the selection.
    template <class Handler>
    void AsOperatorMove(Handler handler);
    void BuildContextMenu();
    // True when the point is on an item's picture or label, not beside it.
    bool HitsItem(const QPoint& viewportPos) const;
    void Forget(QTreeWidgetItem* item);
    QTreeWidgetItem* NewStationItem(const std::string& name);

    StationRegistry* registry_ = nullptr;
    QTreeWidgetItem* root_ = nullptr;
    std::map<int, QTreeWidgetItem*> byAddress_;
    QMenu* contextMenu_ = nullptr;
    std::function<bool(int)> commandEnabled_;
    bool menuAllowed_ = false;
    std::function<bool()> mayLeave_;
    QTreeWidgetItem* committed_ = nullptr;  // the item the registry and the window follow
    bool operatorMove_ = false;             // a click or key of the operator's is handled
    bool askPending_ = false;
};

}  // namespace velmora
