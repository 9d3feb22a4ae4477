// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/version_gap.h"

#include <algorithm>

#include "base/text.h"
#include "data/value_text.h"

namespace velmora {

// Gives -1 for a version missing from the list, so in VersionPairText an unknown version counts as
// older than every listed one.
static int PositionOf(std::string_view version, const std::vector<std::string>& versionList) {
    auto it = std::find(versionList.begin(), versionList.end(), version);
    return it == versionList.end() ? -1 : static_cast<int>(it - versionList.begin());
}

std::string VersionPairText(std::string_view stationVersion, std::string_view converterVersion,
                            const std::vector<std::string>& versionList) {
    // Equal versions have no gap; callers take the empty pair as "nothing differs" and skip the
    // lookup.
    if (stationVersion == converterVersion) return "";
    // Both orders yield the same pair, newer version first: with the list {"A","B","C"}, station
    // "A" and converter "C" give "CA", and station "C" with converter "A" also gives "CA".
    bool stationOlder =
        PositionOf(stationVersion, versionList) < PositionOf(converterVersion, versionList);
    return stationOlder ? std::string(converterVersion) + std::string(stationVersion)
                        : std::string(stationVersion) + std::string(converterVersion);
}

// One gap column of the pair's InterVersion row; "" when there is no row or the field is empty.
static Result<std::string> GapColumn(Database& defaultDb, const std::string& pair,
                                     const char* column) {
    // A pair with no InterVersion row gives rowid 0, which is reported as an empty gap, not as an
    // error.
    Result<long long> rowid =
        defaultDb.FindFirstRow(kInterVersionTable, "VersionPair", Cell::Text(pair));
    if (!rowid) return Error{rowid.error()};
    if (*rowid == 0) return std::string();
    Result<Cell> cell = defaultDb.ReadCell(kInterVersionTable, *rowid, column);
    if (!cell) return Error{cell.error()};
    if (cell->IsNull()) return std::string();
    return DatabaseValueToText(*cell);
}

// The OptionGap entries whose first five characters are the code.
static Result<std::vector<std::string>> OptionEntries(Database& defaultDb,
                                                      std::string_view stationVersion,
                                                      std::string_view converterVersion,
                                                      const std::vector<std::string>& versionList,
                                                      std::string_view code) {
    std::string pair = VersionPairText(stationVersion, converterVersion, versionList);
    if (pair.empty()) return std::vector<std::string>{};
    Result<std::string> gap = GapColumn(defaultDb, pair, "OptionGap");
    if (!gap) return Error{gap.error()};
    std::vector<std::string> entries;
    // An entry shorter than five characters matches only when the whole entry equals the code.
    for (std::string& item : SplitSkipEmpty(*gap, ';'))
        if (std::string_view(item).substr(0, 5) == code) entries.push_back(std::move(item));
    return entries;
}

Result<bool> IsParameterGap(Database& defaultDb, std::string_view stationVersion,
                            std::string_view converterVersion,
                            const std::vector<std::string>& versionList, std::string_view code) {
    // Unlike option entries, a parameter gap entry must equal the code in full, not just start
    // with it.
    std::string pair = VersionPairText(stationVersion, converterVersion, versionList);
    if (pair.empty()) return false;
    Result<std::string> gap = GapColumn(defaultDb, pair, "ParameterGap");
    if (!gap) return Error{gap.error()};
    for (const std::string& item : SplitSkipEmpty(*gap, ';'))
        if (item == code) return true;
    return false;
}

Result<std::string> GetGapOptions(Database& defaultDb, std::string_view stationVersion,
                                  std::string_view converterVersion,
                                  const std::vector<std::string>& versionList,
                                  std::string_view code) {
    auto entries = OptionEntries(defaultDb, stationVersion, converterVersion, versionList, code);
    if (!entries) return Error{entries.error()};
    // When the code has no OptionGap entry for this pair, no options are reported and the
    // converter's table is not read.
    if (entries->empty()) return std::string();
    // The table holding the option texts is the one named after the converter version, looked up
    // by its Code column.
    std::string table(converterVersion);
    Result<long long> rowid = defaultDb.FindFirstRow(table, "Code", Cell::Text(std::string(code)));
    if (!rowid) return Error{rowid.error()};
    if (*rowid == 0) return std::string();
    Result<Cell> options = defaultDb.ReadCell(table, *rowid, "Options_EN");
    if (!options) return Error{options.error()};
    return options->IsNull() ? std::string() : DatabaseValueToText(*options);
}

Result<bool> IsOptionValueGap(Database& defaultDb, std::string_view stationVersion,
                              std::string_view converterVersion,
                              const std::vector<std::string>& versionList, std::string_view code,
                              long long value) {
    auto entries = OptionEntries(defaultDb, stationVersion, converterVersion, versionList, code);
    if (!entries) return Error{entries.error()};
    // The values start after the code and its one separator character.
    for (const std::string& entry : *entries) {
        // Entries of six characters or fewer hold only the code and its separator, with no values.
        // For "P0101:1,3" the text after position six is "1,3", split into "1" and "3", so a value
        // of 3 is a gap.
        if (entry.size() <= 6) continue;
        for (const std::string& element : SplitSkipEmpty(std::string_view(entry).substr(6), ','))
            if (LeadingInt(element) == value) return true;
    }
    return false;
}

}  // namespace velmora
