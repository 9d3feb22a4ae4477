// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/program_databases.h"

#include <gtest/gtest.h>

#include "data/parameter_table.h"

namespace velmora::test {

void OpenProgramDatabases(const AppPaths& paths, std::optional<Database>& defaultDb,
                          std::optional<Database>& userDb, std::vector<std::string>& versions) {
    // ASSERT_* in a void function returns from this function only, so a caller must wrap it in
    // ASSERT_NO_FATAL_FAILURE, as LineFixture does, to stop the test.
    Result<Database> def = Database::Open(paths.defaultDb, DatabaseKind::Default);
    ASSERT_TRUE(def.ok()) << def.error();
    // Outputs are filled step by step: a later failure leaves defaultDb open and userDb or
    // versions untouched.
    defaultDb.emplace(std::move(*def));
    Result<Database> user = Database::Open(paths.userDb, DatabaseKind::User);
    ASSERT_TRUE(user.ok()) << user.error();
    userDb.emplace(std::move(*user));
    Result<std::vector<std::string>> list = LoadVersionList(*defaultDb);
    ASSERT_TRUE(list.ok()) << list.error();
    versions = *list;
    // The same list goes to the application state, as start-up would do.
    AppState::Get().SetVersions(versions);
}

}  // namespace velmora::test
