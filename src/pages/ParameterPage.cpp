// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/ParameterPage.h"

#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

#include "pages/OptionDialog.h"
#include "pages/ValueDialog.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "widgets/ReportList.h"
#include "widgets/WindowTexts.h"
#include "workflows/DeleteGroupDialog.h"
#include "workflows/GroupDownloadDialog.h"
#include "workflows/GroupUploadDialog.h"
#include "workflows/NewGroupDialog.h"
#include "workflows/TransferDialog.h"
#include "workflows/customer_groups.h"

namespace velmora {

namespace {

// The dialog number in this table is what Relabel and CaptionWidthInEveryLanguage receive; the id
// list names the page's buttons and group frame.
constexpr DialogCaptions kCaptions{
    ParameterPage::kDialogNumber,
    false,
    {ParameterPage::kFaultRecordId, ParameterPage::kAddGroupId, ParameterPage::kDeleteGroupId,
     ParameterPage::kDownloadGroupId, ParameterPage::kUploadGroupId, ParameterPage::kGroupFrameId}};

// Column 0 holds the hidden index, then come code, name, minimum, maximum, current and default, so
// the current value sits at column 5.
constexpr int kColumnCount = 7;
constexpr int kCurrentColumn = 5;

// The form as designed; resizing keeps the children's distances to its edges.
constexpr QSize kFormSize(540, 330);

QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}

// Success shows nothing; only a failed Status reaches ShowError.
void ShowProblem(const Status& s) {
    if (!s) ShowError(s.error());
}

}  // namespace

// Every child is created with this page as its Qt parent (the four group buttons with the group
// frame), and the station source defaults to CurrentStationContext.
ParameterPage::ParameterPage(QWidget* parent)
    : QWidget(parent),
      stationSource_(CurrentStationContext),
      list_(new QTableWidget(0, kColumnCount, this)),
      tabs_(new QTabBar(this)),
      faultRecord_(new QPushButton("Refresh Fault  Record", this)),
      groupFrame_(new QGroupBox("Customer function groups  operation area", this)),
      addGroup_(new QPushButton("Add Customer Function Group", groupFrame_)),
      deleteGroup_(new QPushButton("Delete Customer Function Group", groupFrame_)),
      downloadGroup_(new QPushButton("Download Customer Function Group", groupFrame_)),
      uploadGroup_(new QPushButton("Upload Customer Function Group", groupFrame_)),
      timer4_(new QTimer(this)) {
    // These ids are what button() finds again through FindControl.
    SetControlId(list_, kListId);
    SetControlId(tabs_, kTabsId);
    SetControlId(faultRecord_, kFaultRecordId);
    SetControlId(groupFrame_, kGroupFrameId);
    SetControlId(addGroup_, kAddGroupId);
    SetControlId(deleteGroup_, kDeleteGroupId);
    SetControlId(downloadGroup_, kDownloadGroupId);
    SetControlId(uploadGroup_, kUploadGroupId);

    static const char* const kHeaderKeys[kColumnCount - 1] = {
        "ID_Page1_listColumn_1", "ID_Page1_listColumn_2", "ID_Page1_listColumn_3",
        "ID_Page1_listColumn_4", "ID_Page1_listColumn_5", "ID_Page1_listColumn_6"};
    // The first heading stays empty for the hidden index column, so the six text keys fill columns
    // 1 to 6.
    QStringList headings{QString()};
    for (const char* key : kHeaderKeys)
        headings << WindowText(key);
    list_->setHorizontalHeaderLabels(headings);
    list_->setColumnHidden(0, true);  // Index: width 0, never seen
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    // The column widths follow the width the rows have (without the scroll bar).
    SetUpReportList(list_, this);
    // Key presses on the list pass through eventFilter, where Enter starts an edit.
    list_->installEventFilter(this);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);

    Relabel(this, kCaptions.dialog);
    LayOutForm();

    // Choosing another tab reloads the rows; BuildTabs blocks this signal while it rebuilds, so it
    // does not fire for each tab added.
    connect(tabs_, &QTabBar::currentChanged, this, [this] { LoadRows(); });
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { EditSelected(); });
    connect(faultRecord_, &QPushButton::clicked, this, &ParameterPage::RefreshFaultRecord);
    connect(addGroup_, &QPushButton::clicked, this, &ParameterPage::AddGroup);
    connect(deleteGroup_, &QPushButton::clicked, this, &ParameterPage::DeleteGroup);
    connect(downloadGroup_, &QPushButton::clicked, this, [this] { TransferGroup(false); });
    connect(uploadGroup_, &QPushButton::clicked, this, [this] { TransferGroup(true); });

    // Only the fault-record and transfer buttons start disabled; OnTimer4 sets them from
    // PageButtonStates on each tick, while Add and Delete stay enabled.
    faultRecord_->setEnabled(false);
    downloadGroup_->setEnabled(false);
    uploadGroup_->setEnabled(false);
    connect(timer4_, &QTimer::timeout, this, &ParameterPage::OnTimer4);
    timer4_->start(kTimerPeriodMs);
}

void ParameterPage::SetStationSource(std::function<StationContext()> source) {
    // An empty function makes Station() return a default StationContext.
    stationSource_ = std::move(source);
}

StationContext ParameterPage::Station() const {
    return stationSource_ ? stationSource_() : StationContext{};
}

QPushButton* ParameterPage::button(int controlId) const {
    // Returns null when no control has the id or it is not a push button; the const_cast is needed
    // because FindControl takes a non-const widget.
    return qobject_cast<QPushButton*>(FindControl(const_cast<ParameterPage*>(this), controlId));
}

// ---- tabs and rows -----------------------------------------------------------------------------

void ParameterPage::BuildTabs() {
    // The station is set first so that the tab labels are built for the station selected now.
    page_.SetStation(Station());
    ShowProblem(page_.BuildTabs());
    // The group is kept by its name: a deleted group before it moves the others one tab on.
    const std::string previous =
        tabs_->currentIndex() >= 0
            ? GroupNameOfItem(tabs_->tabText(tabs_->currentIndex()).toStdString())
            : std::string();
    {
        // The blocker keeps currentChanged from calling LoadRows while tabs are removed and added;
        // callers load the rows themselves afterwards.
        QSignalBlocker block(tabs_);
        while (tabs_->count() > 0)
            tabs_->removeTab(0);
        // Without a match the first tab is chosen. For example, if group X was tab 3 and a group
        // before it was deleted, X is found while tabs_->count() is 2, so tab 2 is chosen. When
        // two labels share the name, the last one wins.
        int chosen = 0;
        for (const std::string& label : page_.tabLabels()) {
            if (!previous.empty() && GroupNameOfItem(label) == previous) chosen = tabs_->count();
            tabs_->addTab(ToQ(label));
        }
        tabs_->setCurrentIndex(chosen);
    }
}

void ParameterPage::LoadRows() {
    // On failure the error is shown, and whatever rows the model holds is still displayed.
    ShowProblem(page_.LoadRows(tabs_->currentIndex()));
    ShowRows();
}

namespace {

// A value changed off line since the station's last transfer stands out, so that the operator
// sees what an Upload would replace and a Download would send.
void MarkOffline(QTableWidgetItem* item, bool offline) {
    // Returning when the font already matches means repeated refreshes do not reset fonts and
    // tooltips; a missing item is ignored.
    if (!item || item->font().bold() == offline) return;
    QFont font = item->font();
    font.setBold(offline);
    item->setFont(font);
    item->setToolTip(offline ? WindowText("ID_OFFLINE_EDIT") : QString());
}

}  // namespace

void ParameterPage::ShowRows() {
    const std::vector<PageRow>& rows = page_.rows();
    // The table is rebuilt from the model: clearContents deletes the old items, and each cell gets
    // a new item owned by the table, in the column order of the cells array.
    list_->clearContents();
    list_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const PageRow& row = rows[static_cast<std::size_t>(r)];
        const std::string* cells[kColumnCount] = {
            &row.index, &row.code, &row.name, &row.min, &row.max, &row.current, &row.defaultValue};
        for (int c = 0; c < kColumnCount; ++c)
            list_->setItem(r, c, new QTableWidgetItem(ToQ(*cells[c])));
        MarkOffline(list_->item(r, kCurrentColumn), row.offline);
    }
}

void ParameterPage::ShowCurrentColumn() {
    const std::vector<PageRow>& rows = page_.rows();
    // If the model's row count no longer matches the table, the whole table is rebuilt; otherwise
    // only column 5 is touched, and only cells whose text differs.
    if (static_cast<int>(rows.size()) != list_->rowCount()) {
        ShowRows();
        return;
    }
    for (int r = 0; r < list_->rowCount(); ++r) {
        const QString text = ToQ(rows[static_cast<std::size_t>(r)].current);
        QTableWidgetItem* item = list_->item(r, kCurrentColumn);
        if (item && item->text() != text) item->setText(text);
        MarkOffline(item, rows[static_cast<std::size_t>(r)].offline);
    }
}

// ---- editing -----------------------------------------------------------------------------------

void ParameterPage::EditSelected() {
    const QList<QTableWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    // Only the first selected item's row is edited; with no selection or no selected station
    // nothing happens.
    const int row = selected.front()->row();
    const StationContext station = Station();
    if (!StationSelected(station)) return;
    // The converter's identity and the line may have changed since the rows were loaded.
    page_.SetStation(station);

    // If BeginEdit fails, the error is shown and no dialog opens.
    Result<ParameterEdit> begun = page_.BeginEdit(row);
    if (!begun) {
        ShowError(begun.error());
        return;
    }
    const ParameterEdit& edit = *begun;
    // Redisplaying here shows what the model holds after BeginEdit behind the dialog.
    ShowCurrentColumn();
    // Option kinds open the option dialog and Numeric kinds the value dialog; on Cancel no Finish
    // call is made, and any other kind opens nothing.
    if (edit.kind == ParameterEdit::Kind::Option) {
        OptionDialog dialog(station, this);
        dialog.caption = edit.caption;
        dialog.options = edit.options;
        dialog.currentValue = edit.value;
        dialog.attribute = edit.attribute;
        if (dialog.exec() == QDialog::Accepted)
            ShowProblem(page_.FinishOptionEdit(edit, dialog.chosenIndex(), dialog.chosenText()));
    } else if (edit.kind == ParameterEdit::Kind::Numeric) {
        ValueDialog dialog(station, this);
        dialog.caption = edit.caption;
        dialog.unit = edit.unit;
        dialog.minText = edit.minText;
        dialog.maxText = edit.maxText;
        dialog.initialValue = edit.value;
        dialog.coefficient = edit.coefficient;
        dialog.attribute = edit.attribute;
        if (dialog.exec() == QDialog::Accepted)
            ShowProblem(page_.FinishNumericEdit(edit, dialog.resultText()));
    }
    // The column is shown again so a written value, or the bold off-line mark, appears.
    ShowCurrentColumn();
}

void ParameterPage::RefreshFaultRecord() {
    page_.SetStation(Station());
    ShowProblem(page_.RefreshFaultRecord());
    // All rows are redisplayed, whether or not the refresh succeeded.
    ShowRows();
}

void ParameterPage::AddGroup() {
    NewGroupDialog dialog(Station(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Tabs are rebuilt keeping the chosen group by name, then rows are loaded, since the blocked
    // signal did not load them.
    BuildTabs();
    LoadRows();
}

void ParameterPage::DeleteGroup() {
    DeleteGroupDialog dialog(Station(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    BuildTabs();
    LoadRows();
}

void ParameterPage::TransferGroup(bool upload) {
    const StationContext station = Station();
    if (upload) {
        GroupUploadDialog dialog(station, this);
        // The dialog's result is not used; the steps after it run in every case.
        dialog.exec();
    } else {
        GroupDownloadDialog dialog(station, this);
        dialog.exec();
    }
    // However the dialog closed, background polling resumes and the transfer is over.
    TransferDialog::ResumePolling();
    TransferRunning = false;
}

// ---- timer 4 -----------------------------------------------------------------------------------

void ParameterPage::OnTimer4() {
    // Notifications are only taken when one of the flags is set. When the tabs are rebuilt,
    // BuildTabs has already set the station; otherwise it is set here before the rows load.
    if (StationSelectionChanged || UploadFinished || ParameterPageShown) {
        const PageWork work = TakePageNotifications(StationSelected(Station()));
        if (work.buildTabs) BuildTabs();
        if (work.loadRows) {
            if (!work.buildTabs) page_.SetStation(Station());
            LoadRows();
        }
    }
    // Both transfer buttons always share one state, so checking the download button is enough.
    // setEnabled is called only on a change, because this runs every tick.
    const PageButtons enabled = PageButtonStates(tabs_->currentIndex());
    if (faultRecord_->isEnabled() != enabled.faultRecord)
        faultRecord_->setEnabled(enabled.faultRecord);
    if (downloadGroup_->isEnabled() != enabled.groupTransfer) {
        downloadGroup_->setEnabled(enabled.groupTransfer);
        uploadGroup_->setEnabled(enabled.groupTransfer);
    }
}

// ---- layout ------------------------------------------------------------------------------------

void ParameterPage::LayOutForm() {
    // The form as designed, its buttons widened for their longest caption in any language so
    // that the page looks the same in each; the group frame holds two buttons a row.
    const int dialog = kCaptions.dialog;
    // Example: if no caption needs more than the floors (170 and 250), the frame is max(540-16,
    // 2*250+24) = 524 wide, the form 540, and the button pair starts at left = (524-500-8)/2 = 8.
    const int faultWidth = std::max(170, CaptionWidthInEveryLanguage(faultRecord_, dialog));
    int groupWidth = 250;
    for (QPushButton* b : {addGroup_, deleteGroup_, downloadGroup_, uploadGroup_})
        groupWidth = std::max(groupWidth, CaptionWidthInEveryLanguage(b, dialog));
    const int frameWidth = std::max({kFormSize.width() - 16, 2 * groupWidth + 24,
                                     CaptionWidthInEveryLanguage(groupFrame_, dialog)});
    const int formWidth = frameWidth + 16;

    // The fixed rows stack down the 330-pixel form: list 8–198, tabs 198–222, fault button at 228,
    // group frame 256–326.
    list_->setGeometry(8, 8, formWidth - 16, 190);
    tabs_->setGeometry(8, 198, formWidth - 16, 24);
    // The fault button is centred in the form width.
    faultRecord_->setGeometry((formWidth - faultWidth) / 2, 228, faultWidth, 24);
    groupFrame_->setGeometry(8, 256, frameWidth, 70);
    const int left = (frameWidth - 2 * groupWidth - 8) / 2;
    addGroup_->setGeometry(left, 18, groupWidth, 22);
    deleteGroup_->setGeometry(left + groupWidth + 8, 18, groupWidth, 22);
    downloadGroup_->setGeometry(left, 43, groupWidth, 22);
    uploadGroup_->setGeometry(left + groupWidth + 8, 43, groupWidth, 22);
    // formSize_ is the reference that resizeEvent measures growth against, and layout_ holds each
    // child's rectangle at that size.
    formSize_ = QSize(formWidth, kFormSize.height());
    // Recorded for resizing.
    for (QWidget* child : {static_cast<QWidget*>(list_), static_cast<QWidget*>(tabs_),
                           static_cast<QWidget*>(faultRecord_), static_cast<QWidget*>(groupFrame_)})
        layout_[child] = child->geometry();
    // The minimum width stops the window from being narrower than the widened form.
    setMinimumWidth(formWidth);
    resize(formSize_);
}

void ParameterPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Example: resizing 540×330 to 600×400 gives dw 60 and dh 70. The list grows to 584×260, the
    // tabs move down 70 and widen 60, and the fault button and frame move down 70 and right 30 so
    // they stay centred.
    const int dw = width() - formSize_.width();
    const int dh = height() - formSize_.height();
    for (const auto& [child, r] : layout_) {
        if (child == list_) {
            // Height can shrink below the form's, so std::max(0, …) keeps sizes from going
            // negative.
            child->setGeometry(r.x(), r.y(), std::max(0, r.width() + dw),
                               std::max(0, r.height() + dh));
        } else if (child == tabs_) {
            child->setGeometry(r.x(), r.y() + dh, std::max(0, r.width() + dw), r.height());
        } else {
            child->setGeometry(r.x() + dw / 2, r.y() + dh, r.width(), r.height());
        }
    }
}

bool ParameterPage::eventFilter(QObject* watched, QEvent* event) {
    // A resize of the list's viewport splits the column widths again.
    if (watched == list_->viewport() && event->type() == QEvent::Resize) SetColumnWidths();
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        // Enter edits the selected row, as a double-click does.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditSelected();
            // Returning true consumes Enter so the table does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ParameterPage::SetColumnWidths() {
    const int w = list_->viewport()->width();
    // Example: for w = 500 the code column is 40, minimum and maximum are 60 each, current and
    // default are 100 each, and the name takes the rest, 140. Column 0 is skipped and stays
    // hidden.
    const int code = w * 8 / 100, limit = w * 12 / 100, value = w * 20 / 100;
    const int widths[kColumnCount] = {0,     code, w - code - 2 * limit - 2 * value, limit, limit,
                                      value, value};
    for (int c = 1; c < kColumnCount; ++c)
        list_->setColumnWidth(c, std::max(0, widths[c]));
}

}  // namespace velmora
