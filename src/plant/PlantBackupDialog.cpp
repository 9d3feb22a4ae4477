// SPDX-License-Identifier: GPL-3.0-or-later
#include "plant/PlantBackupDialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "program/language.h"
#include "program/shared_flags.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// A station's share of its line's bar.
constexpr int kStationSteps = 100;

// Turns each place into a std::string, lets LoadText fill them into the text named by key, and
// converts the result back to a QString.
QString Filled(const char* key, const QStringList& places) {
    std::vector<std::string> texts;
    for (const QString& p : places)
        texts.push_back(p.toStdString());
    return QString::fromStdString(LoadText(key, texts));
}

}  // namespace

// bars_ is built in the same order as lines_, and OnProgress and OnStationDone index it with the
// worker's line number. Each station gets kStationSteps of its bar, so a line of 3 stations runs
// from 0 to 300.
PlantBackupDialog::PlantBackupDialog(Database& user, Database& defaultDb,
                                     std::vector<PlantLine> lines, QString folder, QWidget* parent)
    : QDialog(parent),
      user_(user),
      defaultDb_(defaultDb),
      lines_(std::move(lines)),
      folder_(std::move(folder)),
      list_(new QTreeWidget(this)),
      status_(new QLabel(this)),
      cancel_(new QPushButton(WindowText("ID_PLANT_CANCEL"), this)),
      close_(new QPushButton(WindowText("ID_PLANT_CLOSE"), this)) {
    // Strips the ellipsis that the menu entry's text carries.
    setWindowTitle(WindowText("ID_PLANT_BACKUP").remove("..."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Filled("ID_PLANT_FOLDER", {folder_}), this));
    auto* bars = new QFormLayout;
    for (const PlantLine& line : lines_) {
        auto* bar = new QProgressBar(this);
        // A line with no stations gets the range 0..0.
        bar->setRange(0, static_cast<int>(line.stations.size()) * kStationSteps);
        bar->setValue(0);
        bars->addRow(QString::fromStdString(line.line.port), bar);
        bars_.append(bar);
    }
    layout->addLayout(bars);
    list_->setColumnCount(4);
    list_->setHeaderLabels({WindowText("ID_PLANT_COL_STATION"), WindowText("ID_PLANT_COL_LINE"),
                            WindowText("ID_PLANT_COL_ADDRESS"), WindowText("ID_PLANT_COL_RESULT")});
    list_->setRootIsDecorated(false);
    list_->header()->setStretchLastSection(true);
    layout->addWidget(list_, 1);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cancel_, QDialogButtonBox::RejectRole);
    buttons->addButton(close_, QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    // Keeps Cancel from becoming the default button when it has focus, so Enter does not cancel
    // the backup.
    cancel_->setAutoDefault(false);
    close_->setEnabled(false);
    // Cancel only raises the flag that the workers poll. The window stays open and Close stays
    // disabled until OnFinished runs.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancelled_ = true;
        cancel_->setEnabled(false);
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    resize(640, 420);
}

// Joins the worker so it never outlives the members it uses through this.
PlantBackupDialog::~PlantBackupDialog() {
    Stop();
}

void PlantBackupDialog::Stop() {
    // The flag is raised before joining so that a backup still running winds down instead of
    // blocking the join.
    cancelled_ = true;
    JoinWorker(worker_, running_);
}

int PlantBackupDialog::exec() {
    // Both flags are set before the thread starts, so a reject that comes in at once already sees
    // the backup as running.
    TransferRunning = true;
    running_ = true;
    // The worker runs the lines' own workers and posts what they report to this window.
    worker_ = std::thread([this] {
        PlantControl control;
        control.cancel = &cancelled_;
        control.progress = [this](const PlantProgress& p) {
            // Reports come from worker threads, and widgets may only be touched on the GUI thread,
            // so each report is queued there with its values copied.
            QMetaObject::invokeMethod(
                this,
                [this, line = static_cast<int>(p.line), station = static_cast<int>(p.station),
                 parameter = static_cast<int>(p.parameter),
                 parameters = static_cast<int>(p.parameters)] {
                    OnProgress(line, station, parameter, parameters);
                },
                Qt::QueuedConnection);
        };
        control.stationDone = [this](std::size_t line, const BackupEntry& e) {
            // e is captured by value, so the queued call keeps its own copy of the entry while the
            // worker goes on.
            QMetaObject::invokeMethod(
                this, [this, line = static_cast<int>(line), e] { OnStationDone(line, e); },
                Qt::QueuedConnection);
        };
        // result_ is written on the worker. The GUI thread reads it only in OnFinished, which is
        // posted after this assignment.
        result_ = RunPlantBackup(user_, defaultDb_, folder_.toStdString(), lines_, control);
        QMetaObject::invokeMethod(this, &PlantBackupDialog::OnFinished, Qt::QueuedConnection);
    });
    // The dialog's event loop is what delivers the queued progress, station and finish calls.
    const int shown = QDialog::exec();
    Stop();
    return shown;
}

void PlantBackupDialog::OnProgress(int line, int station, int parameter, int parameters) {
    // Once running_ is false, reports that arrive late are dropped, so a finished bar is left
    // alone.
    if (!running_ || line >= bars_.size()) return;
    // A zero parameter count gives 0 within the station and avoids dividing by zero. Parameter 4
    // of 8 on station 2 gives 2*100 + 50 = 250.
    const int within = parameters > 0 ? parameter * kStationSteps / parameters : 0;
    bars_[line]->setValue(station * kStationSteps + within);
}

void PlantBackupDialog::OnStationDone(int line, const BackupEntry& e) {
    if (line < bars_.size()) {
        QProgressBar* bar = bars_[line];
        // Moves to the end of the current station's slot: 250 becomes (2+1)*100 = 300. The min
        // keeps the value within the bar's maximum.
        bar->setValue(std::min(bar->maximum(), (bar->value() / kStationSteps + 1) * kStationSteps));
    }
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, QString::fromStdString(e.name));
    row->setText(1, QString::fromStdString(e.line));
    row->setText(2, QString::number(e.address));
    // A station that succeeded shows the localized OK text; any other shows the reason exactly as
    // the backup wrote it.
    row->setText(3, e.ok() ? WindowText("ID_PLANT_OK") : QString::fromStdString(e.result));
}

void PlantBackupDialog::OnFinished() {
    // The worker's last act was to post this call; Stop joins it.
    running_ = false;
    // Cleared here on the GUI thread once the backup's result is complete.
    TransferRunning = false;
    cancel_->setEnabled(false);
    close_->setEnabled(true);
    close_->setDefault(true);
    // Counts the entries that succeeded, which the status line reports against the total.
    const auto backedUp = std::count_if(result_.entries.begin(), result_.entries.end(),
                                        [](const BackupEntry& e) { return e.ok(); });
    QStringList lines;
    lines << Filled("ID_PLANT_DONE",
                    {QString::number(backedUp), QString::number(result_.entries.size()), folder_});
    if (result_.cancelled) lines << WindowText("ID_PLANT_CANCELLED");
    // The manifest's error is shown on its own line, even when every station succeeded.
    if (!result_.manifest)
        lines << Filled("ID_PLANT_MANIFEST_FAILED",
                        {QString::fromStdString(result_.manifest.error())});
    status_->setText(lines.join('\n'));
    // A close asked for while the backup ran is carried out now, ending the dialog with Rejected.
    if (closing_) done(Rejected);
}

void PlantBackupDialog::reject() {
    // While the backup runs, Escape and the close box only cancel. The window closes later, in
    // OnFinished.
    if (!running_) {
        QDialog::reject();
        return;
    }
    closing_ = true;
    cancelled_ = true;
    cancel_->setEnabled(false);
}

}  // namespace velmora
