// SPDX-License-Identifier: GPL-3.0-or-later
#include "factory.h"

#include <algorithm>

#include "data/parameter_table.h"
#include "register_bank.h"

namespace velmora::sim {

// Returns the error of opening the database, or the error of reading its version list.
Result<Factory> Factory::Open(const std::string& path) {
    Result<Database> db = Database::Open(path, DatabaseKind::Default, DatabaseAccess::ReadOnly);
    if (!db) return Error{db.error()};
    // The database sits behind a unique_ptr, so f can be moved into the Result.
    Factory f(std::move(*db));
    Result<std::vector<std::string>> versions = LoadVersionList(*f.db_);
    if (!versions) return Error{versions.error()};
    f.versions_ = std::move(*versions);
    return f;
}

bool Factory::Has(const std::string& version) const {
    return std::find(versions_.begin(), versions_.end(), version) != versions_.end();
}

Result<std::map<std::uint16_t, std::uint16_t>> Factory::Parameters(const std::string& version,
                                                                   int address) {
    // Each call reads the table of the version from the database anew; nothing is cached.
    Result<std::vector<ParameterRecord>> table = ReadParameterTable(*db_, version);
    if (!table) return Error{table.error()};
    return BuildParameterRegisters(*table, address);
}

}  // namespace velmora::sim
