// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/register_image.h"

#include "base/text.h"
#include "data/param_value.h"
#include "status/converter_words.h"

namespace velmora {

std::optional<std::uint16_t> RegisterImage::Status() const {
    // Returns nothing until statusRead is set, whatever status holds.
    if (!statusRead) return std::nullopt;
    return status;
}

std::optional<std::uint16_t> RegisterImage::Monitor(int reg) const {
    // The index counts from 0x0D00 (0x0D00 gives 0). An index below kMonitorFirstCount answers
    // only once the first block was read; any later index answers only once the second block was
    // read.
    const int k = reg - kRegMonitorFirst;
    if (k < 0 || k >= kMonitorRegisterCount) return std::nullopt;
    if (!(k < kMonitorFirstCount ? firstBlockRead : secondBlockRead)) return std::nullopt;
    return monitor[static_cast<std::size_t>(k)];
}

void RegisterImage::PutBlock(int firstRegister, const ModbusAnswer& answer) {
    // Any first register other than kRegMonitorSecond is filled as the first block, starting from
    // its offset.
    const bool second = firstRegister == kRegMonitorSecond;
    const int count = second ? kMonitorSecondCount : kMonitorFirstCount;
    for (int k = 0; k < count; ++k)
        monitor[static_cast<std::size_t>(firstRegister - kRegMonitorFirst + k)] =
            static_cast<std::uint16_t>(answer.Register(k));
    (second ? secondBlockRead : firstBlockRead) = true;
}

ConverterState StateOf(std::uint16_t status) {
    // Example: 0x82 has both the running and fault bits and gives Running; 0x80 gives Fault; 0x00
    // gives Stop.
    if (status & kStatusRunning) return ConverterState::Running;
    if (status & kStatusFault) return ConverterState::Fault;
    return ConverterState::Stop;
}

std::string_view StateKey(ConverterState state) {
    switch (state) {
        case ConverterState::Running:
            return "IDD131_STATUS2";
        case ConverterState::Fault:
            return "IDD131_STATUS3";
        case ConverterState::Stop:
            break;
    }
    return "IDD131_STATUS1";
}

std::optional<std::string> FaultKey(int code) {
    // Code 15 and codes 52 to 80 fall between the ranges and get no key.
    if ((code >= 1 && code <= 14) || (code >= 16 && code <= 51) || code == 81)
        return Format("ID_FAULT_%d", code);
    return std::nullopt;
}

std::optional<std::string_view> ProcessKey(std::uint16_t status) {
    struct Process {
        int bit;
        std::string_view key;
    };
    static constexpr Process kProcesses[] = {
        {kStatusJogging, "ID_PROCESS_0"},      {kStatusAccelerating, "ID_PROCESS_1"},
        {kStatusDecelerating, "ID_PROCESS_2"}, {kStatusVoltageStall, "ID_PROCESS_3"},
        {kStatusCurrentStall, "ID_PROCESS_4"},
    };
    // The table's order sets the priority: a word with both jogging and accelerating set (0x0C)
    // gives ID_PROCESS_0.
    for (const Process& p : kProcesses)
        if (status & p.bit) return p.key;
    return std::nullopt;
}

std::string MonitorValueText(const MonitorValue& value, std::uint16_t raw) {
    // The three firmware versions read as the operator reads a version everywhere else: 01V03.
    if (value.reg >= kRegFirmwareVersion && value.reg <= kRegFirmwareVersion + 2) {
        // The three registers from kRegFirmwareVersion are padded to at least three digits before
        // VersionText formats them; a raw value of 103 stays "103".
        std::string digits = std::to_string(raw);
        if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');  // 5 reads 00V05
        return VersionText(digits);
    }
    // Every other value goes through RawToText with the value's divisor, reading the register as
    // unsigned.
    return RawToText(raw, value.divisor);
}

std::optional<std::string> MonitorValueText(const MonitorValue& value, const RegisterImage& image) {
    std::optional<std::uint16_t> raw = image.Monitor(value.reg);
    if (!raw) return std::nullopt;
    return MonitorValueText(value, *raw);
}

std::string_view InputStateKey(bool active) {
    return active ? "ID_TERMINALON" : "ID_TERMINALOFF";
}

}  // namespace velmora
