// SPDX-License-Identifier: GPL-3.0-or-later
// The databases of a test's program directory, opened as start-up opens them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/store.h"
#include "program/app_state.h"

namespace velmora::test {

// Opens the Default and User Database of `paths` and loads the version list into the
// application state; the test fails when any step is refused.
void OpenProgramDatabases(const AppPaths& paths, std::optional<Database>& defaultDb,
                          std::optional<Database>& userDb, std::vector<std::string>& versions);

}  // namespace velmora::test
