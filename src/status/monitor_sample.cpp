// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/monitor_sample.h"

#include <utility>

#include "comm/modbus.h"
#include "workflows/transfer.h"

namespace velmora {

namespace {

// Reads one frame of registers into the image; true when it came. `refused`: it was answered
// with an exception.
bool ReadFrame(int address, int first, int count, RegisterImage& image, bool* refused = nullptr) {
    const ModbusRequest read = ModbusRequest::Read(address, first, count);
    const ModbusAnswer answer = Exchange(read);
    // Set before the ok check: an answer carrying an exception is both a failed read and a
    // refusal.
    if (refused) *refused = answer.exception() != 0;
    if (!answer.ok(read)) return false;
    image.PutRegisters(first, count, answer);
    return true;
}

}  // namespace

MonitorRead::MonitorRead(std::string converter) : converter_(std::move(converter)) {}

bool MonitorRead::Read(int address, RegisterImage& image) {
    const bool blocks = !StationRefusesBlockReads(converter_);
    if (blocks) {
        bool refused = false;
        if (ReadFrame(address, kRegMonitorFirst, kMonitorRegisterCount, image, &refused))
            return true;
        // No answer at all ends the read here, without trying the two frames.
        if (!refused) return false;
    }
    const bool read = ReadFrame(address, kRegMonitorFirst, kMonitorFirstCount, image) &&
                      ReadFrame(address, kRegMonitorSecond, kMonitorSecondCount, image);
    // refusals_ belongs to this MonitorRead and is never reset. When it reaches
    // kBlockRefusalsToGiveUp, the converter is recorded through RememberBlockRefusal.
    if (read && blocks && ++refusals_ >= kBlockRefusalsToGiveUp) RememberBlockRefusal(converter_);
    return read;
}

std::optional<MonitorSample> ReadMonitorSample(int address, MonitorRead& monitor) {
    MonitorSample sample;
    const ModbusRequest status = ModbusRequest::Read(address, kRegStatusWord, 1);
    ModbusAnswer answer = Exchange(status);
    if (!answer.ok(status)) return std::nullopt;
    // The time is taken when the status word arrives, before the monitoring registers are read.
    sample.time = std::chrono::system_clock::now();
    sample.image.status = static_cast<std::uint16_t>(answer.Register(0));
    sample.image.statusRead = true;
    // The sample is returned only when Read reports that all monitoring registers came; a partial
    // read discards the status word too.
    if (!monitor.Read(address, sample.image)) return std::nullopt;
    return sample;
}

}  // namespace velmora
