// SPDX-License-Identifier: GPL-3.0-or-later
// Which parameters of a station were changed off line since its last transfer, so that an
// Upload does not silently replace them. Kept in a table of its own in the User Database
// (OfflineEdits: the station's parameter table and a code per row); NodeTable and the parameter
// tables keep their shape, and a database without the table has no off-line edits.
//
//     parameter page, a value stored off line:   RecordOfflineEdits(user, table, {code});
//     upload question:                           OfflineEdits(user, table)->size()
//     after a transfer:                          ForgetOfflineEdits(user, table, codes done)
//     station deleted (in its transaction):      ForgetOfflineEdits(user, table)
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "data/store.h"

namespace velmora {

inline constexpr char kOfflineEditsTable[] = "OfflineEdits";

// Records the codes as changed off line (each once); creates the table when it is missing.
Status RecordOfflineEdits(Database& user, const std::string& table,
                          const std::vector<std::string>& codes);
// The codes of the station recorded as changed off line, in the order they were first changed.
Result<std::vector<std::string>> OfflineEdits(Database& user, const std::string& table);
// Forgets the codes given (those a transfer has brought in step), or every code of the station
// when `codes` is empty.
Status ForgetOfflineEdits(Database& user, const std::string& table,
                          const std::vector<std::string>& codes = {});

}  // namespace velmora
