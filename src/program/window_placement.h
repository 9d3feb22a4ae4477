// SPDX-License-Identifier: GPL-3.0-or-later
// Where the operator left the main window: its frame and the station tree's width, kept in
// setting.ini in a section of its own ("Window"), so that the keys every installation knows
// ([Setting] Language) are never touched by it.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace velmora {

inline constexpr char kWindowSection[] = "Window";

struct WindowPlacement {
    // The frame when it is not maximised, in screen coordinates.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool maximised = false;
    int treeWidth = 0;  // the station tree's part of the splitter
};

// The placement stored in the settings file; nothing when the section is missing or a value is
// not a number a window can have (sizes from 1 to 100000, positions within +-100000), so that
// a damaged entry gives the window's first-start placement rather than an unusable one.
std::optional<WindowPlacement> ReadWindowPlacement(const std::string& settingsFile);
Status WriteWindowPlacement(const std::string& settingsFile, const WindowPlacement& placement);

}  // namespace velmora
