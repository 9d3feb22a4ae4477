// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/terminal_functions.h"

#include <vector>

#include "base/text.h"
#include "data/param_value.h"
#include "data/parameter_record.h"
#include "data/parameter_table.h"
#include "pages/option_choice.h"

namespace velmora {

TerminalFunctions::TerminalFunctions(Database& user, std::string table)
    : user_(user), table_(std::move(table)) {}

Result<bool> TerminalFunctions::OnRead(const std::array<int, kTerminalCount>& values) {
    bool changed = false;
    for (std::size_t k = 0; k < values.size(); ++k) {
        // last_ starts empty, so the first read stores all five values; later reads write only the
        // ones that changed.
        if (last_[k] == values[k]) continue;
        Result<bool> stored =
            SetCurrentValue(user_, table_, kTerminalCodes[k], Format("%d", values[k]));
        // A failed write returns at once. Positions before it are already stored and recorded in
        // last_. The failed position and those after it are written again on the next read, since
        // last_ still differs.
        if (!stored) return Error{stored.error()};
        last_[k] = values[k];
        changed = true;
    }
    return changed;
}

Result<std::array<std::string, kTerminalCount>> TerminalFunctions::Names(
    std::string_view optionsColumn) {
    Result<std::vector<ParameterRecord>> rows = ReadParameterTable(user_, table_);
    if (!rows) return Error{rows.error()};
    std::array<std::string, kTerminalCount> names;
    names.fill("---");
    std::array<bool, kTerminalCount> seen{};  // the first row of a code counts
    for (const ParameterRecord& r : *rows) {
        const int k = TerminalPosition(r.code);
        // Rows whose code is no terminal (negative position) are skipped, as are later rows
        // repeating a terminal's code.
        if (k < 0 || seen[static_cast<std::size_t>(k)]) continue;
        seen[static_cast<std::size_t>(k)] = true;
        const std::vector<std::string> options = SplitOptions(ParameterOptionsIn(r, optionsColumn));
        // The stored value indexes the option list: value 2 with options A, B, C names C. A
        // negative or too large index leaves "---".
        const long long index = LeadingInt(r.currentValue);
        if (index >= 0 && static_cast<unsigned long long>(index) < options.size())
            names[static_cast<std::size_t>(k)] = options[static_cast<std::size_t>(index)];
    }
    return names;
}

}  // namespace velmora
