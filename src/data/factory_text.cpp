// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/factory_text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "base/files.h"
#include "base/text.h"
#include "data/identifier.h"
#include "data/parameter_table.h"
#include "data/store.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// A data line with its number in the file, counted over every line including blank and comment
// ones, so messages point at the line the editor shows.
struct Line {
    int number;
    std::string text;
};

// Walks the text one sequence at a time: the lead byte fixes how many continuation bytes follow
// (10xxxxxx each), and lead bytes 0x80 to 0xC1 and above 0xF4 are refused at once.
bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // Too few bytes left for the sequence the lead byte announces: a sequence cut off at the
        // end of the line.
        if (s.size() - i - 1 < extra) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        // Overlong forms, surrogates and anything past U+10FFFF are no UTF-8 either.
        unsigned char next = extra > 0 ? static_cast<unsigned char>(s[i + 1]) : 0x80;
        // The second byte is checked only for these four lead bytes; for every other lead byte any
        // continuation byte is allowed.
        if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next > 0x9F) ||
            (c == 0xF0 && next < 0x90) || (c == 0xF4 && next > 0x8F))
            return false;
        i += extra + 1;
    }
    return true;
}

// The lines that carry data: without a leading byte-order mark, line ends, blank lines and
// comment lines. Refuses text that is not UTF-8.
Result<std::vector<Line>> DataLines(std::string_view text, const std::string& file) {
    // Removed before the lines are counted, so it neither starts the header field nor moves the
    // numbers.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<Line> lines;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // A CR before the LF is dropped, so files with CRLF line ends give the same fields as LF
        // ones.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Checked before the comment and blank tests, so a comment line must be UTF-8 too.
        if (!ValidUtf8(line))
            return Error{Format("%s:%d: the line is not valid UTF-8.", file.c_str(), number)};
        // Only a '#' in the first column makes a comment; "  # x" is kept and must then parse as
        // data.
        if (line.empty() || line.front() == '#') continue;
        if (Trim(line).empty()) continue;
        lines.push_back({number, std::string(line)});
    }
    return lines;
}

// Splits at every tab and keeps empty fields: "a\t\tb" gives a, empty, b; a line without a tab
// gives one field; a trailing tab gives an empty last field. Fields are not trimmed.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        if (tab == std::string::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

std::string Where(const std::string& file, const Line& line) {
    return Format("%s:%d: ", file.c_str(), line.number);
}

// {"A","B","C"} gives "A, B, C"; no names give an empty string.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The data lines under the header line, which must name the columns `header` in order.
Result<std::vector<Line>> LinesUnderHeader(std::string_view text, const std::string& file,
                                           const std::vector<std::string>& header) {
    Result<std::vector<Line>> lines = DataLines(text, file);
    if (!lines) return Error{lines.error()};
    if (lines->empty()) return Error{file + ": the file has no header line."};
    const Line& first = lines->front();
    // Compared exactly, field by field: letter case, spaces and a missing or extra column all
    // fail.
    if (Fields(first.text) != header)
        return Error{Where(file, first) + "the header must be the " + Format("%zu", header.size()) +
                     " tab-separated column names " + JoinNames(header) + ", in this order."};
    // Drops the header, so callers get data rows only.
    lines->erase(lines->begin());
    return lines;
}

// The fields of a data line, which must be as many as the header's.
Result<std::vector<std::string>> RowFields(const std::string& file, const Line& line,
                                           std::size_t count) {
    std::vector<std::string> f = Fields(line.text);
    if (f.size() != count)
        return Error{Where(file, line) +
                     Format("%zu fields where the header has %zu.", f.size(), count)};
    return f;
}

// A 16-bit field: decimal, or 0x-hex where allowed.
bool ParseSmallInt(const std::string& text, bool hexAllowed, int& out) {
    // Hex is recognised only by a 0x or 0X prefix; where hex is not allowed such a field fails
    // before any parsing.
    const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex && !hexAllowed) return false;
    // Out-of-range values fail rather than wrap, so 32768 is an error, not -32768.
    std::optional<long long> v = ParseWholeNumber(text, -32768, 32767);
    if (!v) return false;
    out = static_cast<int>(*v);
    return true;
}

Result<std::string> ReadFile(const fs::path& path) {
    Result<std::string> bytes = ReadWholeFile(path.string());
    if (!bytes) return Error{"Cannot read " + path.string() + ": " + bytes.error() + "."};
    return bytes;
}

// Removes a file and what the store may leave beside it.
void RemoveWithCompanions(const std::string& path) {
    // unlink results are ignored: a companion that does not exist is the usual case.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((path + suffix).c_str());
}

// Builds a database in a temporary file beside `path`, then renames it into place.
template <class Fill>
Status WriteAtomically(const std::string& path, Fill fill) {
    const std::string temporary = path + ".tmp";
    // Clears what an earlier run left, so CreateNew starts from no file.
    RemoveWithCompanions(temporary);
    Status filled = [&]() -> Status {
        Result<Database> db = Database::CreateNew(temporary);
        if (!db) return Error{db.error()};
        Result<Transaction> tx = Transaction::Begin(*db);
        if (!tx) return Error{tx.error()};
        // On a failed fill the transaction is not committed, and the temporary file is removed
        // below.
        if (Status s = fill(*db); !s) return s;
        return tx->Commit();
    }();  // the database is closed here
    if (!filled) {
        RemoveWithCompanions(temporary);
        return filled;
    }
    // The old file's companions go before the rename, so none of them is left beside the new
    // database.
    RemoveWithCompanions(path);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // errno is copied before RemoveWithCompanions, whose unlink calls may change it.
        std::string why = std::strerror(errno);
        RemoveWithCompanions(temporary);
        return Error{"Cannot move " + temporary + " to " + path + ": " + why + "."};
    }
    RemoveWithCompanions(temporary);
    return Status::Ok();
}

}  // namespace

Result<std::vector<std::string>> ParseVersionList(std::string_view text, const std::string& file) {
    Result<std::vector<Line>> lines = DataLines(text, file);
    if (!lines) return Error{lines.error()};
    std::vector<std::string> versions;
    for (const Line& line : *lines) {
        // Surrounding spaces are trimmed; inner spaces or tabs fail the check below. Five counts
        // characters, not bytes.
        std::string name = Trim(line.text);
        if (CharacterCount(name) != 5 || name.find_first_of(" \t") != std::string::npos)
            return Error{Where(file, line) + "\"" + name +
                         "\" is not a version name of exactly five characters."};
        if (Status s = CheckIdentifier(name); !s) return Error{Where(file, line) + s.error()};
        // The order of the list is kept: it decides which version of an inter-version pair counts
        // as later.
        for (const std::string& earlier : versions)
            if (EqualsIgnoreCase(earlier, name))
                return Error{Where(file, line) + "the version " + name +
                             " is listed twice (letter case does not tell tables apart)."};
        versions.push_back(name);
    }
    return versions;
}

Result<std::vector<ParameterRecord>> ParseParameterText(std::string_view text,
                                                        const std::string& file) {
    // The header is the first kFixedParameterColumnCount names of kParameterColumns, in that
    // order.
    const std::vector<std::string> header(kParameterColumns,
                                          kParameterColumns + kFixedParameterColumnCount);
    Result<std::vector<Line>> lines = LinesUnderHeader(text, file, header);
    if (!lines) return Error{lines.error()};

    const std::vector<Column> columns = ParameterTableColumns();
    std::vector<ParameterRecord> records;
    for (const Line& line : *lines) {
        Result<std::vector<std::string>> fields = RowFields(file, line, header.size());
        if (!fields) return Error{fields.error()};
        const std::vector<std::string>& f = *fields;
        for (std::size_t i = 0; i < f.size(); ++i) {
            const Column& c = columns[i];
            // Length is counted in characters, so a text field of c.size multi-byte characters
            // still passes.
            if (c.type == ColumnType::Text && CharacterCount(f[i]) > std::size_t(c.size))
                return Error{Where(file, line) + c.name +
                             Format(" is longer than %d characters.", c.size)};
        }
        ParameterRecord r;
        const struct {
            int column;
            bool hex;
            int* out;
        } numbers[] = {{0, false, &r.index}, {6, false, &r.coefficient}, {8, true, &r.attribute}};
        for (const auto& n : numbers) {
            if (!ParseSmallInt(f[static_cast<std::size_t>(n.column)], n.hex, *n.out))
                return Error{Where(file, line) + header[static_cast<std::size_t>(n.column)] +
                             " \"" + f[static_cast<std::size_t>(n.column)] + "\" is not " +
                             (n.hex ? "a decimal or 0x-hex" : "a decimal") +
                             " number from -32768 to 32767."};
        }
        // Columns whose entry has no text member are skipped here; the numeric ones were stored
        // above.
        for (int c = 0; c < kFixedParameterColumnCount; ++c)
            if (const auto field = kParameterColumnFields[c].text)
                r.*field = f[static_cast<std::size_t>(c)];
        records.push_back(std::move(r));
    }
    return records;
}

Result<std::vector<InterVersionRow>> ParseInterVersionText(
    std::string_view text, const std::string& file, const std::vector<std::string>& versions) {
    const std::vector<std::string> header = {"VersionPair", "ParameterGap", "OptionGap"};
    Result<std::vector<Line>> lines = LinesUnderHeader(text, file, header);
    if (!lines) return Error{lines.error()};

    std::vector<InterVersionRow> rows;
    std::set<std::string> seen;
    for (const Line& line : *lines) {
        Result<std::vector<std::string>> fields = RowFields(file, line, header.size());
        if (!fields) return Error{fields.error()};
        const std::vector<std::string>& f = *fields;
        // The pair is two listed names; the later one (higher in versions.txt) comes first.
        int later = -1, earlier = -1;
        // Tries each listed name as a prefix and takes the first whose rest is exactly another
        // listed name, letter case included. With versions A0100, A0200 the pair A0200A0100 gives
        // later 1 and earlier 0.
        for (std::size_t i = 0; i < versions.size(); ++i) {
            if (f[0].rfind(versions[i], 0) != 0) continue;
            std::string rest = f[0].substr(versions[i].size());
            auto it = std::find(versions.begin(), versions.end(), rest);
            if (it != versions.end()) {
                later = static_cast<int>(i);
                earlier = static_cast<int>(it - versions.begin());
                break;
            }
        }
        if (later < 0)
            return Error{Where(file, line) + "\"" + f[0] +
                         "\" is not two version names of versions.txt written one after the "
                         "other."};
        // Also catches one name written twice (later equals earlier); the message names whichever
        // of the two comes later in the list.
        if (later <= earlier)
            return Error{Where(file, line) + "\"" + f[0] +
                         "\" must name the later version first (" +
                         versions[static_cast<std::size_t>(std::max(later, earlier))] +
                         " comes later in versions.txt)."};
        // Duplicates are exact strings: the order check above already rules out the same two names
        // in the other order.
        if (!seen.insert(f[0]).second)
            return Error{Where(file, line) + "the pair " + f[0] + " is listed twice."};
        rows.push_back({f[0], f[1], f[2]});
    }
    return rows;
}

Result<FactoryData> ReadFactoryFolder(const std::string& dir) {
    const fs::path folder(dir);
    std::error_code ec;
    std::set<std::string> tsvFiles;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".tsv") tsvFiles.insert(entry.path().filename().string());
    }
    // The listing error is checked only after the loop, which ends at once when the folder cannot
    // be opened.
    if (ec) return Error{"Cannot list the factory folder " + dir + ": " + ec.message() + "."};

    FactoryData data;
    const fs::path versionsFile = folder / "versions.txt";
    std::vector<std::string> names;
    // Without versions.txt the list stays empty, and then every .tsv other than InterVersion.tsv
    // is reported as unknown below.
    if (fs::exists(versionsFile, ec)) {
        Result<std::string> text = ReadFile(versionsFile);
        if (!text) return Error{text.error()};
        auto parsed = ParseVersionList(*text, versionsFile.string());
        if (!parsed) return Error{parsed.error()};
        names = std::move(*parsed);
    }

    for (const std::string& file : tsvFiles) {
        if (file == "InterVersion.tsv") continue;
        // Drops the four characters of ".tsv". The extension test is case-sensitive, so a .TSV
        // file is neither collected nor reported.
        std::string stem = file.substr(0, file.size() - 4);
        if (std::find(names.begin(), names.end(), stem) == names.end())
            return Error{(folder / file).string() +
                         ": unknown version file; versions.txt does not list " + stem + "."};
    }
    // Every listed version needs its file as well: an unlisted file and a missing file are both
    // errors before any table is parsed.
    for (const std::string& name : names)
        if (!tsvFiles.count(name + ".tsv"))
            return Error{versionsFile.string() + ": the version " + name + " has no file " +
                         (folder / (name + ".tsv")).string() + "."};
    // Versions are read and stored in versions.txt order; the first failing file ends the read.
    for (const std::string& name : names) {
        const fs::path file = folder / (name + ".tsv");
        Result<std::string> text = ReadFile(file);
        if (!text) return Error{text.error()};
        auto rows = ParseParameterText(*text, file.string());
        if (!rows) return Error{rows.error()};
        data.versions.push_back({name, std::move(*rows)});
    }

    // Parsed last, once all names are known; without the file, interVersion stays empty.
    if (tsvFiles.count("InterVersion.tsv")) {
        const fs::path file = folder / "InterVersion.tsv";
        Result<std::string> text = ReadFile(file);
        if (!text) return Error{text.error()};
        auto rows = ParseInterVersionText(*text, file.string(), names);
        if (!rows) return Error{rows.error()};
        data.interVersion = std::move(*rows);
    }
    return data;
}

// Each version's table is created and filled in turn, then the inter-version table; any failed
// step abandons the temporary file and leaves an existing database at path untouched.
Status WriteDefaultDatabase(const FactoryData& data, const std::string& path) {
    return WriteAtomically(path, [&](Database& db) -> Status {
        for (const FactoryVersion& version : data.versions) {
            if (Status s = CreateEmptyParameterTable(db, version.name); !s) return s;
            for (const ParameterRecord& record : version.rows) {
                Result<long long> added = InsertParameterRecord(db, version.name, record);
                if (!added) return Error{added.error()};
            }
        }
        // Created even when there are no inter-version rows, so the table is always present.
        if (Status s = db.CreateTable(kInterVersionTable, InterVersionColumns()); !s) return s;
        for (const InterVersionRow& row : data.interVersion) {
            Result<long long> added =
                db.InsertRow(kInterVersionTable, {{"VersionPair", Cell::Text(row.versionPair)},
                                                  {"ParameterGap", Cell::Text(row.parameterGap)},
                                                  {"OptionGap", Cell::Text(row.optionGap)}});
            if (!added) return Error{added.error()};
        }
        return Status::Ok();
    });
}

// Holds an empty node table and a communication-options table with one row.
Status WriteUserDatabase(const std::string& path) {
    return WriteAtomically(path, [&](Database& db) -> Status {
        if (Status s = db.CreateTable(kNodeTable, NodeTableColumns()); !s) return s;
        if (Status s = db.CreateTable(kComOptionTable, ComOptionColumns()); !s) return s;
        // Port 1, 9600 bit/s, 8N1.
        Result<long long> added = db.InsertRow(
            kComOptionTable,
            {{"Interface", Cell::Int(1)}, {"Baudrate", Cell::Int(0)}, {"Format", Cell::Int(0)}});
        if (!added) return Error{added.error()};
        return Status::Ok();
    });
}

}  // namespace velmora
