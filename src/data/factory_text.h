// SPDX-License-Identifier: GPL-3.0-or-later
// The factory data as reviewable text (data/factory/) and the databases compiled from it.
//
// versions.txt   one five-character version name per line, oldest first; the order in which
//                the version tables are created, and so the order of the version list.
// <version>.tsv  tab-separated UTF-8: a header naming the fifteen parameter columns in table
//                order, then one parameter per line in table order. Index and Coefficient are
//                decimal, Attribute decimal or 0x-hex; an empty field is an empty text.
// InterVersion.tsv  header VersionPair, ParameterGap, OptionGap; one row per pair of versions,
//                the later version's name first.
// In every file blank lines and lines starting with # are skipped. Malformed input is refused
// with "file:line: what is wrong".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "data/parameter_record.h"

namespace velmora {

struct FactoryVersion {
    std::string name;
    std::vector<ParameterRecord> rows;
};

struct InterVersionRow {
    std::string versionPair;
    std::string parameterGap;
    std::string optionGap;
};

struct FactoryData {
    std::vector<FactoryVersion> versions;  // versions.txt order
    std::vector<InterVersionRow> interVersion;
};

// The parsers; `file` names the input in messages.
Result<std::vector<std::string>> ParseVersionList(std::string_view text, const std::string& file);
Result<std::vector<ParameterRecord>> ParseParameterText(std::string_view text,
                                                        const std::string& file);
// Each VersionPair must be two names of `versions`, the later one first, and appear once.
Result<std::vector<InterVersionRow>> ParseInterVersionText(
    std::string_view text, const std::string& file, const std::vector<std::string>& versions);

// Reads a factory folder. A folder without versions.txt and without .tsv files gives no
// versions (the data may not be written yet); a .tsv that versions.txt does not list, or a
// listed version without its .tsv, is refused.
Result<FactoryData> ReadFactoryFolder(const std::string& dir);

// Write the Default Database (the version tables in order, then InterVersion) and an empty
// User Database (NodeTable without rows, COMOption with port 1, 9600, 8N1). Each is written to
// a temporary file beside `path` and renamed into place, so `path` never holds half a database.
Status WriteDefaultDatabase(const FactoryData& data, const std::string& path);
Status WriteUserDatabase(const std::string& path);

}  // namespace velmora
