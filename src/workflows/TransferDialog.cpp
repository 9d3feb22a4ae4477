#include "workflows/TransferDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QVBoxLayout>

#include "base/text.h"
#include "comm/serial_port.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "stations/station_context.h"
#include "widgets/GuiPromptSink.h"

namespace velmora {

TransferDialog::TransferDialog(Database& userDb, Database& defaultDb, TransferSettings settings,
                               QWidget* parent)
    : QDialog(parent),
      userDb_(userDb),
      defaultDb_(defaultDb),
      settings_(std::move(settings)),
      status_(new QLabel(this)),
      progress_(new QProgressBar(this)) {
    setModal(true);
    setWindowTitle(QString::fromStdString(TransferTitle(settings_.upload, settings_.groupScope)));
    // No close button: a transfer runs to its last parameter.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint &
                   ~Qt::WindowContextHelpButtonHint);
    status_->setMinimumWidth(280);
    progress_->setRange(0, 0);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(progress_);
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
    return s;
}

void TransferDialog::ResumePolling() {
    if (SerialPort::IsOpen()) NetworkConnected = true;
}

int TransferDialog::exec() {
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
    // The worker only exchanges: it reports each parameter and its end as queued calls, and
    // message 23 goes through the prompt sink, which shows it on this thread while it waits.
    worker_ = std::thread([this] {
        results_ = RunTransfer(
            entries_, settings_.address, settings_.upload, [this](const TransferProgress& p) {
                QMetaObject::invokeMethod(
                    this, [this, code = QString::fromStdString(p.code)] { OnProgress(code); },
                    Qt::QueuedConnection);
            });
        QMetaObject::invokeMethod(this, &TransferDialog::OnWorkerFinished, Qt::QueuedConnection);
    });

    int shown = QDialog::exec();
    // The dialog closes only once the worker has ended; should anything else have closed it,
    // wait for the worker without blocking its boxes.
    JoinWorker(worker_, running_);

    std::string problem;
    if (settings_.upload) {
        if (Status stored = StoreUploadedValues(userDb_, defaultDb_, settings_, entries_, results_);
            !stored)
            problem = stored.error();
    }
    if (problem.empty() && results_.interrupted) {
        std::size_t done = 0;
        for (bool d : results_.done)
            done += d ? 1 : 0;
        problem = Format(
            "The line was closed during the transfer: %zu of %zu parameters were transferred.",
            done, entries_.size());
    }
    if (!problem.empty()) {
        ShowError(problem);
        return Rejected;
    }
    ShowInfo(TransferCompletionText(settings_.upload, settings_.groupScope));
    return shown;
}

void TransferDialog::OnProgress(const QString& code) {
    status_->setText(code);
    progress_->setValue(std::min(progress_->value() + 1, progress_->maximum()));
}

void TransferDialog::OnWorkerFinished() {
    running_ = false;
    if (isVisible()) done(Accepted);
}

void TransferDialog::reject() {
    if (!running_) QDialog::reject();
}

void TransferDialog::closeEvent(QCloseEvent* event) {
    if (running_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

}  // namespace velmora
