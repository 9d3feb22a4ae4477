// SPDX-License-Identifier: GPL-3.0-or-later
// Injected line faults: each kind spoils every N-th answer, counted from 1 since it was set.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::sim {

enum class Fault { Drop, Corrupt, Truncate, Late, WrongAddress };
inline constexpr int kFaultKinds = 5;

std::optional<Fault> FaultOfName(std::string_view name);

// What the faults due on one answer leave for the transmitter to do.
struct Spoilt {
    bool drop = false;  // send nothing
    bool late = false;  // send after the late delay
};

class FaultPlan {
  public:
    // every 0 = off. Counting starts again from the next answer.
    void Set(Fault fault, int every);
    int Every(Fault fault) const { return every_[static_cast<int>(fault)]; }

    // Counts this answer for every fault that is on and spoils it with those that are due.
    Spoilt Apply(std::vector<std::uint8_t>& answer);

  private:
    bool Due(Fault fault);

    int every_[kFaultKinds] = {};
    long counted_[kFaultKinds] = {};
};

}  // namespace velmora::sim
