// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/station_snapshots.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "base/text.h"
#include "data/parameter_table.h"

namespace velmora {

namespace {

// The columns of kSnapshotTable. NodeName holds the station's table name, and RowsOf matches it
// exactly against the name it is given.
constexpr char kStationColumn[] = "NodeName";
constexpr char kTakenColumn[] = "Taken";
constexpr char kKindColumn[] = "Kind";
constexpr char kValuesColumn[] = "ParameterValues";
constexpr char kDownloadColumn[] = "DownloadCheck";

// SnapshotKindWord indexes this array by the SnapshotKind value, so the order of these words must
// follow the order of the enum. The words are what the Kind column stores: renaming one makes the
// rows already stored unreadable, because RowsOf skips any kind word it does not know.
constexpr std::array<std::string_view, 7> kKindWords = {"upload", "download", "compare", "backup",
                                                        "fault",  "read",     "edit"};
// The row that notes, in its Taken, the newest snapshot of a station dropped; not a snapshot.
constexpr std::string_view kDroppedWord = "dropped";

// KeepSnapshot uses these columns when it creates the table. Taken's 19 characters fit exactly the
// "%Y-%m-%d %H:%M:%S" text that SnapshotTimeNow writes.
std::vector<Column> SnapshotColumns() {
    return {Column::Text(kStationColumn, 50), Column::Text(kTakenColumn, 19),
            Column::Text(kKindColumn, 10), Column::Memo(kValuesColumn),
            Column::Memo(kDownloadColumn)};
}

// Values are kept one "code=value" a line; a value's backslash, line break and tab are escaped
// so that no stored text can break the lines.
std::string Escaped(std::string_view text) {
    // The line "a<newline>b" becomes the text a, backslash, n, b. Only the value is escaped, never
    // the code, and an '=' in a value stays as it is: DecodeValues splits each line at its first
    // '='.
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// A backslash followed by n or t gives a line break or a tab, and a backslash followed by any
// other character gives that character. So a doubled backslash becomes one backslash, and a lone
// backslash at the very end is kept unchanged.
std::string Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}

// For "a\nb\n" the result is {"a", "b"}: the loop stops as soon as the text is empty, so a final
// line break adds no empty line. A blank line in the middle still yields an empty view.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Each value becomes one line ending in '\n', in the order the values are given.
std::string EncodeValues(const std::vector<SnapshotValue>& values) {
    std::string out;
    for (const SnapshotValue& v : values)
        out += v.code + "=" + Escaped(v.value) + "\n";
    return out;
}

std::vector<SnapshotValue> DecodeValues(std::string_view text) {
    std::vector<SnapshotValue> values;
    for (std::string_view line : Lines(text)) {
        const std::size_t eq = line.find('=');
        // Lines without '=' and lines with an empty code are skipped rather than failing the whole
        // decode.
        if (eq == std::string_view::npos || eq == 0) continue;
        values.push_back({std::string(line.substr(0, eq)), Unescaped(line.substr(eq + 1))});
    }
    return values;
}

// The verify line has three states: "off" when no verification ran, "complete" when it ran to the
// end, and "cut" when it ran but stopped early. The three fields of a mismatch are joined by tabs,
// and since each field is escaped, no field can hold a raw tab that would shift the split.
std::string EncodeCheck(const DownloadCheck& c) {
    std::string out =
        Format("written=%zu\nlisted=%zu\nverify=%s\nunverified=%zu\n", c.written, c.listed,
               !c.verifyRan       ? "off"
               : c.verifyComplete ? "complete"
                                  : "cut",
               c.unverified);
    for (const DownloadCheck::Mismatch& m : c.mismatches)
        out +=
            "mismatch=" + Escaped(m.code) + "\t" + Escaped(m.sent) + "\t" + Escaped(m.read) + "\n";
    return out;
}

DownloadCheck DecodeCheck(std::string_view text) {
    DownloadCheck c;
    for (std::string_view line : Lines(text)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        // A count whose text reads below zero is stored as 0, so it fits the unsigned size_t.
        const auto count = static_cast<std::size_t>(std::max(0LL, LeadingInt(value)));
        if (key == "written") {
            c.written = count;
        } else if (key == "listed") {
            c.listed = count;
        } else if (key == "unverified") {
            c.unverified = count;
        } else if (key == "verify") {
            // Any verify text other than "off" counts as having run, but only "complete" counts as
            // finished, so "cut" decodes as ran but incomplete.
            c.verifyRan = value != "off";
            c.verifyComplete = value == "complete";
        } else if (key == "mismatch") {
            const std::size_t a = value.find('\t');
            // A mismatch line needs two tabs, and a line with fewer is dropped. The read value is
            // everything after the second tab.
            const std::size_t b = a == std::string_view::npos ? a : value.find('\t', a + 1);
            if (b != std::string_view::npos)
                c.mismatches.push_back({Unescaped(value.substr(0, a)),
                                        Unescaped(value.substr(a + 1, b - a - 1)),
                                        Unescaped(value.substr(b + 1))});
        }
    }
    return c;
}

// The rowid is kept beside the snapshot so that KeepSnapshot and ForgetSnapshots can update or
// delete that exact row.
struct Stored {
    long long rowid = 0;
    Snapshot snapshot;
};

struct StationRows {
    std::vector<Stored> snapshots;  // oldest first
    // Should several note rows exist for one station, the loop's emplace replaces the earlier one,
    // so the last row read wins.
    std::optional<Stored> dropped;  // the note of the snapshots dropped (its time only)
};

// The station's rows; none when the table does not exist yet.
Result<StationRows> RowsOf(Database& user, const std::string& table) {
    Result<bool> exists = user.HasTable(kSnapshotTable);
    if (!exists) return Error{exists.error()};
    StationRows rows;
    // A missing table is not an error: it gives a station with no snapshots and no note.
    if (!*exists) return rows;
    Result<TableData> data = user.ReadTable(kSnapshotTable);
    if (!data) return Error{data.error()};
    const int station = data->ColumnIndex(kStationColumn);
    const int taken = data->ColumnIndex(kTakenColumn);
    const int kind = data->ColumnIndex(kKindColumn);
    const int values = data->ColumnIndex(kValuesColumn);
    const int check = data->ColumnIndex(kDownloadColumn);
    // The columns are found by name, not by position. If any of the five is missing, the whole
    // read fails.
    if (station < 0 || taken < 0 || kind < 0 || values < 0 || check < 0)
        return Error{std::string("The table ") + kSnapshotTable + " lacks its columns."};
    auto text = [](const Row& row, int column) -> const std::string& {
        return row.cells[static_cast<std::size_t>(column)].text;
    };
    for (const Row& row : data->rows) {
        if (row.cells[static_cast<std::size_t>(station)].IsNull() || text(row, station) != table)
            continue;
        // The note row is recognised before the kind words are decoded, because "dropped" is not
        // one of kKindWords.
        if (text(row, kind) == kDroppedWord) {
            rows.dropped.emplace();
            rows.dropped->rowid = row.rowid;
            rows.dropped->snapshot.station = table;
            rows.dropped->snapshot.taken = text(row, taken);
            continue;
        }
        std::optional<SnapshotKind> k = SnapshotKindOfWord(text(row, kind));
        if (!k) continue;  // a kind of a later program: not ours to read
        Stored s;
        s.rowid = row.rowid;
        s.snapshot.station = table;
        s.snapshot.taken = text(row, taken);
        s.snapshot.kind = *k;
        s.snapshot.values = DecodeValues(text(row, values));
        // The DownloadCheck column is decoded only for download snapshots; for every other kind it
        // is ignored.
        if (*k == SnapshotKind::Download) s.snapshot.download = DecodeCheck(text(row, check));
        rows.snapshots.push_back(std::move(s));
    }
    return rows;
}

// The snapshot's values with those of `newer` put in: a code's value replaced, a new code added.
std::vector<SnapshotValue> Merged(std::vector<SnapshotValue> values,
                                  const std::vector<SnapshotValue>& newer) {
    // Codes already present keep their place and take the newer value, and unknown codes are
    // appended at the end. The search is linear for each newer value.
    for (const SnapshotValue& v : newer) {
        auto same = std::find_if(values.begin(), values.end(),
                                 [&](const SnapshotValue& o) { return o.code == v.code; });
        if (same != values.end())
            same->value = v.value;
        else
            values.push_back(v);
    }
    return values;
}

// Whether the latest snapshot already holds every value of the read.
bool NothingNew(const Snapshot& latest, const Snapshot& read) {
    // A read with no values counts as nothing new, since all_of is true on an empty range. The
    // comparison is made against the latest snapshot, whatever its kind.
    return std::all_of(read.values.begin(), read.values.end(), [&](const SnapshotValue& v) {
        const std::string* held = latest.ValueOf(v.code);
        return held && *held == v.value;
    });
}

}  // namespace

std::string_view SnapshotKindWord(SnapshotKind kind) {
    return kKindWords[static_cast<std::size_t>(kind)];
}

// A linear search over kKindWords. An unknown word gives nullopt, which RowsOf uses to skip rows
// it cannot read.
std::optional<SnapshotKind> SnapshotKindOfWord(std::string_view word) {
    for (std::size_t k = 0; k < kKindWords.size(); ++k)
        if (kKindWords[k] == word) return static_cast<SnapshotKind>(k);
    return std::nullopt;
}

// Returns the first value with the code, or null when there is none. The pointer stays valid only
// while `values` is left unchanged.
const std::string* Snapshot::ValueOf(std::string_view code) const {
    for (const SnapshotValue& v : values)
        if (v.code == code) return &v.value;
    return nullptr;
}

// Local time, 19 characters, for example "YYYY-MM-DD HH:MM:SS". localtime_r is the POSIX reentrant
// form.
std::string SnapshotTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

Status KeepSnapshot(Database& user, Snapshot snapshot) {
    if (snapshot.taken.empty()) snapshot.taken = SnapshotTimeNow();
    Result<Transaction> tx = Transaction::Begin(user);
    if (!tx) return Error{tx.error()};
    // The table is created inside the transaction, so its creation goes together with the row
    // writes that follow.
    Result<bool> exists = user.HasTable(kSnapshotTable);
    if (!exists) return Error{exists.error()};
    if (!*exists)
        if (Status s = user.CreateTable(kSnapshotTable, SnapshotColumns()); !s) return s;
    Result<StationRows> before = RowsOf(user, snapshot.station);
    if (!before) return Error{before.error()};
    if (!before->snapshots.empty()) {
        const Stored& latest = before->snapshots.back();
        // A read that adds no code and changes no value is not stored at all.
        if (snapshot.kind == SnapshotKind::Read && NothingNew(latest.snapshot, snapshot))
            return Status::Ok();
        // Online edits and fault records do not each add a row. A second one of the same kind on
        // the same calendar day (the first ten characters of Taken are the date) is merged into
        // the latest row. That row takes the new time and the merged values; its DownloadCheck is
        // left as it was.
        const bool merges =
            snapshot.kind == SnapshotKind::OnlineEdit || snapshot.kind == SnapshotKind::FaultRecord;
        if (merges && latest.snapshot.kind == snapshot.kind &&
            latest.snapshot.taken.substr(0, 10) == snapshot.taken.substr(0, 10)) {
            if (Status s = user.UpdateRow(
                    kSnapshotTable, latest.rowid,
                    {{kTakenColumn, Cell::Text(snapshot.taken)},
                     {kValuesColumn,
                      Cell::Text(EncodeValues(Merged(latest.snapshot.values, snapshot.values)))}});
                !s)
                return s;
            return tx->Commit();
        }
    }
    // Every other case adds a row. DownloadCheck is written only when the snapshot carries one;
    // otherwise the cell is left out.
    std::vector<Field> fields = {
        {kStationColumn, Cell::Text(snapshot.station)},
        {kTakenColumn, Cell::Text(snapshot.taken)},
        {kKindColumn, Cell::Text(std::string(SnapshotKindWord(snapshot.kind)))},
        {kValuesColumn, Cell::Text(EncodeValues(snapshot.values))}};
    if (snapshot.download)
        fields.push_back({kDownloadColumn, Cell::Text(EncodeCheck(*snapshot.download))});
    Result<long long> added = user.InsertRow(kSnapshotTable, fields);
    if (!added) return Error{added.error()};
    // The rows are read again so that the count includes the row just added. The note row does not
    // count, because it is not in `snapshots`.
    Result<StationRows> rows = RowsOf(user, snapshot.station);
    if (!rows) return Error{rows.error()};
    const std::vector<Stored>& kept = rows->snapshots;
    if (kept.size() <= kSnapshotsKept) return tx->Commit();
    // With kSnapshotsKept + 2 snapshots, drop is 2: kept[0] and kept[1] are deleted, and `until`
    // becomes kept[1]'s time, the newest one dropped.
    const std::size_t drop = kept.size() - kSnapshotsKept;
    for (std::size_t k = 0; k < drop; ++k)
        if (Status s = user.DeleteRow(kSnapshotTable, kept[k].rowid); !s) return s;
    // A report whose period began before the oldest snapshot kept must be able to say so.
    const Cell until = Cell::Text(kept[drop - 1].snapshot.taken);
    // Each station has one note row. It is updated when it exists, and otherwise inserted with
    // empty values.
    if (rows->dropped) {
        if (Status s =
                user.UpdateRow(kSnapshotTable, rows->dropped->rowid, {{kTakenColumn, until}});
            !s)
            return s;
    } else {
        Result<long long> noted =
            user.InsertRow(kSnapshotTable, {{kStationColumn, Cell::Text(snapshot.station)},
                                            {kTakenColumn, until},
                                            {kKindColumn, Cell::Text(std::string(kDroppedWord))},
                                            {kValuesColumn, Cell::Text("")}});
        if (!noted) return Error{noted.error()};
    }
    return tx->Commit();
}

// The snapshot holds the table's current values in the table's row order. Taken is left empty, so
// KeepSnapshot stamps it with the present time.
Status KeepTableSnapshot(Database& user, const std::string& table, SnapshotKind kind) {
    Result<std::vector<ParameterRecord>> records = ReadParameterTable(user, table);
    if (!records) return Error{records.error()};
    Snapshot snapshot;
    snapshot.station = table;
    snapshot.kind = kind;
    for (const ParameterRecord& r : *records)
        snapshot.values.push_back({r.code, r.currentValue});
    return KeepSnapshot(user, std::move(snapshot));
}

// The snapshots come oldest first. The dropped note is left out; SnapshotsDroppedUntil reports it.
Result<std::vector<Snapshot>> Snapshots(Database& user, const std::string& table) {
    Result<StationRows> rows = RowsOf(user, table);
    if (!rows) return Error{rows.error()};
    std::vector<Snapshot> snapshots;
    for (Stored& s : rows->snapshots)
        snapshots.push_back(std::move(s.snapshot));
    return snapshots;
}

Result<std::string> SnapshotsDroppedUntil(Database& user, const std::string& table) {
    Result<StationRows> rows = RowsOf(user, table);
    if (!rows) return Error{rows.error()};
    // An empty text means that no snapshot of the station has been dropped.
    return rows->dropped ? rows->dropped->snapshot.taken : std::string();
}

// Removes every snapshot of the station and its note, but leaves the table itself. With nothing to
// delete it returns Ok without opening a transaction.
Status ForgetSnapshots(Database& user, const std::string& table) {
    Result<StationRows> rows = RowsOf(user, table);
    if (!rows) return Error{rows.error()};
    std::vector<long long> ids;
    for (const Stored& s : rows->snapshots)
        ids.push_back(s.rowid);
    if (rows->dropped) ids.push_back(rows->dropped->rowid);
    if (ids.empty()) return Status::Ok();
    Result<Transaction> tx = Transaction::Begin(user);
    if (!tx) return Error{tx.error()};
    for (long long id : ids)
        if (Status st = user.DeleteRow(kSnapshotTable, id); !st) return st;
    return tx->Commit();
}

}  // namespace velmora
