// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/SearchDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/com_settings.h"
#include "program/app_state.h"
#include "program/prompt.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/WindowTexts.h"

namespace velmora {

SearchDialog::SearchDialog(Database& userDb, std::vector<std::string> portNames, QWidget* parent)
    : QDialog(parent),
      userDb_(userDb),
      portNames_(std::move(portNames)),
      port_(new QLabel(this)),
      baud_(new QLabel(this)),
      format_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton("Cancel", this)) {
    setModal(true);
    setWindowTitle("Connecting...");
    SetControlId(port_, kPortId);
    SetControlId(baud_, kBaudId);
    SetControlId(format_, kFormatId);
    SetControlId(progress_, kProgressId);
    SetControlId(cancel_, kCancelId);
    progress_->setTextVisible(false);
    progress_->setMinimumWidth(260);

    auto* line = new QHBoxLayout;
    line->addWidget(port_);
    line->addWidget(baud_);
    line->addWidget(format_);
    line->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(line);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &SearchDialog::reject);
}

SearchDialog::~SearchDialog() {
    stop_ = true;
    JoinWorker(worker_, running_);
}

int SearchDialog::exec() {
    Result<SearchPlan> plan = PrepareSearch(portNames_, userDb_);
    if (!plan) {
        ShowError(plan.error());
        return Rejected;
    }
    progress_->setRange(0, SearchProgressMaximum(plan->ports.size()));
    progress_->setValue(0);
    ShowAttempt(plan->firstPort, plan->baudRate, plan->format);

    stop_ = false;
    cancelled_ = false;
    running_ = true;
    // The worker reports through queued calls only; a box it raises (a port that refuses its
    // settings) is shown by this thread while the worker waits.
    worker_ = std::thread([this, plan = *plan, versions = AppState::Get().Versions()] {
        SearchCallbacks callbacks;
        callbacks.attempt = [this](const SearchAttempt& a) {
            QMetaObject::invokeMethod(
                this, [this, a] { OnAttempt(a.port, a.baudRate, a.format); }, Qt::QueuedConnection);
        };
        outcome_ = RunDeviceSearch(plan, versions, stop_, callbacks);
        QMetaObject::invokeMethod(this, &SearchDialog::OnFinished, Qt::QueuedConnection);
    });

    QDialog::exec();
    JoinWorker(worker_, running_);
    if (cancelled_) return Rejected;
    return FinishSearch(outcome_, userDb_) ? Accepted : Rejected;
}

void SearchDialog::ShowAttempt(int port, int baudRate, int format) {
    port_->setText(QString("COM%1:").arg(port));
    baud_->setText(QString("%1,").arg(baudRate));
    format_->setText(QString::fromUtf8(FormatLabel(format).data(),
                                       static_cast<int>(FormatLabel(format).size())));
}

void SearchDialog::OnAttempt(int port, int baudRate, int format) {
    if (cancelled_) return;
    ShowAttempt(port, baudRate, format);
    // A port takes more attempts than the bar's range: once full, the bar starts over, so it
    // keeps moving while the search goes on.
    ++attempts_;
    const long span = static_cast<long>(progress_->maximum()) + 1;
    progress_->setValue(static_cast<int>(attempts_ % span));
}

void SearchDialog::OnFinished() {
    running_ = false;
    if (isVisible()) done(Accepted);
}

void SearchDialog::reject() {
    cancelled_ = true;
    stop_ = true;
    QDialog::reject();
}

}  // namespace velmora
