// The databases of a test's program directory, opened as start-up opens them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "data/store.h"

namespace velmora::test {

// Opens the Default and User Database of `paths` and loads the version list into the
// application state; the test fails when any step is refused.
void OpenProgramDatabases(const AppPaths& paths, std::optional<Database>& defaultDb,
                          std::optional<Database>& userDb, std::vector<std::string>& versions);

}  // namespace velmora::test
