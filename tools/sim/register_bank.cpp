// SPDX-License-Identifier: GPL-3.0-or-later
#include "register_bank.h"

#include "comm/modbus.h"
#include "data/param_value.h"

namespace velmora::sim {

// A register that was never loaded or Set yields nullopt.
std::optional<std::uint16_t> RegisterBank::Get(std::uint16_t reg) const {
    auto it = values_.find(reg);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// A register that exists but is not a parameter (a special one) still refuses the write.
bool RegisterBank::Write(std::uint16_t reg, std::uint16_t value) {
    if (parameters_.count(reg) == 0) return false;
    values_[reg] = value;
    return true;
}

// The old parameters are erased first, so registers only the previous table had disappear. A new
// parameter at a special register's number overwrites it and becomes a parameter.
void RegisterBank::LoadParameters(const std::map<std::uint16_t, std::uint16_t>& parameters) {
    for (std::uint16_t reg : parameters_)
        values_.erase(reg);
    parameters_.clear();
    for (const auto& [reg, value] : parameters) {
        values_[reg] = value;
        parameters_.insert(reg);
    }
}

Result<std::map<std::uint16_t, std::uint16_t>> BuildParameterRegisters(
    const std::vector<ParameterRecord>& table, int address) {
    std::map<std::uint16_t, std::uint16_t> registers;
    for (const ParameterRecord& r : table) {
        Result<std::uint16_t> value =
            TextToRegister(r.code, r.coefficient, r.attribute, r.defaultValue);
        if (!value) return Error{r.code + ": " + value.error()};
        // emplace keeps the first row when two codes map to the same register.
        registers.emplace(static_cast<std::uint16_t>(RegisterOfCode(r.code)), *value);
    }
    // Assigned after the loop, so the station address replaces the table's default for H0.03.
    registers[static_cast<std::uint16_t>(RegisterOfCode("H0.03"))] =
        static_cast<std::uint16_t>(address);
    return registers;
}

}  // namespace velmora::sim
