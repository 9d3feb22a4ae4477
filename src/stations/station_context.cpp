// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/station_context.h"

#include "base/text.h"
#include "program/app_state.h"
#include "program/databases.h"
#include "program/language.h"

namespace velmora {

// Builds the context anew on each call from the selection in AppState; the two database pointers
// stay null while DatabasesOpen() is false, so valid() is then false as well.
StationContext CurrentStationContext() {
    StationContext s;
    if (DatabasesOpen()) {
        s.user = &UserDb();
        s.factory = &DefaultDb();
    }
    const SelectedStation selected = AppState::Get().Selected();
    s.table = selected.table;
    s.address = static_cast<int>(LeadingInt(selected.address));
    s.versionPosition = selected.versionPosition;
    s.versions = {selected.version, AppState::Get().Connected().version,
                  AppState::Get().Versions()};
    return s;
}

bool StationSelected(const StationContext& station) {
    // SelectRoot stores the tree's root text as the selection's table, so a valid context whose
    // table equals that text is the root node, not a station.
    return station.valid() && station.table != LoadText("ID_LeftView_Slave");
}

}  // namespace velmora
