// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/offline_edits.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr char kStationColumn[] = "NodeName";
constexpr char kCodeColumn[] = "Code";

std::vector<Column> OfflineEditColumns() {
    // The station column holds the parameter table's name (50 characters) and the code column the
    // parameter code (10).
    return {Column::Text(kStationColumn, 50), Column::Text(kCodeColumn, 10)};
}

struct Recorded {
    long long rowid;
    std::string code;
};

// The station's rows; none when the table does not exist yet.
Result<std::vector<Recorded>> RowsOf(Database& user, const std::string& table) {
    Result<bool> exists = user.HasTable(kOfflineEditsTable);
    if (!exists) return Error{exists.error()};
    std::vector<Recorded> rows;
    if (!*exists) return rows;
    Result<TableData> data = user.ReadTable(kOfflineEditsTable);
    if (!data) return Error{data.error()};
    const int station = data->ColumnIndex(kStationColumn);
    const int code = data->ColumnIndex(kCodeColumn);
    // A table that exists but lacks either column is an error, not an empty result.
    if (station < 0 || code < 0)
        return Error{std::string("The table ") + kOfflineEditsTable + " lacks its columns."};
    for (const Row& row : data->rows) {
        const Cell& s = row.cells[static_cast<std::size_t>(station)];
        const Cell& c = row.cells[static_cast<std::size_t>(code)];
        if (!s.IsNull() && s.text == table && !c.IsNull()) rows.push_back({row.rowid, c.text});
    }
    return rows;
}

}  // namespace

Status RecordOfflineEdits(Database& user, const std::string& table,
                          const std::vector<std::string>& codes) {
    // An empty list does nothing, not even creating the table.
    if (codes.empty()) return Status::Ok();
    // Creating the table, reading and inserting all run in one transaction. Every error return
    // leaves before Commit.
    Result<Transaction> tx = Transaction::Begin(user);
    if (!tx) return Error{tx.error()};
    Result<bool> exists = user.HasTable(kOfflineEditsTable);
    if (!exists) return Error{exists.error()};
    if (!*exists)
        if (Status s = user.CreateTable(kOfflineEditsTable, OfflineEditColumns()); !s) return s;
    Result<std::vector<Recorded>> rows = RowsOf(user, table);
    if (!rows) return Error{rows.error()};
    for (const std::string& code : codes) {
        // Duplicates are checked against both the stored rows and the codes inserted earlier in
        // this call, because each insert is appended to rows. Example: stored {A} and codes {A, B,
        // B} insert a single B.
        if (std::any_of(rows->begin(), rows->end(),
                        [&](const Recorded& r) { return r.code == code; }))
            continue;
        Result<long long> added =
            user.InsertRow(kOfflineEditsTable,
                           {{kStationColumn, Cell::Text(table)}, {kCodeColumn, Cell::Text(code)}});
        if (!added) return Error{added.error()};
        rows->push_back({*added, code});
    }
    return tx->Commit();
}

Result<std::vector<std::string>> OfflineEdits(Database& user, const std::string& table) {
    Result<std::vector<Recorded>> rows = RowsOf(user, table);
    if (!rows) return Error{rows.error()};
    std::vector<std::string> codes;
    for (const Recorded& r : *rows)
        codes.push_back(r.code);
    return codes;
}

Status ForgetOfflineEdits(Database& user, const std::string& table,
                          const std::vector<std::string>& codes) {
    // A missing table is not created here: RowsOf returns no rows, and the commit ends a
    // transaction that changed nothing.
    Result<Transaction> tx = Transaction::Begin(user);
    if (!tx) return Error{tx.error()};
    Result<std::vector<Recorded>> rows = RowsOf(user, table);
    if (!rows) return Error{rows.error()};
    for (const Recorded& r : *rows) {
        // With an empty list every row of the station is deleted; otherwise only rows whose code
        // is in the list.
        if (!codes.empty() && std::find(codes.begin(), codes.end(), r.code) == codes.end())
            continue;
        if (Status s = user.DeleteRow(kOfflineEditsTable, r.rowid); !s) return s;
    }
    return tx->Commit();
}

}  // namespace velmora
