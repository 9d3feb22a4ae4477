// SPDX-License-Identifier: GPL-3.0-or-later
// A line to converters as an object: its port with its own settings, answer wait, step state
// with each station, traffic record, failure reason and lock. Several can be open at once,
// each driven from its own worker thread.
//
// The free functions of the line (Exchange, Transact, EchoTest, SerialPort, LockLine, the
// traffic record, ...) act on "the thread's line": the program's line, unless the calling
// thread has bound another one with LineBinding for as long as the binding lives. So every
// engine that works on the program's line (uploads, downloads, identification) works on any
// line its worker binds.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "comm/exchange_ring.h"
#include "comm/line.h"
#include "comm/line_state.h"
#include "comm/line_statistics.h"

namespace velmora {

// How a line was opened: the name it goes by (a COM name, a device path, tcp://host:port), its
// baud rate and format.
struct OpenedLine {
    std::string port;
    int baudRate = 0;
    int format = 0;
};

class LinePort {
  public:
    // A line with its own answer wait, 100 ms as a connected line has.
    LinePort();
    // A line whose answer wait is `answerWaitMs` (the program's line: ResponseDelayMs).
    explicit LinePort(std::atomic<int>& answerWaitMs);
    ~LinePort();  // closes the line
    LinePort(const LinePort&) = delete;
    LinePort& operator=(const LinePort&) = delete;

    // Opens the device string ("/dev/...", a path, "tcp://host:port") exclusively. `name` is
    // how the traffic record and failure texts call it; empty: the device string. A line open
    // before is closed once the new one is open; a failed open leaves it as it was and keeps
    // the reason (LastOpenError).
    bool Open(const std::string& device, int baudRate, int format, const std::string& name = {});
    // Closes the line, waiting for an exchange in flight to end. Why a line that failed (and
    // was closed then) failed is kept until the next open.
    void Close();
    // Closes the line after its device or connection failed, under its lock; the reason was
    // noted (NoteFailure) before.
    void Failed();
    // Readable without the lock: timers ask it often and must not wait for an exchange.
    bool IsOpen() const { return open_.load(); }
    PortOpenError LastOpenError() const;
    // Keeps why an open of this line failed before it reached the device (no such port).
    void NoteOpenError(PortOpenError error);

    // The lock an exchange holds from its request to the end of its answer; recursive.
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }
    // The transport and its state; touch only while holding Lock().
    LineState& state() { return state_; }

    int AnswerWaitMs() const { return answerWait_->load(); }
    void SetAnswerWaitMs(int ms) { *answerWait_ = ms; }

    ExchangeRing& traffic() { return traffic_; }
    LineStatistics& statistics() { return statistics_; }

    // Why the line failed (device or connection gone); empty while it works, after a working
    // line was closed and once it is open again.
    std::string FailureReason() const;
    // `tell`: the operator is still to be told, once (TakeFailureNotice).
    void NoteFailure(std::string reason, bool tell = true);
    // The reason once after the line failed, then nothing until it fails again.
    std::string TakeFailureNotice();
    // How the line was opened last; readable without the lock, as timers ask it.
    OpenedLine Opened() const;
    // The note on a slow USB adapter's latency timer, for the line opened last.
    std::string AdapterNote() const;
    void NoteAdapter(std::string note);

  private:
    mutable std::recursive_mutex mutex_;
    LineState state_;
    std::atomic<bool> open_{false};
    std::atomic<int> ownAnswerWait_{100};
    std::atomic<int>* answerWait_ = &ownAnswerWait_;
    ExchangeRing traffic_;
    LineStatistics statistics_;
    mutable std::mutex notesMutex_;
    PortOpenError lastOpenError_;
    std::string failure_;
    bool failureUntold_ = false;
    std::string adapterNote_;
    OpenedLine opened_;
};

// The window program's line (and the command-line tool's for its one-line commands).
LinePort& ProgramLine();
// The line the calling thread's exchanges go to: the one bound last, or the program's line.
LinePort& ThreadLine();

// Binds the calling thread to a line while it lives; the binding before comes back after it.
class LineBinding {
  public:
    explicit LineBinding(LinePort& line);
    ~LineBinding();
    LineBinding(const LineBinding&) = delete;
    LineBinding& operator=(const LineBinding&) = delete;

  private:
    LinePort* previous_;
};

}  // namespace velmora
