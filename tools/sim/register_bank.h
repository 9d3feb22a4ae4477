// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's registers: the parameters of its factory table plus the special registers
// for identity and state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/result.h"
#include "data/parameter_record.h"

namespace velmora::sim {

class RegisterBank {
  public:
    std::optional<std::uint16_t> Get(std::uint16_t reg) const;
    bool Has(std::uint16_t reg) const { return values_.count(reg) != 0; }
    bool IsParameter(std::uint16_t reg) const { return parameters_.count(reg) != 0; }
    // Sets a register, adding it when missing (the control line may do this).
    void Set(std::uint16_t reg, std::uint16_t value) { values_[reg] = value; }
    // A write from the line: only the parameter registers take one.
    bool Write(std::uint16_t reg, std::uint16_t value);

    // Replaces the parameter registers; the special registers stay.
    void LoadParameters(const std::map<std::uint16_t, std::uint16_t>& parameters);

  private:
    std::map<std::uint16_t, std::uint16_t> values_;
    std::set<std::uint16_t> parameters_;
};

// The parameter registers of a factory table at their default values, encoded as the converter
// holds them (scaled, sign and magnitude, option index). The first row of a code counts. H0.03,
// the station address, holds `address`.
Result<std::map<std::uint16_t, std::uint16_t>> BuildParameterRegisters(
    const std::vector<ParameterRecord>& table, int address);

}  // namespace velmora::sim
