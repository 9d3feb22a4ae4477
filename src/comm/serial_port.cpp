// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/serial_port.h"

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "comm/line_port.h"
#include "comm/line_state.h"
#include "comm/line_timing.h"
#include "comm/port_map.h"
#include "comm/usb_adapter.h"
#include "program/language.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "program/shared_flags.h"

namespace velmora {

namespace {

// Why the line failed, in the operator's language: a tty whose device went away is an adapter
// pulled out, a TCP line that failed is a device server that dropped the connection.
std::string FailureText(const LineState& line, int error) {
    const std::string& device = line.device.empty() ? line.port : line.device;
    const std::string who =
        line.port.empty() || line.port == device ? device : line.port + " (" + device + ")";
    if (device.rfind("tcp://", 0) == 0) return LoadText("ID_LINE_PEER_CLOSED", {who});
    switch (error) {
        case 0:
        case EIO:
        case ENODEV:
        case ENXIO:
        case EPIPE:  // a hang-up, as the line backends report it
        case EBADF:
            return LoadText("ID_LINE_ADAPTER_REMOVED", {who});
        default:
            return LoadText("ID_LINE_FAILED", {who, std::strerror(error)});
    }
}

}  // namespace

void NoteLineFailure(std::string reason, bool tell) {
    ThreadLine().NoteFailure(std::move(reason), tell);
}

void CloseFailedLine(LineState& state, int error) {
    LinePort& line = ThreadLine();
    line.NoteFailure(FailureText(state, error));
    line.Failed();
    // Background polling stops here rather than after its own failures; what else the lost
    // line means (the station, a motor left running) is for the caller who tells the operator.
    // Only the program's line has them: a plant line that fails leaves the window's line alone.
    if (&line == &ProgramLine()) {
        PortOpen = 0;
        NetworkConnected = false;
    }
}

LineState& CurrentLine() {
    return ThreadLine().state();
}

std::unique_lock<std::recursive_mutex> LockLine() {
    return ThreadLine().Lock();
}

bool SerialPort::Open(int port, int baudRate) {
    Result<std::string> device = FindPortDevice(port);
    if (!device) {
        ThreadLine().NoteOpenError({PortOpenFailure::kNotFound, device.error()});
        return false;
    }
    return OpenDevice(*device, baudRate, CharFormat.load(), Format("COM%d", port));
}

bool SerialPort::OpenDevice(const std::string& device, int baudRate, int format,
                            const std::string& name) {
    LinePort& line = ThreadLine();
    if (!line.Open(device, baudRate, format, name)) {
        // Not under the line lock: the operator's box may stay up for a while.
        if (line.LastOpenError().failure == PortOpenFailure::kConfigure && PortOpen.load() == 0)
            ShowMessage(kMsgCannotOpenPort);
        return false;
    }
    openFlag_ = 1;
    return true;
}

bool SerialPort::Close() {
    ThreadLine().Close();
    openFlag_ = 0;
    return true;
}

int SerialPort::Write(const std::uint8_t* bytes, int count) {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend || count <= 0) return 0;
    auto start = std::chrono::steady_clock::now();
    int written = line.backend->Write(bytes, count, kWriteLimitMs);
    if (written < 0) CloseFailedLine(line, errno);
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
    if (n < 0) CloseFailedLine(line, errno);
    return n > 0 ? n : 0;
}

int SerialPort::Read(std::uint8_t* buffer, int maxCount) {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend || maxCount <= 0) return 0;
    int queued = line.backend->Queued();
    if (queued < 0) CloseFailedLine(line, errno);
    if (queued <= 0) return 0;
    int n = line.backend->Read(buffer, queued < maxCount ? queued : maxCount);
    if (n < 0) CloseFailedLine(line, errno);
    if (n <= 0) return 0;
    line.lastActivity = std::chrono::steady_clock::now();
    return n;
}

bool SerialPort::Configure(int baudRate, int format) {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend) return false;
    errno = 0;
    if (!line.backend->Configure(baudRate, format)) {
        // A device that went away refuses its settings too.
        if (errno == EIO || errno == ENODEV || errno == ENXIO) CloseFailedLine(line, errno);
        return false;
    }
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
    return ThreadLine().IsOpen();
}

PortOpenError SerialPort::LastOpenError() {
    return ThreadLine().LastOpenError();
}

std::string SerialPort::LineFailureReason() {
    return ThreadLine().FailureReason();
}

std::string SerialPort::TakeLineFailureNotice() {
    return ThreadLine().TakeFailureNotice();
}

std::string OpenLineLatencyNote() {
    return ThreadLine().AdapterNote();
}

}  // namespace velmora
