// SPDX-License-Identifier: GPL-3.0-or-later
// The selected station as the pages, their dialogs and the group and transfer dialogs work on
// it: its table in the User Database, its address and its version against the converter's.
#pragma once

#include <string>

#include "data/store.h"
#include "data/version_gap.h"

namespace velmora {

struct StationContext {
    Database* user = nullptr;     // the User Database, holding the station's table
    Database* factory = nullptr;  // the Default Database (version differences)
    std::string table;            // the station's parameter table; the tree root text if none
    int address = 0;              // Modbus address
    int versionPosition = 0;      // of the station's version in the version list
    VersionComparison versions;   // station's and connected converter's versions

    bool valid() const { return user != nullptr && !table.empty(); }
};

// The station selected in the tree, with the program's open databases (none when closed).
StationContext CurrentStationContext();
// True when a station, not the tree's root, is selected.
bool StationSelected(const StationContext& station);

}  // namespace velmora
