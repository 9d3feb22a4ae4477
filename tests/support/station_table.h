// SPDX-License-Identifier: GPL-3.0-or-later
// A station's parameter table made and read by a test.
#pragma once

#include <string>
#include <vector>

#include "data/parameter_record.h"
#include "data/store.h"

namespace velmora::test {

// A new station table in `user` holding these records, in this order, made in one transaction;
// the test fails when any step is refused.
void FillStationTable(Database& user, const std::string& table,
                      const std::vector<ParameterRecord>& records);

// The rows of a parameter table in table order; none, and the test fails, when it cannot be
// read.
std::vector<ParameterRecord> TableRows(Database& db, const std::string& table);

}  // namespace velmora::test
