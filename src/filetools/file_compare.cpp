// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/file_compare.h"

#include <unordered_map>
#include <unordered_set>

#include "base/files.h"
#include "base/text.h"
#include "data/param_value.h"
#include "data/parameter_table.h"
#include "program/language.h"

namespace velmora {

namespace {

// kNoSuchCode fills the side of a row whose file lacks the code. kNoOption is shown when an option
// value's index names no option.
constexpr char kNoSuchCode[] = "-";
constexpr char kNoOption[] = "---";

// The first record of each code, as the look-up by code finds it.
std::unordered_map<std::string_view, const ParameterRecord*> ByCode(
    const std::vector<ParameterRecord>& records) {
    // emplace ignores later duplicates, so the first record of a code wins. The string_view keys
    // point into the records' code strings, so the index is usable only while records stays alive
    // and unchanged.
    std::unordered_map<std::string_view, const ParameterRecord*> index;
    index.reserve(records.size());
    for (const ParameterRecord& r : records)
        index.emplace(r.code, &r);
    return index;
}

std::string Shown(const ParameterRecord& r, const CompareColumns& columns) {
    return CompareDisplayText(r, r.currentValue, ParameterOptionsIn(r, columns.options));
}

}  // namespace

CompareColumns LanguageCompareColumns() {
    return {LoadText("ID_ParaName"), LoadText("ID_ParaMemo")};
}

std::string CompareDisplayText(const ParameterRecord& record, const std::string& value,
                               std::string_view options) {
    // Option parameters with a code that is not three digits show the option's name, taken from
    // the chosen options column. The leading number of value is used as the index.
    if (record.IsOption() && !IsThreeDigitCode(record.code)) {
        const std::vector<std::string> names = SplitOptions(options);
        // No version exception here: an index past the list names no option.
        const auto at = ShownOptionPosition(record.code, LeadingInt(value), names.size(), -1);
        return at ? names[*at] : kNoOption;
    }
    if (IsVersionCode(record.code)) return VersionText(value);
    // The unit "NULL" means no unit; otherwise "50" with unit "Hz" shows as "50 Hz".
    if (record.unit != "NULL") return value + " " + record.unit;
    return value;
}

std::vector<Difference> CompareWithDefaults(const std::vector<ParameterRecord>& file,
                                            const CompareColumns& columns, bool defaultsFirst) {
    std::vector<Difference> rows;
    for (const ParameterRecord& r : file) {
        // Raw texts are compared here, so "10" against "10.0" is listed, unlike in the converter
        // comparison.
        if (r.currentValue == r.defaultValue) continue;
        const std::string& options = ParameterOptionsIn(r, columns.options);
        std::string current = CompareDisplayText(r, r.currentValue, options);
        std::string byDefault = CompareDisplayText(r, r.defaultValue, options);
        Difference d{r.code, ParameterNameIn(r, columns.name), std::move(current),
                     std::move(byDefault)};
        // With defaultsFirst, the default goes in the first column and the current value in the
        // second.
        if (defaultsFirst) std::swap(d.first, d.second);
        rows.push_back(std::move(d));
    }
    return rows;
}

std::vector<Difference> CompareRecordLists(const std::vector<ParameterRecord>& first,
                                           const std::vector<ParameterRecord>& second,
                                           const CompareColumns& columns) {
    // The longer list is walked (first on a tie) and looked up in an index of the shorter one. The
    // swaps below keep the first list's values in the first column whichever list is walked.
    const bool walkFirst = first.size() >= second.size();
    const std::vector<ParameterRecord>& walked = walkFirst ? first : second;
    const std::vector<ParameterRecord>& other = walkFirst ? second : first;
    const auto otherByCode = ByCode(other);
    // Each walked record and the other file's record of its code (null: none), as one row.
    auto row = [&](const ParameterRecord& w, const ParameterRecord* o) {
        std::string mine = Shown(w, columns);
        std::string theirs = o ? Shown(*o, columns) : kNoSuchCode;
        if (!walkFirst) std::swap(mine, theirs);
        return Difference{w.code, ParameterNameIn(w, columns.name), std::move(mine),
                          std::move(theirs)};
    };

    std::vector<Difference> rows;
    std::unordered_set<std::string_view> seen;
    seen.reserve(walked.size());
    for (const ParameterRecord& w : walked) {
        // seen holds the walked codes, so the second loop adds only codes the other list alone
        // has. For example, first {A, B} and second {B, C} give A against "-", B if the display
        // texts differ, then "-" against C.
        seen.insert(w.code);
        auto o = otherByCode.find(w.code);
        Difference d = row(w, o == otherByCode.end() ? nullptr : o->second);
        // Display texts are compared, so values that show alike give no row.
        if (d.first != d.second) rows.push_back(std::move(d));
    }
    // The codes only the other file has.
    for (const ParameterRecord& o : other) {
        // A code that appears twice in the other list is listed only once.
        if (!seen.insert(o.code).second) continue;
        std::string mine = kNoSuchCode;
        std::string theirs = Shown(o, columns);
        if (!walkFirst) std::swap(mine, theirs);
        rows.push_back(
            {o.code, ParameterNameIn(o, columns.name), std::move(mine), std::move(theirs)});
    }
    return rows;
}

Result<std::vector<Difference>> CompareParameterFiles(Database& user, const CompareSide& first,
                                                      const CompareSide& second,
                                                      const CompareColumns& columns) {
    // Comparing a side with itself reads nothing and finds nothing.
    if (first == second) return std::vector<Difference>{};
    // A factory-default side reads no table; its values come from the defaultValue of the other
    // side's records.
    Result<std::vector<ParameterRecord>> one = first.IsFactoryDefault()
                                                   ? std::vector<ParameterRecord>{}
                                                   : ReadParameterTable(user, first.table);
    if (!one) return Error{one.error()};
    Result<std::vector<ParameterRecord>> two = second.IsFactoryDefault()
                                                   ? std::vector<ParameterRecord>{}
                                                   : ReadParameterTable(user, second.table);
    if (!two) return Error{two.error()};
    if (first.IsFactoryDefault()) return CompareWithDefaults(*two, columns, true);
    if (second.IsFactoryDefault()) return CompareWithDefaults(*one, columns, false);
    return CompareRecordLists(*one, *two, columns);
}

std::string DifferencesCsv(const std::vector<Difference>& rows, const CompareHeadings& headings) {
    auto line = [](const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d) {
        return CsvField(a) + "," + CsvField(b) + "," + CsvField(c) + "," + CsvField(d) + "\n";
    };
    // The UTF-8 byte order mark comes first, then a heading line and one line per difference, each
    // field passed through CsvField.
    std::string text(kUtf8ByteOrderMark);
    text += line(headings.code, headings.name, headings.first, headings.second);
    for (const Difference& d : rows)
        text += line(d.code, d.name, d.first, d.second);
    return text;
}

Status SaveDifferencesCsv(const std::string& path, const std::vector<Difference>& rows,
                          const CompareHeadings& headings) {
    // The whole text is built in memory first and then handed to ReplaceFile at once.
    return ReplaceFile(path, DifferencesCsv(rows, headings));
}

}  // namespace velmora
