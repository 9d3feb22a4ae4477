// SPDX-License-Identifier: GPL-3.0-or-later
// The two databases of the running program. They are opened once at start-up and kept open
// (deriving the key is slow); every operation still reads its table afresh. Used from the
// window thread only.
#pragma once

#include "base/result.h"
#include "data/store.h"
#include "program/app_state.h"

namespace velmora {

// Opens config/Default Database.db and config/User Database.db of the program directory.
// A missing, foreign or wrongly keyed file is refused with a message naming it; nothing is
// created or overwritten. Also loads the version list into AppState.
Status OpenDatabases(const AppPaths& paths);
void CloseDatabases();
bool DatabasesOpen();

Database& DefaultDb();
Database& UserDb();

}  // namespace velmora
