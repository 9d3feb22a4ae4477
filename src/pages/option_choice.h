// SPDX-License-Identifier: GPL-3.0-or-later
// The option list of the option parameter dialog: which options it offers, which one it shows
// chosen, and which index the operator's choice stands for.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "data/store.h"
#include "data/version_gap.h"

namespace velmora {

// The terminal-function parameters of inputs X1..X5; their values are read as one block.
inline constexpr std::array<std::string_view, 5> kTerminalCodes = {"E0.01", "E0.02", "E0.03",
                                                                   "E0.04", "E0.05"};
using TerminalValues = std::array<long long, 5>;

// Position of a terminal-function code (0 for E0.01 .. 4 for E0.05), -1 for any other code.
int TerminalPosition(std::string_view code);

// What the dialog shows.
struct OptionList {
    std::vector<std::string> all;      // every option, in index order
    std::vector<std::string> offered;  // the entries of the drop-down list
    int selected = -1;                 // entry of `offered` shown chosen; -1 none
};

// The dialog's list for a parameter. `options` is the options text (after any version-specific
// replacement), `current` the current value: the option index, or for the three-digit codes the
// option text itself. For a terminal-function code, `terminals` are the values of E0.01..E0.05:
// a function already given to another terminal is not offered (0, "no function", always is).
// The current entry is found by text, so a shortened list still shows it; an index beyond the
// list shows nothing chosen, except for b0.30/b0.31 at version position 2 or later, which show
// the last option.
OptionList BuildOptionList(std::string_view code, std::string_view options,
                           std::string_view current, int versionPosition,
                           const TerminalValues& terminals = {});

// The index the chosen text stands for: its position in `all` (the first with that text), or
// for the three-digit codes the number it reads as. -1 when nothing is chosen or no option has
// that text.
int ChosenIndex(std::string_view code, const std::vector<std::string>& all,
                std::string_view chosenText);

// True while the converter on the line runs a later firmware than the station's table was
// made for (NetworkConnected, VersionsDiffer and StationVersionOlder all set).
bool ConverterVersionIsLater();

// The options text to offer for a parameter that is not a terminal function: the converter's
// own options when its firmware is later and the version differences list this code, else the
// table's options unchanged.
Result<std::string> OptionsToOffer(Database& factoryDb, const VersionComparison& versions,
                                   std::string_view code, std::string options);

}  // namespace velmora
