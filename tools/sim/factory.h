// SPDX-License-Identifier: GPL-3.0-or-later
// The factory parameter tables the converter takes its registers from: one table per firmware
// version in the Default Database.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "data/store.h"

namespace velmora::sim {

class Factory {
  public:
    // Opens the Default Database at path and reads its version list.
    static Result<Factory> Open(const std::string& path);

    const std::vector<std::string>& versions() const { return versions_; }
    bool Has(const std::string& version) const;
    // The parameter registers of a version at their factory defaults; H0.03 holds `address`.
    Result<std::map<std::uint16_t, std::uint16_t>> Parameters(const std::string& version,
                                                              int address);

  private:
    explicit Factory(Database db) : db_(std::make_unique<Database>(std::move(db))) {}

    std::unique_ptr<Database> db_;
    std::vector<std::string> versions_;
};

}  // namespace velmora::sim
