// SPDX-License-Identifier: GPL-3.0-or-later
// The store as the program uses it, on a temporary copy of the shipped databases: opening the
// two stores (what deriving their keys costs at every program start), then, as the parameter
// page does on a 300-row station table, loading every row, 300 SetCurrentValue and 300
// GetCurrentValue calls. Each of the three is set against its floor, the same rows read or
// written straight through SQLite (sqlite_floor.h).
// Lines: "load ratio ...", "set ratio ..." and "get ratio ...".
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/factory_text.h"
#include "data/identifier.h"
#include "data/parameter_table.h"
#include "data/store.h"
#include "ratio_line.h"
#include "sqlite_floor.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

// Every row count check below compares against this, including the 300 rows the raw SELECT * must
// return and the 300 changes the run requires for a zero exit status.
constexpr std::size_t kRows = 300;
// The load is repeated this many times so that a median can be taken: with 50 loads the median is
// element 25 of the sorted times.
constexpr int kLoads = 50;
const char* const kTable = "Bench_01V03";

// Elapsed wall time from a steady clock, in milliseconds as a double, so sub-millisecond calls
// keep their fraction.
double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Every failure path returns this, so the process exits with 1 after naming the step that failed
// on standard error.
int Fail(const std::string& what) {
    std::fprintf(stderr, "bench_store: %s\n", what.c_str());
    return 1;
}

// The largest factory table, cycled to 300 rows when it is shorter; the extra rows get codes of
// their own so that every look-up has exactly one match.
Result<std::vector<ParameterRecord>> StationRows(Database& defaultDb) {
    // The versions listed in the default database; every listed table is read to find the longest.
    Result<std::vector<std::string>> versions = LoadVersionList(defaultDb);
    if (!versions) return Error{versions.error()};
    std::vector<ParameterRecord> largest;
    for (const std::string& v : *versions) {
        Result<std::vector<ParameterRecord>> rows = ReadParameterTable(defaultDb, v);
        if (!rows) return Error{rows.error()};
        // Only a strictly longer table replaces the kept one, so among equally long tables the
        // first listed wins.
        if (rows->size() > largest.size()) largest = std::move(*rows);
    }
    // With no versions or only empty tables, one made-up record stands in, so the modulo on the
    // next lines never divides by zero.
    if (largest.empty()) {
        ParameterRecord r;
        r.code = "b0.00";
        r.unit = "Hz";
        r.nameEN = "Frequency";
        largest.push_back(r);
    }
    std::vector<ParameterRecord> rows;
    for (std::size_t i = 0; i < kRows; ++i) {
        // Rows repeat the kept table in order: with a 120-row table, row 250 is a copy of row 10.
        ParameterRecord r = largest[i % largest.size()];
        // Only copies past the first pass are renamed, from their position: i=250 gives "Z2.50",
        // so no two generated codes coincide.
        if (i >= largest.size()) r.code = Format("Z%zu.%02zu", i / 100, i % 100);
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace

int main() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why a writable std::string buffer is
    // passed.
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-store-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return Fail("cannot make a temporary folder");
    const fs::path dir = pattern;
    const fs::path shipped = fs::path(VELMORA_BIN_DIR) / "config";
    std::error_code ec;
    // Both databases are copied into the temporary folder, so opening, inserting and updating
    // never touch the shipped files.
    for (const char* name : {"Default Database.db", "User Database.db"}) {
        fs::copy_file(shipped / name, dir / name, ec);
        if (ec) return Fail("cannot copy " + (shipped / name).string() + ": " + ec.message());
    }

    int status = 0;
    {
        // Each Open is timed alone; the printed line reports these as the key derivation cost,
        // opening included.
        auto start = std::chrono::steady_clock::now();
        Result<Database> defaultDb =
            Database::Open((dir / "Default Database.db").string(), DatabaseKind::Default);
        if (!defaultDb) return Fail(defaultDb.error());
        const double openDefaultMs = MsSince(start);
        start = std::chrono::steady_clock::now();
        Result<Database> userDb =
            Database::Open((dir / "User Database.db").string(), DatabaseKind::User);
        if (!userDb) return Fail(userDb.error());
        const double openUserMs = MsSince(start);

        Result<std::vector<ParameterRecord>> rows = StationRows(*defaultDb);
        if (!rows) return Fail(rows.error());
        {
            // Table creation and all 300 inserts run in one transaction, committed only after
            // every insert succeeded.
            Result<Transaction> tx = Transaction::Begin(*userDb);
            if (!tx) return Fail(tx.error());
            if (Status s = CreateEmptyParameterTable(*userDb, kTable); !s) return Fail(s.error());
            for (const ParameterRecord& r : *rows)
                if (Result<long long> added = InsertParameterRecord(*userDb, kTable, r); !added)
                    return Fail(added.error());
            if (Status s = tx->Commit(); !s) return Fail(s.error());
        }

        std::vector<double> loads;
        std::size_t loaded = 0;
        for (int i = 0; i < kLoads; ++i) {
            start = std::chrono::steady_clock::now();
            Result<std::vector<ParameterRecord>> table = ReadParameterTable(*userDb, kTable);
            // The time is recorded before the result is checked, so a failed load still returns at
            // once through Fail.
            loads.push_back(MsSince(start));
            if (!table) return Fail(table.error());
            // Every load reads the same table, so the size kept from the last load is the row
            // count printed and checked.
            loaded = table->size();
        }
        std::sort(loads.begin(), loads.end());
        const double loadMedian = loads[loads.size() / 2];

        // One span covers all 300 calls, including formatting the values; the per-call figure is
        // this total divided by the row count.
        start = std::chrono::steady_clock::now();
        int changed = 0;
        for (std::size_t i = 0; i < rows->size(); ++i) {
            Result<bool> set =
                SetCurrentValue(*userDb, kTable, (*rows)[i].code, Format("%zu.%02zu", i, i % 100));
            if (!set) return Fail(set.error());
            // A call counts as changing a row only when it returns true; the exit status requires
            // all 300 to count.
            changed += *set ? 1 : 0;
        }
        const double setMs = MsSince(start);

        start = std::chrono::steady_clock::now();
        int found = 0;
        for (const ParameterRecord& r : *rows) {
            Result<std::string> value = GetCurrentValue(*userDb, kTable, r.code);
            if (!value) return Fail(value.error());
            // A value counts as found when it is not empty.
            found += value->empty() ? 0 : 1;
        }
        const double getMs = MsSince(start);

        // The floor: the same work straight through SQLite, on a connection of its own.
        bench::RawStore raw((dir / "User Database.db").string());
        if (!raw.ok()) return Fail("the raw connection did not open");
        // The table name is quoted before it is spliced into SQL, and the three statements are
        // prepared once, so the floor timings exclude parsing.
        Result<std::string> quoted = QuoteIdentifier(kTable);
        if (!quoted) return Fail(quoted.error());
        sqlite3_stmt* selectAll = raw.Prepare("SELECT * FROM " + *quoted);
        sqlite3_stmt* update =
            raw.Prepare("UPDATE " + *quoted + " SET Current_Value = ?1 WHERE Code = ?2");
        sqlite3_stmt* select =
            raw.Prepare("SELECT Current_Value FROM " + *quoted + " WHERE Code = ?1");
        if (!selectAll || !update || !select) return Fail("the floor's statements did not prepare");
        std::vector<double> floorLoads;
        for (int i = 0; i < kLoads; ++i) {
            start = std::chrono::steady_clock::now();
            const long n = bench::RawStore::Run(selectAll);
            floorLoads.push_back(MsSince(start));
            // The raw load must see exactly 300 rows, which confirms it read the table the store
            // just filled.
            if (n != static_cast<long>(kRows)) return Fail("the floor's load read another table");
        }
        std::sort(floorLoads.begin(), floorLoads.end());
        const double floorLoadMedian = floorLoads[floorLoads.size() / 2];
        start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < rows->size(); ++i) {
            // The floor writes a different value from the one the store set for that row: row 5
            // was set to "5.05" and becomes "5.06"; row 99 goes from "99.99" to "99.00".
            const std::string value = Format("%zu.%02zu", i, (i + 1) % 100);
            // SQLITE_TRANSIENT makes SQLite copy the text, since value is destroyed at the end of
            // each iteration.
            sqlite3_bind_text(update, 1, value.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(update, 2, (*rows)[i].code.c_str(), -1, SQLITE_TRANSIENT);
            if (bench::RawStore::Run(update) < 0) return Fail("the floor's update failed");
        }
        const double floorSetMs = MsSince(start);
        start = std::chrono::steady_clock::now();
        for (const ParameterRecord& r : *rows) {
            sqlite3_bind_text(select, 1, r.code.c_str(), -1, SQLITE_TRANSIENT);
            // Each code must match exactly one row, which the renaming of the extra rows above
            // arranges for them.
            if (bench::RawStore::Run(select) != 1) return Fail("the floor's read failed");
        }
        const double floorGetMs = MsSince(start);

        const double n = static_cast<double>(rows->size());
        std::printf(
            "key derivation at every program start: Default Database %.2f ms, User "
            "Database %.2f ms, both %.2f ms (opening included)\n",
            openDefaultMs, openUserMs, openDefaultMs + openUserMs);
        std::printf(
            "load %zu rows: median %.3f ms, min %.3f ms, max %.3f ms (%d loads); "
            "floor median %.3f ms\n",
            loaded, loadMedian, loads.front(), loads.back(), kLoads, floorLoadMedian);
        std::printf(
            "SetCurrentValue x%zu: %.2f ms (%.4f ms a call), %d rows changed; floor "
            "%.4f ms a call\n",
            rows->size(), setMs, setMs / n, changed, floorSetMs / n);
        std::printf(
            "GetCurrentValue x%zu: %.2f ms (%.4f ms a call), %d found; floor %.4f ms a "
            "call\n",
            rows->size(), getMs, getMs / n, found, floorGetMs / n);
        // PrintRatio takes seconds, hence the millisecond figures divided by 1000.
        bench::PrintRatio("load", loadMedian / 1000, floorLoadMedian / 1000);
        bench::PrintRatio("set", setMs / 1000, floorSetMs / 1000);
        bench::PrintRatio("get", getMs / 1000, floorGetMs / 1000);
        // The ratios print regardless; the exit status is 1 only when the load missed rows or a
        // set reported no change.
        if (loaded != kRows || changed != static_cast<int>(kRows)) status = 1;
    }
    // Removal errors go into ec and are ignored, so they never change the returned status.
    fs::remove_all(dir, ec);
    return status;
}
