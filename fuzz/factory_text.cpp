// SPDX-License-Identifier: GPL-3.0-or-later
// The reviewable factory files (version list, parameter tables, inter-version table) with
// arbitrary content: what a parser accepts is well formed and reads back the same when written
// out again; what it refuses is refused with the file and, where there is one, the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "data/factory_text.h"
#include "data/identifier.h"
#include "fuzz_support.h"

using namespace velmora;
using velmora::fuzz::IsStrictUtf8;

namespace {

// Every parse gets this name, and CheckRefusal requires each refusal message to start with it
// followed by a colon.
const std::string kFile = "factory.txt";
// The version list used for the inter-version table when the input supplies no accepted, non-empty
// list of its own.
const std::vector<std::string> kShippedVersions = {"01V03", "01V05", "02V01"};

// Counts characters rather than bytes by skipping UTF-8 continuation bytes, those whose top two
// bits are 10.
std::size_t Characters(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

// "file: ..." or "file:<line>: ..." with a line of the text.
void CheckRefusal(const std::string& message, std::string_view text) {
    // The refusal must begin with the file name and a colon.
    FUZZ_REQUIRE(message.compare(0, kFile.size() + 1, kFile + ":") == 0, message);
    std::size_t at = kFile.size() + 1;
    // A character other than a space after the colon starts a line number, which must lie within
    // the text.
    if (at < message.size() && message[at] != ' ') {
        long long line = LeadingInt(std::string_view(message).substr(at));
        // Lines are newline count plus one, so text ending in a newline has an empty last line
        // that a message may still name.
        long long lines = 1;
        for (char c : text)
            lines += c == '\n';
        FUZZ_REQUIRE(line >= 1 && line <= lines, message);
    }
}

bool HasBreakOrTab(std::string_view field) {
    return field.find_first_of("\t\n") != std::string_view::npos;
}

void CheckVersionList(std::string_view text) {
    auto parsed = ParseVersionList(text, kFile);
    if (!parsed) return CheckRefusal(parsed.error(), text);
    const std::vector<std::string>& names = *parsed;
    std::string written;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // An accepted name must be valid UTF-8 of exactly five characters, free of blanks, a valid
        // identifier, and unlike every earlier name even ignoring case.
        FUZZ_REQUIRE(IsStrictUtf8(name) && Characters(name) == 5, name);
        FUZZ_REQUIRE(name.find_first_of(" \t\r\n") == std::string::npos, name);
        FUZZ_REQUIRE(CheckIdentifier(name).ok(), name);
        for (std::size_t j = 0; j < i; ++j)
            FUZZ_REQUIRE(!EqualsIgnoreCase(names[j], name), name);
        // An indented '#' line is data, not a comment, and its name keeps the '#'.
        written += (name[0] == '#' ? " " : "") + name + "\n";
    }
    // Writing the names one per line and parsing again must give the same list in the same order.
    auto again = ParseVersionList(written, kFile);
    FUZZ_REQUIRE(again.ok() && *again == names, written);
}

// Joins fields with tabs and ends the row with CRLF, so the parser must accept CRLF line ends on
// the way back.
std::string Row(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& f : fields)
        line += (line.empty() ? "" : "\t") + f;
    return line + "\r\n";
}

std::vector<std::string> Fields(const ParameterRecord& r) {
    return {std::to_string(r.index),
            r.code,
            r.minValue,
            r.maxValue,
            r.currentValue,
            r.defaultValue,
            std::to_string(r.coefficient),
            r.unit,
            std::to_string(r.attribute),
            r.nameCN,
            r.optionsCN,
            r.nameEN,
            r.optionsEN,
            r.nameDE,
            r.optionsDE};
}

void CheckParameterText(std::string_view text) {
    auto parsed = ParseParameterText(text, kFile);
    if (!parsed) return CheckRefusal(parsed.error(), text);
    // The rewritten file starts with a header of the first 15 parameter column names, matching the
    // 15 fields written per row.
    std::string written = Row(std::vector<std::string>(kParameterColumns, kParameterColumns + 15));
    for (const ParameterRecord& r : *parsed) {
        // Index, coefficient and attribute must all fit in a signed 16-bit range.
        for (int n : {r.index, r.coefficient, r.attribute})
            FUZZ_REQUIRE(n >= -32768 && n <= 32767, std::to_string(n));
        // Text never fills groups, so any accepted record must leave it empty.
        FUZZ_REQUIRE(r.groups.empty(), r.code);
        for (const std::string& f : Fields(r))
            FUZZ_REQUIRE(IsStrictUtf8(f) && !HasBreakOrTab(f), f);
        written += Row(Fields(r));
    }
    auto again = ParseParameterText(written, kFile);
    // On failure the reported message is the parser's error; otherwise it is the text that was
    // written.
    FUZZ_REQUIRE(again.ok(), again.ok() ? written : again.error());
    FUZZ_REQUIRE(again->size() == parsed->size(), written);
    for (std::size_t i = 0; i < parsed->size(); ++i)
        FUZZ_REQUIRE(Fields((*again)[i]) == Fields((*parsed)[i]), Row(Fields((*parsed)[i])));
}

// Position of a version in the list, or -1.
int Position(const std::vector<std::string>& versions, std::string_view name) {
    for (std::size_t i = 0; i < versions.size(); ++i)
        if (versions[i] == name) return static_cast<int>(i);
    return -1;
}

void CheckInterVersionText(std::string_view text, const std::vector<std::string>& versions) {
    auto parsed = ParseInterVersionText(text, kFile, versions);
    if (!parsed) return CheckRefusal(parsed.error(), text);
    std::string written = "VersionPair\tParameterGap\tOptionGap\n";
    std::vector<std::string> pairs;
    for (const InterVersionRow& row : *parsed) {
        // Two listed names, the later one first.
        bool twoNames = false;
        for (const std::string& later : versions) {
            // Each listed name is tried as a prefix: with the shipped list, "01V0501V03" splits
            // into "01V05" after "01V03", so it passes.
            if (row.versionPair.rfind(later, 0) != 0) continue;
            int earlier =
                Position(versions, std::string_view(row.versionPair).substr(later.size()));
            twoNames = twoNames || (earlier >= 0 && Position(versions, later) > earlier);
        }
        FUZZ_REQUIRE(twoNames, row.versionPair);
        // A pair may appear only once in an accepted table.
        for (const std::string& p : pairs)
            FUZZ_REQUIRE(p != row.versionPair, row.versionPair);
        pairs.push_back(row.versionPair);
        for (const std::string* f : {&row.parameterGap, &row.optionGap})
            FUZZ_REQUIRE(IsStrictUtf8(*f) && !HasBreakOrTab(*f), *f);
        written += Row({row.versionPair, row.parameterGap, row.optionGap});
    }
    auto again = ParseInterVersionText(written, kFile, versions);
    FUZZ_REQUIRE(again.ok() && again->size() == parsed->size(), written);
    for (std::size_t i = 0; i < parsed->size(); ++i) {
        const InterVersionRow& a = (*again)[i];
        const InterVersionRow& b = (*parsed)[i];
        FUZZ_REQUIRE(a.versionPair == b.versionPair && a.parameterGap == b.parameterGap &&
                         a.optionGap == b.optionGap,
                     b.versionPair);
    }
}

}  // namespace

// The first byte picks the file; for the inter-version table, text before the first NUL is
// its version list (the shipped one when that is refused or empty).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Input in(data, size);
    const int which = in.Byte() % 3;
    const std::string_view text = in.Rest();
    if (which == 0) {
        CheckVersionList(text);
    } else if (which == 1) {
        CheckParameterText(text);
    } else {
        // Text after the first NUL is the table; with no NUL the whole input is the table and the
        // shipped list applies.
        std::size_t nul = text.find('\0');
        std::vector<std::string> versions = kShippedVersions;
        std::string_view table = text;
        if (nul != std::string_view::npos) {
            auto listed = ParseVersionList(text.substr(0, nul), kFile);
            // A list is used only when it parses and is not empty; otherwise the shipped list
            // stays.
            if (listed && !listed->empty()) versions = *listed;
            table = text.substr(nul + 1);
        }
        CheckInterVersionText(table, versions);
    }
    // The harness always returns 0; failures surface through FUZZ_REQUIRE.
    return 0;
}
