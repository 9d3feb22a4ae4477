// The factory parameter tables the converter takes its registers from: one table per firmware
// version in the Default Database.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora::sim {

class Factory {
  public:
    // Reads the version list of the database at path.
    static Result<Factory> Open(const std::string& path);

    const std::vector<std::string>& versions() const { return versions_; }
    bool Has(const std::string& version) const;
    // The parameter registers of a version at their factory defaults; H0.03 holds `address`.
    Result<std::map<std::uint16_t, std::uint16_t>> Parameters(const std::string& version,
                                                              int address) const;

  private:
    std::string path_;
    std::vector<std::string> versions_;
};

}  // namespace velmora::sim
