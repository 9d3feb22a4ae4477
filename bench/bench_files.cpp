// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter file tools on 300-parameter tables, on a temporary copy of the shipped
// databases: compare two files, export a station to .kvp and import it as a new station, and
// export it as a spreadsheet. Each is set against its floor, the rows it reads or writes moved
// straight through SQLite (sqlite_floor.h): both tables read for the compare, the station's
// table read for the exports, the same rows written into a new table for the import.
// Lines: "<operation> ratio ..." for compare, kvp_export, kvp_import and xlsx_export.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/identifier.h"
#include "data/parameter_table.h"
#include "data/store.h"
#include "filetools/file_compare.h"
#include "filetools/file_export.h"
#include "filetools/file_import.h"
#include "program/app_state.h"
#include "ratio_line.h"
#include "scratch_program.h"
#include "sqlite_floor.h"
#include "stations/station_registry.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

// Each of the two tables gets this many rows, more than the factory table holds, so the factory
// rows are cycled to fill them.
constexpr std::size_t kRows = 300;
// The version whose factory table serves as the template; both table names end with it.
constexpr char kVersion[] = "02V01";
constexpr char kFirst[] = "BenchA_02V01";
constexpr char kSecond[] = "BenchB_02V01";

// Milliseconds since `start` as a fraction, so sub-millisecond runs still register.
double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Returns 1 so that `main` can return its result directly after printing the reason.
int Fail(const std::string& what) {
    std::fprintf(stderr, "bench_files: %s\n", what.c_str());
    return 1;
}

// The factory table of the version cycled to 300 rows; the rows past the factory's get codes of
// their own. Every tenth value differs in the second table.
Status MakeTables(Database& user, Database& factory) {
    Result<std::vector<ParameterRecord>> template_ = ReadParameterTable(factory, kVersion);
    if (!template_) return Error{template_.error()};
    // An empty template would make `i % template_->size()` divide by zero below.
    if (template_->empty()) return Error{"the factory table is empty"};
    // All inserts into both tables run inside this one transaction, which is committed only at the
    // end.
    Result<Transaction> tx = Transaction::Begin(user);
    if (!tx) return Error{tx.error()};
    for (const char* table : {kFirst, kSecond}) {
        // `table == kSecond` compares pointers, which holds because the loop walks the two
        // constants themselves.
        if (Status s = CreateEmptyParameterTable(user, table); !s) return s;
        for (std::size_t i = 0; i < kRows; ++i) {
            // With a template of, say, 120 rows, row 250 copies template row 10 (250 % 120).
            ParameterRecord r = (*template_)[i % template_->size()];
            // Only rows past the template get a new code, built from the row index: row 250
            // becomes "Z2.50" and row 5 "Z0.05". Since each index is distinct, no two of these
            // codes collide.
            if (i >= template_->size()) r.code = Format("Z%zu.%02zu", i / 100, i % 100);
            // Rows 0, 10, 20 and so on in the second table get a "0" appended, so "50" becomes
            // "500". Option rows are left alone, which gives the compare its differences.
            if (table == kSecond && i % 10 == 0 && !r.IsOption()) r.currentValue += "0";
            if (Result<long long> added = InsertParameterRecord(user, table, r); !added)
                return Error{added.error()};
        }
    }
    return tx->Commit();
}

// All three fields are in milliseconds.
struct Timing {
    double median = 0, min = 0, max = 0;
};

// Runs `step` n times; the first failure stops the runs and is returned.
Result<Timing> Time(int n, const std::function<Status(int)>& step) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        auto start = std::chrono::steady_clock::now();
        Status s = step(i);
        // The elapsed time is recorded even for a failing step, before the error is returned.
        ms.push_back(MsSince(start));
        if (!s) return Error{s.error()};
    }
    // The median is the element at index n/2 after sorting: for 50 runs that is index 25, the
    // upper of the two middle values. Callers always pass a positive n.
    std::sort(ms.begin(), ms.end());
    return Timing{ms[ms.size() / 2], ms.front(), ms.back()};
}

}  // namespace

int main() {
    std::string why;
    // On failure, `why` holds the reason.
    const std::optional<fs::path> made = bench::MakeScratchProgram("files", why);
    if (!made) return Fail(why);
    const fs::path dir = *made;
    std::error_code ec;
    const AppPaths paths = AppState::Get().Paths();

    {
        Result<Database> factory = Database::Open(paths.defaultDb, DatabaseKind::Default);
        if (!factory) return Fail(factory.error());
        Result<Database> user = Database::Open(paths.userDb, DatabaseKind::User);
        if (!user) return Fail(user.error());
        Result<std::vector<std::string>> versions = LoadVersionList(*factory);
        if (!versions) return Fail(versions.error());
        AppState::Get().SetVersions(*versions);
        if (Status s = MakeTables(*user, *factory); !s) return Fail(s.error());

        // Holds the count from the last run, which is printed below.
        std::size_t differences = 0;
        Result<Timing> compare = Time(50, [&](int) -> Status {
            Result<std::vector<Difference>> rows =
                CompareParameterFiles(*user, {kFirst}, {kSecond}, CompareColumns{});
            if (!rows) return Error{rows.error()};
            differences = rows->size();
            return Status::Ok();
        });
        if (!compare) return Fail(compare.error());

        // Describes the first table as a station, for both exports.
        StationRow station;
        station.nodeName = kFirst;
        station.node = "BenchA";
        station.version = kVersion;
        station.address = "5";
        station.power = "three phase_4.0kW";
        station.comment = "bench";
        const std::string kvp = (dir / "BenchA.kvp").string();
        const std::string xlsx = (dir / "BenchA.xlsx").string();
        // Each run overwrites the same .kvp file, which the import then reads.
        Result<Timing> exportKvp = Time(20, [&](int) -> Status {
            Checked<Done> s = ExportStation(*user, station, kvp, ExportFormat::ParameterFile);
            if (!s) return Error{s.error()};
            return Status::Ok();
        });
        if (!exportKvp) return Fail(exportKvp.error());

        StationRegistry registry(*user, *factory);
        std::size_t skipped = 0;
        // Each run imports under its own name, Imported0 to Imported9, so no two runs collide.
        // `skipped` keeps the last run's count.
        Result<Timing> import = Time(10, [&](int i) -> Status {
            Checked<ImportPlan> plan = PrepareImport(*factory, kvp);
            if (!plan) return Error{plan.error()};
            Checked<ImportReport> done = ImportStation(
                registry, *plan, {Format("Imported%d", i), "9", "", InvalidValues::Refuse});
            if (!done) return Error{done.error()};
            skipped = done->skipped.size();
            return Status::Ok();
        });
        if (!import) return Fail(import.error());

        Result<Timing> exportXlsx = Time(10, [&](int) -> Status {
            Checked<Done> s = ExportStation(*user, station, xlsx, ExportFormat::Spreadsheet);
            if (!s) return Error{s.error()};
            return Status::Ok();
        });
        if (!exportXlsx) return Fail(exportXlsx.error());

        // The floors, on a connection of their own.
        bench::RawStore raw(paths.userDb);
        if (!raw.ok()) return Fail("the raw connection did not open");
        // Quoted once here and reused in the SQL text of every write-floor run.
        Result<std::string> first = QuoteIdentifier(kFirst);
        if (!first) return Fail(first.error());
        // A read counts only if it returns exactly `kRows` rows; any other count fails that
        // timing.
        auto read = [&](const char* table) -> Status {
            if (raw.ReadAll(table) != static_cast<long>(kRows))
                return Error{std::string("the floor did not read ") + table};
            return Status::Ok();
        };
        // Both tables are read in each run, to match what the compare reads.
        Result<Timing> compareFloor = Time(50, [&](int) -> Status {
            if (Status s = read(kFirst); !s) return s;
            return read(kSecond);
        });
        if (!compareFloor) return Fail(compareFloor.error());
        // The .kvp and spreadsheet exports share this floor, since each reads only the station's
        // table.
        Result<Timing> readFloor = Time(20, [&](int) { return read(kFirst); });
        if (!readFloor) return Fail(readFloor.error());
        // Each run creates its own table, Floor0_02V01 and onward, so CREATE never meets an
        // existing name. `WHERE 0` copies the columns with no rows, then the INSERT moves all the
        // rows, all within one transaction.
        Result<Timing> writeFloor = Time(10, [&](int i) -> Status {
            Result<std::string> copy = QuoteIdentifier(Format("Floor%d_%s", i, kVersion));
            if (!copy) return Error{copy.error()};
            if (!raw.Execute("BEGIN") ||
                !raw.Execute("CREATE TABLE " + *copy + " AS SELECT * FROM " + *first +
                             " WHERE 0") ||
                !raw.Execute("INSERT INTO " + *copy + " SELECT * FROM " + *first) ||
                !raw.Execute("COMMIT"))
                return Error{"the floor did not write the rows"};
            return Status::Ok();
        });
        if (!writeFloor) return Fail(writeFloor.error());

        std::printf(
            "%zu parameters a table; %zu differences; %zu codes of the file skipped by "
            "the import (the version has %s's codes only)\n",
            kRows, differences, skipped, kVersion);
        // Holds references to the timings above, which stay alive until the end of the block.
        struct Line {
            const char* measure;
            const Timing& timing;
            const Timing& floor;
        };
        const Line lines[] = {{"compare", *compare, *compareFloor},
                              {"kvp_export", *exportKvp, *readFloor},
                              {"kvp_import", *import, *writeFloor},
                              {"xlsx_export", *exportXlsx, *readFloor}};
        for (const Line& l : lines)
            std::printf("%s: median %.3f ms, min %.3f ms, max %.3f ms; floor median %.3f ms\n",
                        l.measure, l.timing.median, l.timing.min, l.timing.max, l.floor.median);
        // The medians are in milliseconds, while PrintRatio is given seconds, hence the division
        // by 1000.
        for (const Line& l : lines)
            bench::PrintRatio(l.measure, l.timing.median / 1000, l.floor.median / 1000);
    }
    // Removal errors go into `ec` and do not change the exit code.
    fs::remove_all(dir, ec);
    return 0;
}
