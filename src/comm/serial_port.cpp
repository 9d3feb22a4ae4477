// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/serial_port.h"

#include "base/text.h"
#include "comm/line_state.h"
#include "comm/line_timing.h"
#include "comm/line_traffic.h"
#include "comm/port_map.h"
#include "comm/usb_adapter.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"

namespace velmora {

namespace {

std::recursive_mutex& LineMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::mutex g_errorMutex;
PortOpenError g_lastError;
std::string g_lineFailure;
std::string g_adapterNote;

void NoteAdapter(std::string note) {
    std::lock_guard lock(g_errorMutex);
    g_adapterNote = std::move(note);
}

// Whether a line is open, readable without the line lock: the window's timers ask it often and
// must not wait for an exchange in flight.
std::atomic<bool> g_lineOpen{false};

void RecordOpenError(PortOpenError error) {
    std::lock_guard lock(g_errorMutex);
    g_lastError = std::move(error);
}

}  // namespace

void NoteLineFailure(std::string reason) {
    std::lock_guard lock(g_errorMutex);
    g_lineFailure = std::move(reason);
}

LineState& CurrentLine() {
    static LineState line;
    return line;
}

std::unique_lock<std::recursive_mutex> LockLine() {
    return std::unique_lock<std::recursive_mutex>(LineMutex());
}

bool SerialPort::Open(int port, int baudRate) {
    Result<std::string> device = FindPortDevice(port);
    if (!device) {
        RecordOpenError({PortOpenFailure::kNotFound, device.error()});
        return false;
    }
    return OpenDevice(*device, baudRate, CharFormat.load(), Format("COM%d", port));
}

bool SerialPort::OpenDevice(const std::string& device, int baudRate, int format,
                            const std::string& name) {
    LineOpenResult opened = OpenLine(device, baudRate, format);
    if (!opened.line) {
        PortOpenFailure failure = opened.error.failure;
        RecordOpenError(std::move(opened.error));
        // Not under the line lock: the operator's box may stay up for a while.
        if (failure == PortOpenFailure::kConfigure && PortOpen.load() == 0)
            ShowMessage(kMsgCannotOpenPort);
        return false;
    }
    {
        auto lock = LockLine();
        LineState& line = CurrentLine();
        line.backend = std::move(opened.line);  // a line open before is closed here
        line.port = name.empty() ? device : name;
        line.baudRate = baudRate;
        line.format = format;
        // The first request waits for a frame silence too: another program may just have
        // been talking on the line.
        line.lastActivity = std::chrono::steady_clock::now();
        line.sync.Reset();
        TrafficStatistics().Reset();
        g_lineOpen = true;
    }
    NoteLineFailure({});
    RecordOpenError({});
    std::string note;
    if (device.rfind("tcp://", 0) != 0) {
        if (std::optional<int> timer = AdapterLatencyTimerMs(device))
            note = LatencyTimerNote(name.empty() ? device : name, device, *timer);
    }
    NoteAdapter(std::move(note));
    openFlag_ = 1;
    return true;
}

bool SerialPort::Close() {
    auto lock = LockLine();
    CurrentLine().backend.reset();
    g_lineOpen = false;
    NoteLineFailure({});
    NoteAdapter({});
    openFlag_ = 0;
    return true;
}

int SerialPort::Write(const std::uint8_t* bytes, int count) {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend || count <= 0) return 0;
    auto start = std::chrono::steady_clock::now();
    int written = line.backend->Write(bytes, count, kWriteLimitMs);
    if (written <= 0) return 0;
    if (line.backend->HasCharacterTiming())
        line.lastActivity = start + WireTime(written, line.baudRate, line.format);
    return written;
}

int SerialPort::QueuedBytes() {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend) return 0;
    int n = line.backend->Queued();
    return n > 0 ? n : 0;
}

int SerialPort::Read(std::uint8_t* buffer, int maxCount) {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend || maxCount <= 0) return 0;
    int queued = line.backend->Queued();
    if (queued <= 0) return 0;
    int n = line.backend->Read(buffer, queued < maxCount ? queued : maxCount);
    if (n <= 0) return 0;
    line.lastActivity = std::chrono::steady_clock::now();
    return n;
}

bool SerialPort::Configure(int baudRate, int format) {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend || !line.backend->Configure(baudRate, format)) return false;
    // What was on its way at the old settings is noise now, but what the stations owe at the
    // new ones is not known.
    if (baudRate != line.baudRate || format != line.format) line.sync.Reset();
    line.baudRate = baudRate;
    line.format = format;
    return true;
}

void SerialPort::DiscardInput() {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (line.backend) line.backend->DiscardInput();
}

bool SerialPort::IsOpen() {
    return g_lineOpen.load();
}

PortOpenError SerialPort::LastOpenError() {
    std::lock_guard lock(g_errorMutex);
    return g_lastError;
}

std::string SerialPort::LineFailureReason() {
    std::lock_guard lock(g_errorMutex);
    return g_lineFailure;
}

std::string OpenLineLatencyNote() {
    std::lock_guard lock(g_errorMutex);
    return g_adapterNote;
}

}  // namespace velmora
