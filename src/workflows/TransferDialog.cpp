// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/TransferDialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/text.h"
#include "comm/connection.h"
#include "program/app_state.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "stations/motor_warning.h"
#include "stations/station_context.h"
#include "stations/station_registry.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/WindowTexts.h"

namespace velmora {

TransferDialog::TransferDialog(Database& userDb, Database& defaultDb, TransferSettings settings,
                               QWidget* parent)
    : QDialog(parent),
      userDb_(userDb),
      defaultDb_(defaultDb),
      settings_(std::move(settings)),
      status_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton(WindowText("ID_TransferCancel"), this)) {
    setModal(true);
    setWindowTitle(QString::fromStdString(TransferTitle(settings_.upload, settings_.groupScope)));
    FitTitle(this, windowTitle());  // a group transfer's title is longer than the progress bar
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    status_->setMinimumWidth(280);
    progress_->setRange(0, 0);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    connect(cancel_, &QPushButton::clicked, this, &TransferDialog::Cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
}

TransferDialog::~TransferDialog() {
    JoinWorker(worker_, running_);
}

TransferSettings TransferDialog::StationTransfer(const StationContext& station, bool upload,
                                                 const std::string& groupColumn) {
    TransferSettings s;
    s.upload = upload;
    s.groupScope = !groupColumn.empty();
    s.groupColumn = groupColumn;
    s.table = station.table;
    s.address = station.address;
    s.gapHandling = GapHandlingInForce();
    s.stationVersion = station.versions.stationVersion;
    s.converterVersion = station.versions.converterVersion;
    s.versions = station.versions.versionList;
    s.options = ReadTransferOptions(AppState::Get().Paths().settingsFile);
    return s;
}

void TransferDialog::ResumePolling() {
    ReconnectIfOpen();
}

Result<std::vector<TransferEntry>> TransferDialog::BeginForegroundRead(
    Database& user, Database& defaultDb, const TransferSettings& settings) {
    TransferRunning = true;
    StopBackgroundPolling();
    Result<std::vector<TransferEntry>> list = BuildTransferList(user, defaultDb, settings);
    if (!list) {
        ResumePolling();
        TransferRunning = false;
    }
    return list;
}

int TransferDialog::exec() {
    // A motor running under line control keeps running while the transfer holds the line; if
    // the converter is lost meanwhile, the report says so.
    const bool motorRan = MotorRunsUnderLineControl();
    TransferRunning = true;
    StopBackgroundPolling();
    Result<std::vector<TransferEntry>> list = BuildTransferList(userDb_, defaultDb_, settings_);
    if (!list) {
        ShowError(list.error());
        return Rejected;
    }
    entries_ = std::move(*list);
    results_ = {};
    progress_->setRange(0, static_cast<int>(entries_.size()));
    progress_->setValue(0);

    running_ = true;
    cancelRequested_ = false;
    // The worker only exchanges: it reports each parameter and its end as queued calls, and
    // message 23 goes through the prompt sink, which shows it on this thread while it waits.
    worker_ = std::thread([this] {
        TransferControl control;
        control.cancel = &cancelRequested_;
        control.progress = [this](const TransferProgress& p) {
            QMetaObject::invokeMethod(
                this,
                [this, code = QString::fromStdString(p.code), verifying = p.verifying] {
                    OnProgress(code, verifying);
                },
                Qt::QueuedConnection);
        };
        results_ = RunTransfer(entries_, settings_, control);
        QMetaObject::invokeMethod(this, &TransferDialog::OnWorkerFinished, Qt::QueuedConnection);
    });

    int shown = QDialog::exec();
    // The dialog closes only once the worker has ended; should anything else have closed it,
    // wait for the worker without blocking its boxes.
    JoinWorker(worker_, running_);

    // What was read is stored whatever ended the run.
    if (settings_.upload) {
        if (Status stored = StoreUploadedValues(userDb_, defaultDb_, settings_, entries_, results_);
            !stored) {
            report_ = stored.error();
            ShowError(report_);
            return Rejected;
        }
    }
    if (!settings_.upload)
        if (Status kept = KeepDownloadSnapshot(userDb_, settings_, entries_, results_); !kept)
            ShowError(kept.error());
    if (Status forgotten = ForgetTransferredEdits(userDb_, settings_, entries_, results_);
        !forgotten)
        ShowError(forgotten.error());
    // The port's device went away: the station goes offline with the line, and this report is
    // what tells the operator.
    if (!results_.lineFailure.empty()) DropConnection();
    report_ = TransferReport(settings_, entries_, results_);
    const auto gone = [](TransferEnd end) {
        return end == TransferEnd::ConverterLost || end == TransferEnd::LineFailed;
    };
    const bool lost = gone(results_.end) || (results_.verifyRan && gone(results_.verifyEnd));
    if (lost && motorRan)
        report_ += "\n\n" + MotorMayStillRunText(NamePart(settings_.table), settings_.address);
    if (TransferSucceeded(entries_, results_))
        ShowInfo(report_);
    else
        ShowError(report_);
    return results_.interrupted() ? Rejected : shown;
}

void TransferDialog::OnProgress(const QString& code, bool verifying) {
    status_->setText(code);
    // The read-back of a download goes over the same parameters once more.
    if (verifying) {
        if (progress_->value() == progress_->maximum()) progress_->setValue(0);
    }
    progress_->setValue(std::min(progress_->value() + 1, progress_->maximum()));
}

void TransferDialog::Cancel() {
    cancelRequested_ = true;
    cancel_->setEnabled(false);
}

void TransferDialog::OnWorkerFinished() {
    running_ = false;
    if (isVisible()) done(Accepted);
}

void TransferDialog::reject() {
    if (running_)
        Cancel();
    else
        QDialog::reject();
}

void TransferDialog::closeEvent(QCloseEvent* event) {
    if (running_) {
        Cancel();
        event->ignore();
    } else {
        QDialog::closeEvent(event);
    }
}

}  // namespace velmora
