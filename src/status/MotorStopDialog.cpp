// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/MotorStopDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "program/app_state.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// Often enough that the wait ends with the poll cycle that read the motor stopped.
constexpr int kCheckPeriodMs = 20;

}  // namespace

// Builds the wait box; the deadline is fixed here, so the time allowed counts from construction,
// not from Run.
MotorStopDialog::MotorStopDialog(QWidget* parent, const QString& text,
                                 std::chrono::milliseconds limit, std::function<bool()> stopped)
    : QDialog(parent),
      stopped_(std::move(stopped)),
      deadline_(std::chrono::steady_clock::now() + limit),
      text_(new QLabel(text, this)),
      cancel_(new QPushButton(WindowText("IDD112_2"), this)),
      timer_(new QTimer(this)) {
    setWindowTitle(kAppTitle);
    setModal(true);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    text_->setMinimumWidth(360);
    cancel_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Each timer tick calls Check; the timer runs only between Run's start and stop.
    connect(timer_, &QTimer::timeout, this, &MotorStopDialog::Check);
}

MotorStopDialog::Outcome MotorStopDialog::Run() {
    // Cancelled stands unless Check decides otherwise, so an exec ended by Cancel or Escape
    // through reject returns it.
    outcome_ = Outcome::Cancelled;
    timer_->start(kCheckPeriodMs);
    // Already stopped (or the time is up) before the box shows: no box.
    Check();
    // The first Check may already have set Stopped or NotConfirmed; only when it has not does the
    // modal loop run, with the timer calling Check meanwhile.
    if (outcome_ == Outcome::Cancelled) exec();
    timer_->stop();
    return outcome_;
}

void MotorStopDialog::Check() {
    if (stopped_()) {
        outcome_ = Outcome::Stopped;
    } else if (std::chrono::steady_clock::now() >= deadline_) {
        outcome_ = Outcome::NotConfirmed;
    } else {
        return;
    }
    // Once an outcome is set, no later tick asks stopped_ again or changes the outcome.
    timer_->stop();
    // The first Check in Run comes before exec, while the box is hidden; there Run skips exec
    // instead.
    if (isVisible()) accept();
}

}  // namespace velmora
