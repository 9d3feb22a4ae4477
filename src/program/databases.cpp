// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/databases.h"

#include <memory>

#include "data/parameter_table.h"

namespace velmora {

namespace {
// These own the open databases; they are null until OpenDatabases succeeds and again after
// CloseDatabases.
std::unique_ptr<Database> g_default;
std::unique_ptr<Database> g_user;
}  // namespace

// Both files and the version list are loaded before any global is assigned, so a failure leaves
// the globals and the version list as they were.
Status OpenDatabases(const AppPaths& paths) {
    Result<Database> def = Database::Open(paths.defaultDb, DatabaseKind::Default);
    if (!def) return Error{def.error()};
    Result<Database> user = Database::Open(paths.userDb, DatabaseKind::User);
    if (!user) return Error{user.error()};
    Result<std::vector<std::string>> versions = LoadVersionList(*def);
    if (!versions) return Error{versions.error()};
    g_default = std::make_unique<Database>(std::move(def).value());
    g_user = std::make_unique<Database>(std::move(user).value());
    AppState::Get().SetVersions(std::move(versions).value());
    return Status::Ok();
}

void CloseDatabases() {
    g_default.reset();
    g_user.reset();
}

bool DatabasesOpen() {
    return g_default && g_user;
}

// Requires DatabasesOpen() to be true.
Database& DefaultDb() {
    return *g_default;
}
Database& UserDb() {
    return *g_user;
}

}  // namespace velmora
