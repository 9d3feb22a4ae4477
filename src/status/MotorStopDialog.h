// SPDX-License-Identifier: GPL-3.0-or-later
// The wait after the operator chose to stop a motor before leaving it: says what it waits for,
// checks every few milliseconds whether the converter has reported the motor stopped, and ends
// when it has, when the time allowed has passed, or on Cancel (or Escape). The poll goes on
// meanwhile: the window's event loop runs.
#pragma once

#include <QDialog>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace velmora {

class MotorStopDialog : public QDialog {
    Q_OBJECT
  public:
    enum class Outcome { Stopped, NotConfirmed, Cancelled };

    // `stopped` is asked on every check; true ends the wait.
    MotorStopDialog(QWidget* parent, const QString& text, std::chrono::milliseconds limit,
                    std::function<bool()> stopped);

    // Waits modally; the outcome.
    Outcome Run();

    QPushButton* cancelButton() const { return cancel_; }

  private:
    void Check();

    std::function<bool()> stopped_;
    std::chrono::steady_clock::time_point deadline_;
    Outcome outcome_ = Outcome::Cancelled;
    QLabel* text_;
    QPushButton* cancel_;
    QTimer* timer_;
};

}  // namespace velmora
