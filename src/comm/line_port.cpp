// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/line_port.h"

#include <chrono>
#include <optional>

#include "comm/modbus.h"
#include "comm/usb_adapter.h"

namespace velmora {

namespace {
// The line bound by this thread's innermost LineBinding; null means ThreadLine falls back to the
// program's line.
thread_local LinePort* t_bound = nullptr;
}  // namespace

LinePort::LinePort() = default;

LinePort::LinePort(std::atomic<int>& answerWaitMs) : answerWait_(&answerWaitMs) {}

LinePort::~LinePort() {
    Close();
}

bool LinePort::Open(const std::string& device, int baudRate, int format, const std::string& name) {
    // The device is opened before the line lock is taken, so a failed or slow open leaves the
    // current line and its state untouched.
    LineOpenResult opened = OpenLine(device, baudRate, format);
    if (!opened.line) {
        std::lock_guard lock(notesMutex_);
        lastOpenError_ = std::move(opened.error);
        return false;
    }
    {
        auto lock = Lock();
        state_.backend = std::move(opened.line);  // a line open before is closed here
        state_.port = name.empty() ? device : name;
        state_.device = device;
        state_.baudRate = baudRate;
        state_.format = format;
        // The first request waits for a frame silence too: another program may just have
        // been talking on the line.
        state_.lastActivity = std::chrono::steady_clock::now();
        // Nothing is known about any station on a fresh line, and the counts start over.
        state_.sync.Reset();
        statistics_.Reset();
        // open_ is set last under the lock, after the backend and settings are in place, so IsOpen
        // never reports a line whose state is still being filled.
        open_ = true;
    }
    {
        std::lock_guard lock(notesMutex_);
        opened_ = {name.empty() ? device : name, baudRate, format};
    }
    std::string note;
    if (device.rfind("tcp://", 0) != 0) {
        if (std::optional<int> timer = AdapterLatencyTimerMs(device))
            note = LatencyTimerNote(name.empty() ? device : name, device, *timer);
    }
    std::lock_guard lock(notesMutex_);
    // A successful open clears any earlier failure, open error and adapter note.
    failure_.clear();
    failureUntold_ = false;
    lastOpenError_ = {};
    adapterNote_ = std::move(note);
    return true;
}

void LinePort::Close() {
    auto lock = Lock();
    // After Failed the backend is already null, so a failed line's reason is not cleared here.
    const bool working = state_.backend != nullptr;
    state_.backend.reset();
    open_ = false;
    std::lock_guard notes(notesMutex_);
    // A line that failed was closed then; why it failed stays to be told.
    if (working) {
        failure_.clear();
        failureUntold_ = false;
    }
    adapterNote_.clear();
}

// Only the backend is dropped; the reason stays as NoteFailure left it.
void LinePort::Failed() {
    auto lock = Lock();
    state_.backend.reset();
    open_ = false;
}

PortOpenError LinePort::LastOpenError() const {
    std::lock_guard lock(notesMutex_);
    return lastOpenError_;
}

void LinePort::NoteOpenError(PortOpenError error) {
    std::lock_guard lock(notesMutex_);
    lastOpenError_ = std::move(error);
}

std::string LinePort::FailureReason() const {
    std::lock_guard lock(notesMutex_);
    return failure_;
}

void LinePort::NoteFailure(std::string reason, bool tell) {
    std::lock_guard lock(notesMutex_);
    // An empty reason clears the failure and leaves nothing to be told.
    failureUntold_ = tell && !reason.empty();
    failure_ = std::move(reason);
}

std::string LinePort::TakeFailureNotice() {
    std::lock_guard lock(notesMutex_);
    // The reason is handed out once; later calls return empty until NoteFailure marks a new one.
    if (!failureUntold_) return {};
    failureUntold_ = false;
    return failure_;
}

std::string LinePort::AdapterNote() const {
    std::lock_guard lock(notesMutex_);
    return adapterNote_;
}

void LinePort::NoteAdapter(std::string note) {
    std::lock_guard lock(notesMutex_);
    adapterNote_ = std::move(note);
}

LinePort& ProgramLine() {
    // Its answer wait is the shared ResponseDelayMs, not the line's own 100 ms.
    static LinePort line(ResponseDelayMs);
    return line;
}

LinePort& ThreadLine() {
    return t_bound ? *t_bound : ProgramLine();
}

// The earlier binding is restored by the destructor, so nested bindings unwind in reverse order on
// the thread that made them.
LineBinding::LineBinding(LinePort& line) : previous_(t_bound) {
    t_bound = &line;
}

LineBinding::~LineBinding() {
    t_bound = previous_;
}

OpenedLine LinePort::Opened() const {
    std::lock_guard lock(notesMutex_);
    return opened_;
}

}  // namespace velmora
