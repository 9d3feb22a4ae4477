// What the build knows about the program: its version and where an installation keeps the
// data it ships. Generated from cmake/build_info.cpp.in.
#pragma once

namespace velmora {

// The project version of the build ("0.1.0").
const char* ProgramVersion();

// The shipped data of an installed program relative to the directory of its executables,
// ending in '/' ("../share/velmora/").
const char* InstalledDataFromBin();

}  // namespace velmora
