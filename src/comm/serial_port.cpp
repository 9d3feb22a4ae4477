// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/serial_port.h"

#include "base/text.h"
#include "comm/line_port.h"
#include "comm/line_state.h"
#include "comm/line_timing.h"
#include "comm/port_map.h"
#include "comm/usb_adapter.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"

namespace velmora {

void NoteLineFailure(std::string reason) {
    ThreadLine().NoteFailure(std::move(reason));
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
    return ThreadLine().IsOpen();
}

PortOpenError SerialPort::LastOpenError() {
    return ThreadLine().LastOpenError();
}

std::string SerialPort::LineFailureReason() {
    return ThreadLine().FailureReason();
}

std::string OpenLineLatencyNote() {
    return ThreadLine().AdapterNote();
}

}  // namespace velmora
