// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/monitor_sample.h"

#include "comm/modbus.h"

namespace velmora {

std::optional<MonitorSample> ReadMonitorSample(int address) {
    MonitorSample sample;
    const ModbusRequest status = ModbusRequest::Read(address, kRegStatusWord, 1);
    ModbusAnswer answer = Exchange(status);
    if (!answer.ok(status)) return std::nullopt;
    sample.time = std::chrono::system_clock::now();
    sample.image.status = static_cast<std::uint16_t>(answer.Register(0));
    sample.image.statusRead = true;
    const int blocks[2][2] = {{kRegMonitorFirst, kMonitorFirstCount},
                              {kRegMonitorSecond, kMonitorSecondCount}};
    for (const auto& [first, count] : blocks) {
        const ModbusRequest read = ModbusRequest::Read(address, first, count);
        answer = Exchange(read);
        if (!answer.ok(read)) return std::nullopt;
        sample.image.PutBlock(first, answer);
    }
    return sample;
}

}  // namespace velmora
