// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter file tools on 300-parameter tables, on a temporary copy of the shipped
// databases: compare two files, export a station to .kvp and import it as a new station, and
// export it as a spreadsheet. The operator waits on each, so the goals are a compare under
// 20 ms, a .kvp export and an import under 100 ms each, and a spreadsheet under 300 ms.
// Last lines: "ratio <operation> <median / goal>".
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/parameter_table.h"
#include "data/store.h"
#include "filetools/file_compare.h"
#include "filetools/file_export.h"
#include "filetools/file_import.h"
#include "program/app_state.h"
#include "stations/station_registry.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

constexpr std::size_t kRows = 300;
constexpr char kVersion[] = "02V01";
constexpr char kFirst[] = "BenchA_02V01";
constexpr char kSecond[] = "BenchB_02V01";

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "bench_files: %s\n", what.c_str());
    return 1;
}

// The factory table of the version cycled to 300 rows; the rows past the factory's get codes of
// their own. Every tenth value differs in the second table.
Status MakeTables(Database& user, Database& factory) {
    Result<std::vector<ParameterRecord>> template_ = ReadParameterTable(factory, kVersion);
    if (!template_) return Error{template_.error()};
    if (template_->empty()) return Error{"the factory table is empty"};
    Result<Transaction> tx = Transaction::Begin(user);
    if (!tx) return Error{tx.error()};
    for (const char* table : {kFirst, kSecond}) {
        if (Status s = CreateEmptyParameterTable(user, table); !s) return s;
        for (std::size_t i = 0; i < kRows; ++i) {
            ParameterRecord r = (*template_)[i % template_->size()];
            if (i >= template_->size()) r.code = Format("Z%zu.%02zu", i / 100, i % 100);
            if (table == kSecond && i % 10 == 0 && !r.IsOption()) r.currentValue += "0";
            if (Result<long long> added = InsertParameterRecord(user, table, r); !added)
                return Error{added.error()};
        }
    }
    return tx->Commit();
}

struct Timing {
    double median = 0, min = 0, max = 0;
};

// Runs `step` n times; the first failure stops the runs and is returned.
Result<Timing> Time(int n, const std::function<Status(int)>& step) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        auto start = std::chrono::steady_clock::now();
        Status s = step(i);
        ms.push_back(MsSince(start));
        if (!s) return Error{s.error()};
    }
    std::sort(ms.begin(), ms.end());
    return Timing{ms[ms.size() / 2], ms.front(), ms.back()};
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-files-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return Fail("cannot make a temporary folder");
    const fs::path dir = pattern;
    std::error_code ec;
    fs::create_directory(dir / "config", ec);
    for (const char* name :
         {"config/Default Database.db", "config/User Database.db", "KVD7700_Module.ini"}) {
        fs::copy_file(fs::path(VELMORA_BIN_DIR) / name, dir / name, ec);
        if (ec) return Fail("cannot copy " + std::string(name) + ": " + ec.message());
    }
    const AppPaths paths = MakePaths(dir.string());
    AppState::Get().SetPaths(paths);

    {
        Result<Database> factory = Database::Open(paths.defaultDb, DatabaseKind::Default);
        if (!factory) return Fail(factory.error());
        Result<Database> user = Database::Open(paths.userDb, DatabaseKind::User);
        if (!user) return Fail(user.error());
        Result<std::vector<std::string>> versions = LoadVersionList(*factory);
        if (!versions) return Fail(versions.error());
        AppState::Get().SetVersions(*versions);
        if (Status s = MakeTables(*user, *factory); !s) return Fail(s.error());

        std::size_t differences = 0;
        Result<Timing> compare = Time(50, [&](int) -> Status {
            Result<std::vector<Difference>> rows =
                CompareParameterFiles(*user, {kFirst}, {kSecond}, CompareColumns{});
            if (!rows) return Error{rows.error()};
            differences = rows->size();
            return Status::Ok();
        });
        if (!compare) return Fail(compare.error());

        StationRow station;
        station.nodeName = kFirst;
        station.node = "BenchA";
        station.version = kVersion;
        station.address = "5";
        station.power = "three phase_4.0kW";
        station.comment = "bench";
        const std::string kvp = (dir / "BenchA.kvp").string();
        const std::string xlsx = (dir / "BenchA.xlsx").string();
        Result<Timing> exportKvp = Time(20, [&](int) -> Status {
            Checked<Done> s = ExportStation(*user, station, kvp, ExportFormat::ParameterFile);
            if (!s) return Error{s.error()};
            return Status::Ok();
        });
        if (!exportKvp) return Fail(exportKvp.error());

        StationRegistry registry(*user, *factory);
        std::size_t skipped = 0;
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

        auto line = [](const char* what, const Timing& t, double goal) {
            std::printf("%s: median %.3f ms, min %.3f ms, max %.3f ms (goal %.0f ms)\n", what,
                        t.median, t.min, t.max, goal);
        };
        std::printf(
            "%zu parameters a table; %zu differences; %zu codes of the file skipped by "
            "the import (the version has %s's codes only)\n",
            kRows, differences, skipped, kVersion);
        line("compare two files", *compare, 20);
        line(".kvp export", *exportKvp, 100);
        line(".kvp import", *import, 100);
        line(".xlsx export", *exportXlsx, 300);
        std::printf("ratio compare %.3f\n", compare->median / 20.0);
        std::printf("ratio kvp_export %.3f\n", exportKvp->median / 100.0);
        std::printf("ratio kvp_import %.3f\n", import->median / 100.0);
        std::printf("ratio xlsx_export %.3f\n", exportXlsx->median / 300.0);
    }
    fs::remove_all(dir, ec);
    return 0;
}
