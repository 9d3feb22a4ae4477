// SPDX-License-Identifier: GPL-3.0-or-later
// The functions of the digital inputs X1..X5 (E0.01..E0.05) on the status page: the values read
// from the converter kept in the station's table, and the names the page shows beside each input.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "data/store.h"

namespace velmora {

inline constexpr int kTerminalCount = 5;

class TerminalFunctions {
  public:
    // The station's table in the User Database (not owned).
    TerminalFunctions(Database& user, std::string table);

    // Values read from the converter: each that differs from the one last stored is stored
    // (written "%d") as the Current_Value of E0.01..E0.05. True when any changed, so the names
    // are to be shown again.
    Result<bool> OnRead(const std::array<int, kTerminalCount>& values);

    // The function names of X1..X5: the option of each one's Current_Value in the options column
    // of the language (`optionsColumn`, the text of "ID_ParaMemo"); "---" for a value that names
    // no option.
    Result<std::array<std::string, kTerminalCount>> Names(std::string_view optionsColumn);

  private:
    Database& user_;
    std::string table_;
    std::array<std::optional<int>, kTerminalCount> last_{};
};

}  // namespace velmora
