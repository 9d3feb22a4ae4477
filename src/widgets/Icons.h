// SPDX-License-Identifier: GPL-3.0-or-later
// The program's small images, drawn at run time: command pictures for the menu, the toolbar and
// the tree's context menu, the station tree's images and the window icon.
#pragma once

#include <QIcon>

namespace velmora {

// Images of the station tree, by their index.
enum TreeImage : int {
    kImageRoot = 0,
    kImageStation = 1,
    kImageSpare = 2,
    kImageStationOnline = 3,
};

// The picture of a command (ids of program/commands.h); a null icon for commands without one.
QIcon CommandIcon(int command);
QIcon TreeIcon(int image);
QIcon ApplicationIcon();

}  // namespace velmora
