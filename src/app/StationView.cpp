// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StationView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>

#include "app/MainWindow.h"
#include "base/text.h"
#include "comm/line_port.h"
#include "comm/serial_port.h"
#include "pages/ParameterPage.h"
#include "program/app_state.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "stations/online_check.h"
#include "stations/station_line.h"
#include "stations/station_registry.h"
#include "status/StatusPage.h"
#include "widgets/FileChooser.h"
#include "widgets/ReportList.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// The form holds no captioned controls of its own; its list and sheet are labelled by key.
constexpr DialogCaptions kCaptions{101, false, {}};

constexpr int kColumnCount = 9;
// Logical index of the online column. Because the header lets sections be moved, item(r, 6) still
// means this column wherever the operator drags it; column 1 holds the shown name that OnlineText
// compares.
constexpr int kOnlineColumn = 6;

QTableWidgetItem* CentredItem(const QString& text) {
    // The item is handed to setItem, and the table takes ownership of it.
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

StationView::StationView(QWidget* parent) : QWidget(parent) {
    list_ = new QTableWidget(0, kColumnCount, this);
    SetControlId(list_, kListId);
    // The order of these keys must match the cells in RebuildStationList: index 7 is the station
    // line and index 8 the comment, under keys _8 and _7 as written.
    static const char* const kColumnKeys[kColumnCount] = {
        "ID_View_ListColumn_0", "ID_View_ListColumn_1", "ID_View_ListColumn_2",
        "ID_View_ListColumn_3", "ID_View_ListColumn_4", "ID_View_ListColumn_5",
        "ID_View_ListColumn_6", "ID_View_ListColumn_8", "ID_View_ListColumn_7"};
    QStringList headings;
    for (const char* key : kColumnKeys)
        headings << WindowText(key);
    list_->setHorizontalHeaderLabels(headings);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    list_->horizontalHeader()->setSectionsMovable(true);
    list_->horizontalHeader()->setStretchLastSection(false);
    // The column widths follow the list's client width.
    SetUpReportList(list_, this);

    sheetFrame_ = new QWidget(this);
    tabs_ = new QTabWidget(sheetFrame_);
    tabs_->addTab(new ParameterPage, WindowText("IDD131_Title"));
    tabs_->addTab(new StatusPage, WindowText("IDD130_Title"));
    // The view starts with the root selected, so the list shows and the sheet stays hidden until
    // timer 1 applies a station selection.
    sheetFrame_->hide();

    Relabel(this, kCaptions.dialog);

    timer1_ = new QTimer(this);
    connect(timer1_, &QTimer::timeout, this, &StationView::OnTimer1);
    // Timer 1 polls the flags set by OnSelectionChanged and by the registry every 10 ms; the view
    // is changed only there, never in the handler.
    timer1_->start(10);
    // The default check is installed before timer 3 runs, so its first tick has a check to call;
    // SetOnlineCheck can replace it later.
    onlineCheck_ = StationOnlineCheck();
    timer3_ = new QTimer(this);
    connect(timer3_, &QTimer::timeout, this, &StationView::OnTimer3);
    timer3_->start(10);
    LayoutContents();
}

StationView::~StationView() {
    // Destroying a std::thread that is still joinable calls std::terminate, so the worker is
    // stopped and joined here.
    StopOnlineCheck();
}

void StationView::SetRegistry(StationRegistry* doc) {
    registry_ = doc;
    RebuildStationList();
}

void StationView::OnSelectionChanged(bool root, const QString& station) {
    rootSelected_ = root;
    if (!root) {
        lastStation_ = station;
        // The polled station comes from AppState, not from `station`; `station` only names the row
        // whose online column shows. For the root, checkedStation_ is kept, so checking goes on
        // with the last station.
        checkedStation_ = AppState::Get().Selected();
        checkedLine_.reset();
        otherLineTold_ = false;
        // With no registry or a failed lookup, checkedLine_ stays empty, and OnTheOpenLine then
        // accepts whatever line is open.
        if (registry_)
            if (Result<std::optional<StationLine>> own =
                    StoredStationLine(registry_->userDb(), checkedStation_.table);
                own)
                checkedLine_ = *own;
        versionsCompared_ = false;
        // A running worker compares its captured count with this one to tell that its station was
        // left while it ran.
        ++selectionCount_;
        checkFailures_ = 0;  // a newly selected station starts offline
    }
    selectionChanged_ = true;
}

void StationView::SetOnlineCheck(OnlineCheck check) {
    onlineCheck_ = std::move(check);
}

bool StationView::MayLeaveMotor() {
    auto* status = qobject_cast<StatusPage*>(page(kStatusPage));
    // qobject_cast yields null when SetPage put some other widget in the status slot; the answer
    // is then true at once.
    return !status || status->MayLeaveMotor();
}

QWidget* StationView::page(int index) const {
    return tabs_->widget(index);
}

void StationView::SetPage(int index, QWidget* newPage) {
    // An out-of-range index or a null page is ignored, and the caller keeps ownership of newPage.
    if (index < 0 || index >= tabs_->count() || !newPage) return;
    // Blocks currentChanged and similar signals while the tab is removed and put back.
    QSignalBlocker block(tabs_);
    const bool wasCurrent = tabs_->currentIndex() == index;
    const QString label = tabs_->tabText(index);
    QWidget* old = tabs_->widget(index);
    tabs_->removeTab(index);
    tabs_->insertTab(index, newPage, label);
    if (wasCurrent) tabs_->setCurrentIndex(index);
    // removeTab does not delete the widget, so the old page is deleted here, after it has left the
    // tab control.
    delete old;
}

// ---- layout ----------------------------------------------------------------------------------

void StationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutContents();
}

void StationView::LayoutContents() {
    // The children are never laid out below the form size; in a 400-wide view the list is still
    // 520 wide and is clipped.
    const int w = std::max(width(), kFormWidth);
    const int h = std::max(height(), kFormHeight);
    list_->setGeometry(20, 20, w - 40, h - 40);
    sheetFrame_->setGeometry(0, 0, w, h);
    tabs_->setGeometry(6, 6, w - 12, h - 12);
}

bool StationView::eventFilter(QObject* watched, QEvent* event) {
    // Only viewport resizes recompute the widths; every event still goes on to the base filter.
    if (watched == list_->viewport() && event->type() == QEvent::Resize) SetColumnWidths();
    return QWidget::eventFilter(watched, event);
}

void StationView::SetColumnWidths() {
    const int w = list_->viewport()->width();
    // Example with w = 800: 40, 80, 80, 80, 160, 80, 80, 100, and the last gets 800 − 40 − 560 −
    // 100 − 2 = 98, so the columns fill all but 2 px. The last width is clamped at 0 when the view
    // is very narrow.
    const int widths[kColumnCount] = {
        w / 20, w / 10, w / 10,
        w / 10, w / 5,  w / 10,
        w / 10, w / 8,  std::max(0, w - w / 20 - 7 * (w / 10) - w / 8 - 2)};
    for (int column = 0; column < kColumnCount; ++column)
        list_->horizontalHeader()->resizeSection(column, widths[column]);
}

// ---- station list ----------------------------------------------------------------------------

namespace {

// The text of column 6 for a station: its state while the line is connected and it is the
// station selected last; empty otherwise.
QString OnlineText(const QString& station, const QString& lastStation) {
    // Matching is by the shown name (NamePart of nodeName) against lastStation_, so two stations
    // with the same shown name would both show the state.
    if (!NetworkConnected || lastStation.isEmpty() || station != lastStation) return {};
    return StationOnline ? WindowText("ID_onlineshown") : WindowText("ID_offlineshown");
}

}  // namespace

void StationView::RebuildStationList() {
    // The rows are cleared first, so a registry error leaves an empty list after ShowError has
    // been shown.
    list_->setRowCount(0);
    if (!registry_) return;
    Result<std::vector<StationRow>> rows = registry_->Stations();
    if (!rows) {
        ShowError(rows.error());
        return;
    }
    Result<std::map<std::string, StationLine>> lines = StationLines(registry_->userDb());
    if (!lines) {
        ShowError(lines.error());
        return;
    }
    list_->setRowCount(static_cast<int>(rows->size()));
    for (int r = 0; r < static_cast<int>(rows->size()); ++r) {
        const StationRow& row = (*rows)[r];
        const QString name = QString::fromStdString(NamePart(row.nodeName));
        // operator[] on the local map gives a station without its own line a default StationLine.
        const QString cells[kColumnCount] = {
            QString::number(r + 1),
            name,
            QString::fromStdString(row.address),
            QString::fromStdString(row.version),
            QString::fromStdString(row.power),
            QString::fromStdString(NamePart(row.parameter)),
            OnlineText(name, lastStation_),
            QString::fromStdString(StationLineShown((*lines)[row.nodeName])),
            row.comment.empty() ? QStringLiteral("---") : QString::fromStdString(row.comment)};
        for (int column = 0; column < kColumnCount; ++column)
            list_->setItem(r, column, CentredItem(cells[column]));
    }
}

void StationView::RefreshOnlineColumn() {
    // Only cells whose text differs are written, so the refresh on every timer-3 tick leaves
    // unchanged items alone.
    for (int r = 0; r < list_->rowCount(); ++r) {
        QTableWidgetItem* name = list_->item(r, 1);
        QTableWidgetItem* state = list_->item(r, kOnlineColumn);
        // Skips rows whose name or state item is missing.
        if (!name || !state) continue;
        const QString text = OnlineText(name->text(), lastStation_);
        if (state->text() != text) state->setText(text);
    }
}

void StationView::ClearOnlineColumn() {
    for (int r = 0; r < list_->rowCount(); ++r)
        if (QTableWidgetItem* state = list_->item(r, kOnlineColumn)) state->setText({});
}

// ---- timers ----------------------------------------------------------------------------------

void StationView::OnTimer1() {
    // The selection is applied once per change, whatever number of OnSelectionChanged calls came
    // before the tick.
    if (selectionChanged_) {
        selectionChanged_ = false;
        sheetFrame_->hide();
        QString title = MainWindow::kTitle;
        if (!rootSelected_)
            title += " - " + QString::fromStdString(NamePart(AppState::Get().Selected().table));
        window()->setWindowTitle(title);
        // Exactly one of the list and the sheet is visible after this.
        list_->setVisible(rootSelected_);
        sheetFrame_->setVisible(!rootSelected_);
    }
    // exchange(false) reads and clears in one step, so a change flagged between a separate read
    // and clear would not be lost.
    if (registry_ && registry_->StationListChanged.exchange(false)) RebuildStationList();
    // StatusPageActive is written on every tick; the Shown flags are set only when the active page
    // switches. Since statusPageWasActive_ starts false, a first display on the parameter page
    // raises nothing.
    if (!sheetFrame_->isHidden()) {
        const bool statusActive = tabs_->currentIndex() == kStatusPage;
        StatusPageActive = statusActive;
        if (statusActive != statusPageWasActive_) {
            statusPageWasActive_ = statusActive;
            if (statusActive)
                StatusPageShown = true;
            else
                ParameterPageShown = true;
        }
    }
}

void StationView::OnTimer3() {
    if (!NetworkConnected) {
        // The column is cleared and lineClosed called only on the first tick after the line drops;
        // later disconnected ticks do nothing.
        if (polling_) {
            polling_ = false;
            ClearOnlineColumn();
            if (onlineCheck_.lineClosed) onlineCheck_.lineClosed();
        }
        return;
    }
    // While the status page polls by itself, the view neither ticks the check nor refreshes the
    // column.
    if (StatusPageMonitoring) return;
    polling_ = true;
    if (onlineCheck_.tick) onlineCheck_.tick();
    // The column is refreshed only while the list is the visible half.
    if (rootSelected_) RefreshOnlineColumn();
}

}  // namespace velmora

namespace velmora {

// ---- station online check --------------------------------------------------------------------

StationView::OnlineCheck StationView::StationOnlineCheck() {
    return {[this] { OnlineCheckTick(); },
            [this] {
                // A later connection starts with no failures counted and compares versions again.
                checkFailures_ = 0;
                versionsCompared_ = false;
            }};
}

// True unless the station has a line of its own and the line open is another one.
static bool OnTheOpenLine(const std::optional<StationLine>& own) {
    // A station with its own line matches only when the port, the baud rate and the format of the
    // open line all equal it.
    if (!own) return true;
    const OpenedLine open = ProgramLine().Opened();
    return SamePort(open.port, own->port) && open.baudRate == own->baudRate &&
           open.format == own->format;
}

void StationView::OnlineCheckTick() {
    // Losing the confirmation makes the version comparison run again once the station is confirmed
    // anew.
    if (!StationConfirmed) versionsCompared_ = false;
    if (SerialPort::IsOpen() && !OnTheOpenLine(checkedLine_)) {
        // On another line, the station is forced offline on every tick. The note is shown once per
        // selection, since OnSelectionChanged resets otherLineTold_.
        StationOnline = false;
        StationConfirmed = false;
        ConverterRunning = false;
        if (!otherLineTold_) {
            otherLineTold_ = true;
            // *checkedLine_ holds a value here: OnTheOpenLine returns true when it is empty, so
            // this branch is reached only with a line.
            ShowStatusNote(
                this, WindowText("ID_OTHER_LINE")
                          .replace("%s", QString::fromStdString(checkedStation_.node))
                          .replace("%l", QString::fromStdString(StationLineShown(*checkedLine_))));
        }
        return;
    }
    // Connected without an open port there is nothing to poll.
    if (PollWorkerIdle && SerialPort::IsOpen() && ClaimOnlineCheck()) {
        // The previous worker is joined before checkWorker_ is assigned again, because assigning
        // to a joinable std::thread terminates.
        JoinCheckWorker();
        const int address = static_cast<int>(LeadingInt(checkedStation_.address));
        // A pass that gives up drops the line and raises its box through the prompt sink, which
        // shows it on this thread while the worker waits.
        checkWorker_ = std::thread([this, address, power = checkedStation_.power,
                                    versions = AppState::Get().Versions(),
                                    selection = selectionCount_.load()] {
            // Power, versions and the selection count are copied when the pass starts, so later
            // selections do not change what the pass checks.
            OnlineCheckResult result = RunOnlineCheck(address, power, versions, checkFailures_);
            // What a pass found out about a station no longer selected is not the state of
            // the one selected now: leave that offline, as the selection made it.
            if (selection != selectionCount_ && (result == OnlineCheckResult::Identified ||
                                                 result == OnlineCheckResult::StatusRead)) {
                StationOnline = false;
                StationConfirmed = false;
                ConverterRunning = false;
            }
        });
    }
    // Runs once per confirmation: the checked station's stored version against the version of the
    // connected converter.
    if (StationConfirmed && !versionsCompared_) {
        UpdateVersionFlags(checkedStation_.version, AppState::Get().Connected().version,
                           AppState::Get().Versions());
        versionsCompared_ = true;
    }
}

void StationView::JoinCheckWorker() {
    if (checkWorker_.joinable()) checkWorker_.join();
}

void StationView::StopOnlineCheck() {
    // The timer is stopped first, so no new pass starts while the wait below runs.
    timer3_->stop();
    if (!checkWorker_.joinable()) return;
    // Not a plain join: a pass that gave up waits for its box on this thread.
    while (!ListPollIdle) {
        // Events other than user input are handled, so the box a pass raises through the prompt
        // sink can be shown and answered; the 5 ms sleep keeps the wait from spinning.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    checkWorker_.join();
}

}  // namespace velmora
