// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/SearchDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "comm/com_settings.h"
#include "program/app_state.h"
#include "program/prompt.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/WindowTexts.h"
#include "workflows/LineSettingsDialog.h"

namespace velmora {

namespace {
// How long the found station stays in sight before the dialog closes by itself.
constexpr std::chrono::milliseconds kFoundShown{1200};
}  // namespace

SearchDialog::SearchDialog(Database& userDb, std::vector<std::string> portNames, QWidget* parent)
    : QDialog(parent),
      userDb_(userDb),
      portNames_(std::move(portNames)),
      port_(new QLabel(this)),
      baud_(new QLabel(this)),
      format_(new QLabel(this)),
      address_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      found_(new QLabel(this)),
      cancel_(new QPushButton(WindowText("ID_TransferCancel"), this)) {
    setModal(true);
    setWindowTitle(WindowText("ID_SEARCH_TITLE"));
    SetControlId(port_, kPortId);
    SetControlId(baud_, kBaudId);
    SetControlId(format_, kFormatId);
    SetControlId(address_, kAddressId);
    SetControlId(progress_, kProgressId);
    SetControlId(found_, kFoundId);
    SetControlId(cancel_, kCancelId);
    progress_->setFormat(WindowText("ID_SEARCH_ATTEMPT"));
    progress_->setMinimumWidth(260);

    auto* line = new QHBoxLayout;
    line->addWidget(port_);
    line->addWidget(baud_);
    line->addWidget(format_);
    line->addWidget(address_);
    line->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(line);
    layout->addWidget(progress_);
    layout->addWidget(found_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &SearchDialog::reject);
}

// Asks a running search to stop and waits for its thread before the members it uses are destroyed.
SearchDialog::~SearchDialog() {
    stop_ = true;
    JoinWorker(worker_, running_);
}

int SearchDialog::exec() {
    // A plan that cannot be prepared shows its error and returns Rejected without starting a
    // worker.
    Result<SearchPlan> plan = PrepareSearch(portNames_, userDb_);
    if (!plan) {
        ShowError(plan.error());
        return Rejected;
    }
    // The bar's whole is SearchAttemptCount for the planned ports.
    progress_->setRange(0, SearchAttemptCount(plan->ports.size()));
    progress_->setValue(0);
    attempts_ = 0;
    found_->clear();
    // Shows the first port at address 1 before the worker's first report arrives.
    ShowAttempt({plan->firstPort, plan->baudRate, plan->format, 1});

    // Flags are reset before the worker starts, so a second run of the dialog starts clean.
    stop_ = false;
    cancelled_ = false;
    foundShown_ = false;
    cancel_->setEnabled(true);
    running_ = true;
    // The worker reports through queued calls only; a box it raises (a port that refuses its
    // settings) is shown by this thread while the worker waits.
    worker_ = std::thread([this, plan = *plan, versions = AppState::Get().Versions()] {
        SearchCallbacks callbacks;
        callbacks.attempt = [this](const SearchAttempt& a) {
            // Each attempt is copied into a queued call, so OnAttempt and its widget changes run
            // on the dialog's thread.
            QMetaObject::invokeMethod(
                this, [this, a] { OnAttempt(a); }, Qt::QueuedConnection);
        };
        // outcome_ is written before OnFinished is queued, and exec reads it only after the join.
        outcome_ = RunDeviceSearch(plan, versions, stop_, callbacks);
        QMetaObject::invokeMethod(this, &SearchDialog::OnFinished, Qt::QueuedConnection);
    });

    // Blocks until done or reject closes the dialog; the join then waits for a worker that is
    // still stopping.
    QDialog::exec();
    JoinWorker(worker_, running_);
    // A cancel gives Rejected whatever the worker found; otherwise FinishSearch decides the
    // result.
    if (cancelled_) return Rejected;
    return FinishSearch(outcome_, userDb_) ? Accepted : Rejected;
}

void SearchDialog::ShowAttempt(const SearchAttempt& a) {
    port_->setText(QString("COM%1:").arg(a.port));
    baud_->setText(QString("%1,").arg(a.baudRate));
    format_->setText(LineSettingsDialog::FormatCaption(a.format));
    // "%s" in the address text becomes the address number.
    address_->setText(WindowText("ID_SEARCH_ADDRESS").replace("%s", QString::number(a.address)));
}

void SearchDialog::OnAttempt(const SearchAttempt& a) {
    // Attempts queued before a cancel arrive later and are ignored.
    if (cancelled_) return;
    ShowAttempt(a);
    ++attempts_;
    // A port that cannot be opened takes no attempts: the count stays below the whole.
    progress_->setValue(static_cast<int>(std::min<long>(attempts_, progress_->maximum())));
}

void SearchDialog::OnFinished() {
    running_ = false;
    const SearchOutcome& o = outcome_;
    // Any result other than nothing found, cancelled or line failure is shown as a find.
    if (o.result != SearchResult::NothingFound && o.result != SearchResult::Cancelled &&
        o.result != SearchResult::LineFailed) {
        QString text = WindowText("ID_SEARCH_FOUND")
                           .replace("%p", QString::number(o.port))
                           .replace("%b", QString::number(o.baudRate))
                           .replace("%f", LineSettingsDialog::FormatCaption(o.format))
                           .replace("%a", QString::number(o.address));
        if (!o.power.empty()) text += ": " + QString::fromStdString(o.power);
        if (!o.version.empty()) text += ", " + QString::fromStdString(o.version);
        found_->setText(text);
        found_->show();
        // Cancel is disabled, but Escape still reaches reject, which then accepts at once.
        cancel_->setEnabled(false);
        foundShown_ = true;
        // Long enough to read what was found before the upload's question takes its place.
        QTimer::singleShot(kFoundShown, this, [this] {
            // The dialog may already have closed through Escape; a hidden dialog is not closed
            // again.
            if (isVisible()) done(Accepted);
        });
        return;
    }
    // With no find the dialog closes at once as Accepted, and exec's answer then comes from
    // FinishSearch.
    if (isVisible()) done(Accepted);
}

void SearchDialog::reject() {
    if (foundShown_) {  // Escape while the find is shown: go on at once
        done(Accepted);
        return;
    }
    // stop_ asks the worker to end; cancelled_ makes exec return Rejected and makes OnAttempt
    // ignore late reports.
    cancelled_ = true;
    stop_ = true;
    QDialog::reject();
}

}  // namespace velmora
