// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's state as the status page reads it: the status word and the monitoring
// registers 0x0D00..0x0D14, each with the mark of whether it was ever read, and what they mean
// (state, fault name, running process, the twenty monitoring values, the five digital inputs).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comm/modbus.h"

namespace velmora {

inline constexpr int kMonitorRegisterCount = kMonitorFirstCount + kMonitorSecondCount;  // 21
inline constexpr int kRegSetFrequency = 0x0D02;                                         // Hz x 100
inline constexpr int kRegDigitalInputs = 0x0D0C;  // bits 0..4: X1..X5
inline constexpr int kInputCount = 5;

// A snapshot of the registers. Nothing is made up: a value is there only after it was read.
struct RegisterImage {
    std::uint16_t status = 0;
    std::array<std::uint16_t, kMonitorRegisterCount> monitor{};  // 0x0D00 first
    bool statusRead = false;
    bool firstBlockRead = false;   // 0x0D00..0x0D0B
    bool secondBlockRead = false;  // 0x0D0C..0x0D14

    // The status word, when it was read.
    std::optional<std::uint16_t> Status() const;
    // A monitoring register (0x0D00..0x0D14), when its block was read.
    std::optional<std::uint16_t> Monitor(int reg) const;
    // Status and both blocks read: a complete sample of the converter.
    bool Complete() const { return statusRead && firstBlockRead && secondBlockRead; }

    // The registers of a good answer to a read of `count` monitoring registers from
    // `firstRegister`: the whole frame (0x0D00, 21 registers), block 1 (0x0D00, 12) or block 2
    // (0x0D0C, 9). Marks read each block the read covers whole.
    void PutRegisters(int firstRegister, int count, const ModbusAnswer& answer);
};

// ---- the status word --------------------------------------------------------------------------

enum class ConverterState { Stop, Running, Fault };

// Running wins over a fault bit; a fault without running is a fault; else stopped.
ConverterState StateOf(std::uint16_t status);
// "IDD131_STATUS1" (STOP), "IDD131_STATUS2" (RUNNING), "IDD131_STATUS3" (FAULT).
std::string_view StateKey(ConverterState state);

// The language key of a fault code ("ID_FAULT_21"): the codes 1..14, 16..51 and 81 have a
// name; any other code has none.
std::optional<std::string> FaultKey(int code);

// The running process of a status word: the first of jogging, accelerating, decelerating,
// over-voltage and over-current stall protection ("ID_PROCESS_0" .. "ID_PROCESS_4").
std::optional<std::string_view> ProcessKey(std::uint16_t status);

// ---- the monitoring values --------------------------------------------------------------------

// One of the twenty values shown as a number (0x0D0C, the inputs, is not one of them). The
// value is the register read as unsigned, divided by the divisor, with the divisor's decimals.
struct MonitorValue {
    int reg;
    std::string_view labelKey;  // the page's label ("IDD131_1147": "Output frequency")
    std::string_view unit;      // empty when the value has none
    int divisor;
    int control;  // the page's box for it
};

inline constexpr std::array<MonitorValue, 20> kMonitorValues = {{
    {0x0D00, "IDD131_1147", "Hz", 100, 1057}, {0x0D01, "IDD131_1145", "rpm", 1, 1054},
    {0x0D02, "IDD131_1139", "Hz", 100, 1049}, {0x0D03, "IDD131_1140", "rpm", 1, 1048},
    {0x0D04, "IDD131_1142", "V", 1, 1051},    {0x0D05, "IDD131_1141", "A", 10, 1050},
    {0x0D06, "IDD131_1144", "kW", 10, 1053},  {0x0D07, "IDD131_1143", "V", 1, 1052},
    {0x0D08, "IDD131_1146", "V", 10, 1056},   {0x0D09, "IDD131_1148", "A", 10, 1055},
    {0x0D0A, "IDD131_1161", "rpm", 10, 1059}, {0x0D0B, "IDD131_1150", "rpm", 10, 1058},
    {0x0D0D, "IDD131_1165", "", 1, 1061},     {0x0D0E, "IDD131_1164", "", 10, 1060},
    {0x0D0F, "IDD131_1168", "", 10, 1063},    {0x0D10, "IDD131_1170", "\u2103", 1, 1062},
    {0x0D11, "IDD131_1180", "", 100, 1065},   {0x0D12, "IDD131_1179", "", 100, 1064},
    {0x0D13, "IDD131_1183", "", 100, 1066},   {0x0D14, "IDD131_1184", "kHz", 1, 1067},
}};

// The value of a register as the page shows it ("50.00" for 5000 with divisor 100).
std::string MonitorValueText(const MonitorValue& value, std::uint16_t raw);
// The same from the image; nothing when its block was never read.
std::optional<std::string> MonitorValueText(const MonitorValue& value, const RegisterImage& image);

// ---- the digital inputs -----------------------------------------------------------------------

// Input k (0 for X1 .. 4 for X5) is active when bit k of register 0x0D0C is set.
inline bool InputActive(std::uint16_t inputs, int k) {
    return (inputs >> k) & 1;
}
// "ID_TERMINALON" (Active) or "ID_TERMINALOFF" (Inactive).
std::string_view InputStateKey(bool active);

}  // namespace velmora
