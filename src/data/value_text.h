// SPDX-License-Identifier: GPL-3.0-or-later
// "Database value to text": the one routine that turns a stored field into text, following
// the declared type of the field's column.
#pragma once

#include <string>

#include "data/store.h"

namespace velmora {

// NULL -> "NULL"; SMALLINT and LONG as decimal integers; REAL/DOUBLE as "%e"; BIT/BOOLEAN
// "TRUE"/"FALSE"; BYTE "0x%02X"; DATETIME "%m %d %y"; texts as stored. A value that does not
// match its column's type (possible only in files we did not write) is shown as it is stored.
std::string DatabaseValueToText(const Cell& cell);

}  // namespace velmora
