// SPDX-License-Identifier: GPL-3.0-or-later
// What differs between two firmware versions, from the InterVersion table of the Default
// Database: parameter codes present in only one of them, and option values present in only one.
//
// Each look-up compares the station's version with the connected converter's version; equal
// versions have no gap. Otherwise the row looked up is the one whose VersionPair is the later
// version's name followed by the earlier one's, "later" meaning a higher position in the
// version list (a version missing from the list counts as the earliest). A missing row or an
// empty gap column means no gap.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "data/store.h"

namespace velmora {

// The two versions compared where the converter's parameters or options may differ from the
// station's table.
struct VersionComparison {
    std::string stationVersion;
    std::string converterVersion;
    std::vector<std::string> versionList;
};

// The VersionPair text for the two versions; "" when they are equal.
std::string VersionPairText(std::string_view stationVersion, std::string_view converterVersion,
                            const std::vector<std::string>& versionList);

// True when `code` is one of the ParameterGap codes of the pair.
Result<bool> IsParameterGap(Database& defaultDb, std::string_view stationVersion,
                            std::string_view converterVersion,
                            const std::vector<std::string>& versionList, std::string_view code);

// When the pair's OptionGap has an entry for `code`: Options_EN of that code in the converter's
// version table (the options the converter really has). "" otherwise.
Result<std::string> GetGapOptions(Database& defaultDb, std::string_view stationVersion,
                                  std::string_view converterVersion,
                                  const std::vector<std::string>& versionList,
                                  std::string_view code);

// True when `value` is one of the option values listed for `code` in the pair's OptionGap
// (entry: the code, one separator character, values separated by ",").
Result<bool> IsOptionValueGap(Database& defaultDb, std::string_view stationVersion,
                              std::string_view converterVersion,
                              const std::vector<std::string>& versionList, std::string_view code,
                              long long value);

}  // namespace velmora
