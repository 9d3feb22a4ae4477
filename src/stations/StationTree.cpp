// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/StationTree.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "program/commands.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "stations/station_registry.h"
#include "widgets/Icons.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// The item's tree image number is stored under this role next to the display text, so ItemImage
// can read back which picture was set. An item never given an image reads as 0, because the
// missing value converts to 0.
constexpr int kImageRole = Qt::UserRole + 1;
// Room after the longest name, so that it does not touch the splitter.
constexpr int kNameMargin = 8;

}  // namespace

// The view is one column with a hidden header: the root plus its station children. Every change of
// the current item, whether made by code or by the operator, passes through OnCurrentItemChanged,
// which either commits at once or defers to the leave guard.
StationTree::StationTree(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    header()->hide();
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnCurrentItemChanged(current); });
    // The menu is built once here. Its actions' enablement is recomputed each time it opens, so
    // SetCommandFilter may be called at any later time.
    BuildContextMenu();
}

// Replacing the registry rebuilds the tree at once. With a null registry only the root is
// inserted.
void StationTree::SetRegistry(StationRegistry* doc) {
    registry_ = doc;
    Build();
}

void StationTree::SetCommandFilter(std::function<bool(int)> enabled) {
    commandEnabled_ = std::move(enabled);
}

void StationTree::SetLeaveGuard(std::function<bool()> mayLeave) {
    mayLeave_ = std::move(mayLeave);
}

// A null item reads as -1.
int StationTree::ItemImage(const QTreeWidgetItem* item) {
    return item ? item->data(0, kImageRole).toInt() : -1;
}

// The number and the matching icon are stored together, so ItemImage and the shown picture agree.
// Setting the image an item already has does nothing.
void StationTree::SetItemImage(QTreeWidgetItem* item, int image) {
    if (!item || ItemImage(item) == image) return;
    item->setData(0, kImageRole, image);
    item->setIcon(0, TreeIcon(image));
}

void StationTree::Build() {
    {
        // The items going away must not select anything on their way out.
        QSignalBlocker block(this);
        clear();
        // committed_ and byAddress_ still point at items that clear() has just deleted, so both
        // are reset before anything can read them.
        committed_ = nullptr;
        byAddress_.clear();
        root_ = new QTreeWidgetItem(this, {WindowText("ID_LeftView_Slave")});
        QFont bold = root_->font(0);
        bold.setBold(true);
        root_->setFont(0, bold);
        SetItemImage(root_, kImageRoot);
        if (registry_) {
            Result<std::vector<StationRow>> rows = registry_->Stations();
            // A failed station read is shown to the operator and leaves the root as the only item.
            // The rebuild still runs to its end.
            if (!rows) {
                ShowError(rows.error());
            } else {
                for (const StationRow& row : *rows) {
                    // The map is keyed by the row's address, while the item shows only the name
                    // part of the node name. ApplyRegistryChanges finds the deleted item through
                    // this map when the root is selected.
                    byAddress_[row.addressValue] = NewStationItem(NamePart(row.nodeName));
                }
            }
        }
        expandItem(root_);
    }
    // This is outside the blocker, so a change of the current item reaches OnCurrentItemChanged
    // and commits the root. operatorMove_ is false here, so the leave guard is not asked.
    setCurrentItem(root_);
    // This runs after the items exist, because NameWidth measures them.
    FitToNames();
}

QTreeWidgetItem* StationTree::NewStationItem(const std::string& name) {
    // The tooltip repeats the full name, so a name cut by FitToNames' width cap can still be read.
    const QString text = QString::fromStdString(name);
    auto* item = new QTreeWidgetItem(root_, {text});
    item->setToolTip(0, text);
    SetItemImage(item, kImageStation);
    return item;
}

void StationTree::ApplyRegistryChanges() {
    if (!registry_ || !root_) return;
    // Each flag is exchanged to false, so a change is applied once even if this runs again. The
    // lastAdded and lastDeleted fields are read only when their flag was set.
    if (registry_->StationAdded.exchange(false)) {
        QTreeWidgetItem* item = NewStationItem(registry_->lastAddedName);
        byAddress_[registry_->lastAddedAddress] = item;
        expandItem(root_);
        // No operator event is being handled, so making the new station current commits it
        // directly without the leave guard.
        setCurrentItem(item);
        FitToNames();
    }
    if (registry_->StationDeleted.exchange(false)) {
        // With the root selected, the deleted station is found by its address. Otherwise the
        // deleted station is taken to be the item currently selected.
        QTreeWidgetItem* gone =
            rootSelected() ? itemOfAddress(registry_->lastDeletedAddress) : currentItem();
        // Select the root first, so that removing the item does not select a neighbour.
        setCurrentItem(root_);
        // If selecting the root above did not commit, committed_ could still point at the item
        // about to be freed.
        if (gone == committed_) committed_ = root_;
        // A null result (an unknown address) deletes nothing, and the root itself is never
        // deleted.
        if (gone && gone != root_) {
            // Every map entry for the item is removed before it is freed, so itemOfAddress cannot
            // return a freed item.
            Forget(gone);
            delete gone;
        }
    }
}

void StationTree::Forget(QTreeWidgetItem* item) {
    // This is a full scan because the map is keyed by address, not by item. erase hands back the
    // next iterator, so removal skips no entry.
    for (auto it = byAddress_.begin(); it != byAddress_.end();) {
        if (it->second == item)
            it = byAddress_.erase(it);
        else
            ++it;
    }
}

// Example: items 150, frame 1, scroll bar 17 gives 150 + 2 + 17 + 8 = 177 pixels. The scroll bar
// is counted whether or not it is shown, so names are not cut once one appears.
int StationTree::NameWidth() const {
    // The widest item with its indentation and picture, as the view itself measures it.
    const int items = std::max(0, sizeHintForColumn(0));
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return items + 2 * frameWidth() + scrollBar + kNameMargin;
}

void StationTree::FitToNames() {
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    // The function acts only when the tree is the first of at least two splitter panes.
    if (!splitter || splitter->indexOf(this) != 0 || splitter->count() < 2) return;
    const QList<int> sizes = splitter->sizes();
    // Only the first two panes share the space. Example: sizes 120 and 680, NameWidth 177, window
    // 900: wanted = min(177, 300) = 177, which is more than 120, so the sizes become 177 and 623.
    const int total = sizes.value(0) + sizes.value(1);
    const int wanted = std::min(NameWidth(), window()->width() / 3);
    // The function stops when the two panes have no size yet, or when the tree is already at least
    // as wide, so a pane the operator has widened keeps its width.
    if (total <= 0 || wanted <= sizes.value(0)) return;
    splitter->setSizes({wanted, std::max(1, total - wanted)});
}

bool StationTree::rootSelected() const {
    QTreeWidgetItem* current = currentItem();
    // Having no current item counts as the root being selected.
    return !current || current == root_;
}

QList<QTreeWidgetItem*> StationTree::stationItems() const {
    QList<QTreeWidgetItem*> items;
    if (!root_) return items;
    for (int i = 0; i < root_->childCount(); ++i)
        items.append(root_->child(i));
    return items;
}

QTreeWidgetItem* StationTree::itemOfAddress(int address) const {
    auto it = byAddress_.find(address);
    return it == byAddress_.end() ? nullptr : it->second;
}

void StationTree::OnCurrentItemChanged(QTreeWidgetItem* current) {
    // Back on the station still followed (the operator moved away and back before being asked).
    if (!current || current == committed_) return;
    // Only a change made while an operator event is handled, away from a committed station, waits
    // for the guard. By then the view has already moved its current item, and AskBeforeLeaving
    // moves it back if leaving is refused.
    if (operatorMove_ && mayLeave_ && committed_ && committed_ != root_ && current != committed_) {
        // Not inside the view's own handling of the click or key: its box has an event loop.
        if (!askPending_) {
            // askPending_ folds several changes during one event, such as a drag over several
            // items, into one question about whichever item is current when the timer fires.
            askPending_ = true;
            // A zero timer runs after the current event handler has returned.
            QTimer::singleShot(0, this, &StationTree::AskBeforeLeaving);
        }
        return;
    }
    Commit(current);
}

void StationTree::AskBeforeLeaving() {
    askPending_ = false;
    QTreeWidgetItem* target = currentItem();
    // If the operator has meanwhile come back to the committed item, nothing is asked.
    if (!target || target == committed_) return;
    if (mayLeave_()) {
        Commit(target);
        return;
    }
    // The move back is blocked so it does not re-enter OnCurrentItemChanged. committed_ already
    // names that item, so nothing else has to follow.
    QSignalBlocker block(this);
    setCurrentItem(committed_);
}

template <class Handler>
void StationTree::AsOperatorMove(Handler handler) {
    // The flag covers only the base handler's call, so only selection changes it makes
    // synchronously count as the operator's.
    operatorMove_ = true;
    handler();
    operatorMove_ = false;
}

void StationTree::keyPressEvent(QKeyEvent* event) {
    AsOperatorMove([&] { QTreeWidget::keyPressEvent(event); });
}

void StationTree::mouseMoveEvent(QMouseEvent* event) {
    AsOperatorMove([&] { QTreeWidget::mouseMoveEvent(event); });
}

void StationTree::mouseReleaseEvent(QMouseEvent* event) {
    AsOperatorMove([&] { QTreeWidget::mouseReleaseEvent(event); });
}

void StationTree::mouseDoubleClickEvent(QMouseEvent* event) {
    AsOperatorMove([&] { QTreeWidget::mouseDoubleClickEvent(event); });
}

void StationTree::Commit(QTreeWidgetItem* current) {
    // committed_ is set first, so anything that reacts to the registry, the flags or the signal
    // already sees the new item.
    committed_ = current;
    const bool root = current == root_;
    const QString text = current->text(0);
    // While a deletion runs the registry keeps the station it is deleting.
    if (registry_ && !registry_->deletionRunning()) {
        if (root)
            registry_->SelectRoot(root_->text(0).toStdString());
        else
            registry_->SelectStation(text.toStdString());
    }
    if (!root) {
        // A newly selected station is offline until the online check has identified it.
        StationOnline = false;
        ConverterRunning = false;
        StationConfirmed = false;
    }
    // This flag is set for the root and for a station alike.
    StationSelectionChanged = true;
    emit selectionChanged(root, root ? QString() : text);
}

void StationTree::BuildContextMenu() {
    struct Entry {
        // A command of 0 marks a separator row.
        int command;
        const char* key;  // nullptr: the text stays as built
        const char* text;
        bool picture;
    };
    static const Entry kEntries[] = {
        {kCmdAddSlave, "ID_ADD_NODE", "Add...", true},
        {kCmdDeleteSlave, "ID_DEL_NODE", "Delete...", true},
        {0, nullptr, nullptr, false},
        {kCmdConnectAndUpload, "ID_COUP", "Connect and Upload", true},
        {kCmdConnection, "ID_COMPARASET", "Connect...", false},
        {kCmdUpload, "ID_UPLOAD", "Upload...", true},
        {kCmdDownload, "ID_CONFIGURE_DOWNLOAD", "Download...", true},
        {kCmdDisconnection, "ID_CONFIGURE_DISCONNECTION", "Disconnect", false},
        {0, nullptr, nullptr, false},
        {kCmdImport, nullptr, "Import...", true},
        {kCmdExport, nullptr, "Export...", true},
    };
    contextMenu_ = new QMenu(this);
    for (const Entry& e : kEntries) {
        if (e.command == 0) {
            contextMenu_->addSeparator();
            continue;
        }
        // Entries with a key take their text from WindowText; the others use the English text
        // written here.
        QAction* action = contextMenu_->addAction(e.key ? WindowText(e.key) : QString(e.text));
        action->setData(e.command);
        if (e.picture) action->setIcon(CommandIcon(e.command));
        // The id is copied into the lambda because `e` is a reference into the loop.
        const int command = e.command;
        connect(action, &QAction::triggered, this,
                [this, command] { emit commandRequested(command); });
    }
    // The main window's enablement decides, exactly as for its menu and toolbar.
    connect(contextMenu_, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : contextMenu_->actions())
            if (!action->isSeparator())
                action->setEnabled(commandEnabled_ && commandEnabled_(action->data().toInt()));
    });
}

// The check approximates the painted area from the cell's left edge: margins on both sides of the
// icon and of the text. Example: a focus frame margin of 2 gives margin 3; with icon 16 and text
// 60, right = left + 6 + 16 + 6 + 60 = left + 88.
bool StationTree::HitsItem(const QPoint& pos) const {
    QTreeWidgetItem* item = itemAt(pos);
    if (!item) return false;
    const QRect cell = visualItemRect(item);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // An item without an icon adds no icon width. Without an explicit view icon size, the style's
    // small icon size is used.
    const int iconWidth = item->icon(0).isNull() ? 0
                          : iconSize().isValid()
                              ? iconSize().width()
                              : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int textWidth = QFontMetrics(item->font(0)).horizontalAdvance(item->text(0));
    const int right = cell.left() + 2 * margin + iconWidth + 2 * margin + textWidth;
    return pos.x() >= cell.left() && pos.x() <= right;
}

void StationTree::mousePressEvent(QMouseEvent* event) {
    // Only right presses are handled here; other presses go to the base handler as operator moves.
    if (event->button() != Qt::RightButton) {
        AsOperatorMove([&] { QTreeWidget::mousePressEvent(event); });
        return;
    }
    const QPoint pos = event->position().toPoint();
    // menuAllowed_ carries the outcome to contextMenuEvent, which follows the press. The press is
    // accepted either way, so the base view does not act on it.
    menuAllowed_ = HitsItem(pos);
    event->accept();
    if (!menuAllowed_) return;
    QTreeWidgetItem* target = itemAt(pos);
    // The menu's commands work on the selected station: asked before the menu opens.
    if (mayLeave_ && committed_ && committed_ != root_ && target != committed_ && !mayLeave_()) {
        menuAllowed_ = false;
        return;
    }
    // operatorMove_ is false here, so this commits directly without asking the guard a second
    // time.
    setCurrentItem(target);
}

void StationTree::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // Menus opened from the keyboard are ignored. The flag is cleared before exec, so one allowed
    // press opens at most one menu.
    if (event->reason() != QContextMenuEvent::Mouse || !menuAllowed_) return;
    menuAllowed_ = false;
    contextMenu_->exec(event->globalPos());
}

}  // namespace velmora
