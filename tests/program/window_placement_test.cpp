// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's place in setting.ini: written in a section of its own, read back, and a
// damaged entry read as no entry at all.
#include <gtest/gtest.h>

#include <fstream>

#include "data/ini_file.h"
#include "program/window_placement.h"
#include "support/files.h"

namespace velmora {
namespace {

TEST(WindowPlacement, StoredBesideTheLanguageAndReadBack) {
    test::ScratchDir dir("velmora-placement");
    const std::string settings = (dir.path() / "setting.ini").string();
    const std::string before = "[Setting]\r\nLanguage=Deutsch\r\n";
    std::ofstream(settings, std::ios::binary) << before;
    EXPECT_FALSE(ReadWindowPlacement(settings).has_value());

    const WindowPlacement written{-20, 35, 1280, 900, true, 212};
    ASSERT_TRUE(WriteWindowPlacement(settings, written).ok());
    EXPECT_EQ(test::ReadBytes(settings),
              before +
                  "[Window]\r\nLeft=-20\r\nTop=35\r\nWidth=1280\r\nHeight=900\r\nTreeWidth=212\r\n"
                  "Maximized=1\r\n");
    std::optional<WindowPlacement> read = ReadWindowPlacement(settings);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->left, -20);
    EXPECT_EQ(read->top, 35);
    EXPECT_EQ(read->width, 1280);
    EXPECT_EQ(read->height, 900);
    EXPECT_EQ(read->treeWidth, 212);
    EXPECT_TRUE(read->maximised);

    // Any value a window cannot have makes the whole entry void.
    const std::pair<const char*, const char*> damaged[] = {
        {"Width", "0"},       {"Height", "-5"}, {"Left", "2000000"}, {"TreeWidth", ""},
        {"Maximized", "yes"}, {"Top", "12px"},  {"Width", "1e3"},
    };
    for (const auto& [key, value] : damaged) {
        ASSERT_TRUE(WriteWindowPlacement(settings, written).ok());
        ASSERT_TRUE(IniWrite(settings, kWindowSection, key, value).ok());
        EXPECT_FALSE(ReadWindowPlacement(settings).has_value()) << key << "=" << value;
    }
}

}  // namespace
}  // namespace velmora
