// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/window_placement.h"

#include "base/text.h"
#include "data/ini_file.h"

namespace velmora {

namespace {

// The upper bound for every key below and, negated, the lowest Left and Top; it keeps every
// accepted value well inside an int.
constexpr long long kLargest = 100000;

// One integer field of WindowPlacement with its key in the Window section and the lowest value it
// may take; reading and writing walk the same table, so both use the same keys in the same order.
struct Key {
    const char* name;
    int WindowPlacement::*field;
    long long lowest;
};
constexpr Key kKeys[] = {
    {"Left", &WindowPlacement::left, -kLargest},   {"Top", &WindowPlacement::top, -kLargest},
    {"Width", &WindowPlacement::width, 1},         {"Height", &WindowPlacement::height, 1},
    {"TreeWidth", &WindowPlacement::treeWidth, 1},
};

}  // namespace

// Fails as a whole at the first key that is missing or out of range: Width "0" is below its lowest
// of 1, and Left "-100001" is below -100000.
std::optional<WindowPlacement> ReadWindowPlacement(const std::string& settingsFile) {
    const IniFile ini = IniFile::Load(settingsFile);
    WindowPlacement placement;
    for (const Key& key : kKeys) {
        std::optional<long long> value =
            ParseWholeNumber(ini.Get(kWindowSection, key.name), key.lowest, kLargest);
        if (!value) return std::nullopt;
        placement.*key.field = static_cast<int>(*value);
    }
    std::optional<long long> maximised =
        ParseWholeNumber(ini.Get(kWindowSection, "Maximized"), 0, 1);
    if (!maximised) return std::nullopt;
    placement.maximised = *maximised == 1;
    return placement;
}

// Writes key by key in table order and stops at the first failure; keys written before it stay
// written.
Status WriteWindowPlacement(const std::string& settingsFile, const WindowPlacement& placement) {
    for (const Key& key : kKeys)
        if (Status s = IniWrite(settingsFile, kWindowSection, key.name,
                                std::to_string(placement.*key.field));
            !s)
            return s;
    return IniWrite(settingsFile, kWindowSection, "Maximized", placement.maximised ? "1" : "0");
}

}  // namespace velmora
