#include "register_bank.h"

namespace velmora::sim {

std::optional<std::uint16_t> RegisterBank::Get(std::uint16_t reg) const {
    auto it = values_.find(reg);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool RegisterBank::Write(std::uint16_t reg, std::uint16_t value) {
    if (parameters_.count(reg) == 0) return false;
    values_[reg] = value;
    return true;
}

void RegisterBank::LoadParameters(const std::map<std::uint16_t, std::uint16_t>& parameters) {
    for (std::uint16_t reg : parameters_)
        values_.erase(reg);
    parameters_.clear();
    for (const auto& [reg, value] : parameters) {
        values_[reg] = value;
        parameters_.insert(reg);
    }
}

}  // namespace velmora::sim
