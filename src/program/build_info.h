// SPDX-License-Identifier: GPL-3.0-or-later
// What the build knows about the program: its version and where an installation keeps the
// data it ships. Generated from cmake/build_info.cpp.in.
#pragma once

namespace velmora {

// The project version of the build ("0.2.0").
const char* ProgramVersion();

// What --version prints after the program's name and version: the licence.
inline constexpr char kLicenceNotice[] =
    "Copyright (C) 2026 the Velmora developers\n"
    "License GPLv3+: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The shipped data of an installed program relative to the directory of its executables,
// ending in '/' ("../share/velmora/").
const char* InstalledDataFromBin();

}  // namespace velmora
