#include "factory.h"

#include <algorithm>

#include "base/text.h"

namespace velmora::sim {

Result<Factory> Factory::Open(const std::string& path) {
    // TEMPORARY: the store has not landed yet.
    return Error{"cannot read the factory database " + path};
}

bool Factory::Has(const std::string& version) const {
    return std::find(versions_.begin(), versions_.end(), version) != versions_.end();
}

Result<std::map<std::uint16_t, std::uint16_t>> Factory::Parameters(const std::string& version,
                                                                   int) const {
    return Error{"no parameters for " + version};
}

}  // namespace velmora::sim
