// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/option_choice.h"

#include <algorithm>

#include "base/text.h"
#include "data/param_value.h"
#include "data/version_gap.h"
#include "program/shared_flags.h"

namespace velmora {

// Linear search of kTerminalCodes. The position returned is the slot of that code's value in
// TerminalValues, so "E0.03" gives 2 and BuildOptionList compares against terminals[2].
int TerminalPosition(std::string_view code) {
    auto it = std::find(kTerminalCodes.begin(), kTerminalCodes.end(), code);
    return it == kTerminalCodes.end() ? -1 : static_cast<int>(it - kTerminalCodes.begin());
}

OptionList BuildOptionList(std::string_view code, std::string_view options,
                           std::string_view current, int versionPosition,
                           const TerminalValues& terminals) {
    OptionList list;
    list.all = SplitOptions(options);

    const int terminal = TerminalPosition(code);
    if (terminal >= 0) {
        // Each option's index is its function number. An option is offered when it is 0, when no
        // terminal holds it, or when it is this terminal's own value. The own-value case is needed
        // because `taken` is also true for it. Example: terminals {1,2,0,0,0} and code E0.02:
        // option 1 is hidden (held by E0.01), option 2 stays (its own), and option 0 stays.
        for (std::size_t i = 0; i < list.all.size(); ++i) {
            const long long function = static_cast<long long>(i);
            const bool taken =
                std::find(terminals.begin(), terminals.end(), function) != terminals.end();
            if (i == 0 || function == terminals[static_cast<std::size_t>(terminal)] || !taken)
                list.offered.push_back(list.all[i]);
        }
    } else {
        list.offered = list.all;
    }

    std::string wanted;
    // For three-digit codes the current value is already option text. For other codes its leading
    // integer is an index that ShownOptionPosition maps to a position in `all`; no position leaves
    // `selected` at -1.
    if (IsThreeDigitCode(code)) {
        wanted = std::string(current);
    } else {
        std::optional<std::size_t> position =
            ShownOptionPosition(code, LeadingInt(current), list.all.size(), versionPosition);
        if (!position) return list;
        wanted = list.all[*position];
    }
    // The match is by text, not index, because filtering shifts positions in `offered`. When texts
    // repeat, the first match wins.
    auto it = std::find(list.offered.begin(), list.offered.end(), wanted);
    if (it != list.offered.end()) list.selected = static_cast<int>(it - list.offered.begin());
    return list;
}

int ChosenIndex(std::string_view code, const std::vector<std::string>& all,
                std::string_view chosenText) {
    if (chosenText.empty()) return -1;
    // The text's leading number is the index, whether or not it appears in `all`.
    if (IsThreeDigitCode(code)) return static_cast<int>(LeadingInt(chosenText));
    auto it = std::find(all.begin(), all.end(), chosenText);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

bool ConverterVersionIsLater() {
    return NetworkConnected && VersionsDiffer && StationVersionOlder;
}

Result<std::string> OptionsToOffer(Database& factoryDb, const VersionComparison& versions,
                                   std::string_view code, std::string options) {
    // Unless the converter's firmware is later, the table's options stand and the factory database
    // is not read.
    if (!ConverterVersionIsLater()) return options;
    Result<std::string> gap = GetGapOptions(factoryDb, versions.stationVersion,
                                            versions.converterVersion, versions.versionList, code);
    if (!gap) return Error{gap.error()};
    // An empty result from the version differences means this code has no replacement, so the
    // table's text is kept.
    if (gap->empty()) return options;
    return std::move(gap).value();
}

}  // namespace velmora
