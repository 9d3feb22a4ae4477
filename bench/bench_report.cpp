// SPDX-License-Identifier: GPL-3.0-or-later
// The commissioning report of a 300-parameter station, on a temporary copy of the shipped
// databases: an upload snapshot, then a download snapshot in which every third numeric value one
// may set changed, so that the report's tables run over several pages. Timed: gathering the report,
// composing it and writing its PDF, as the window's Save as PDF and velmora-cli report --pdf do.
// The goal is under 1 s. Last line: "report pdf seconds S" (the median). With VELMORA_BENCH_KEEP
// set, the PDF is kept and its path printed, to look at.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/param_value.h"
#include "data/parameter_table.h"
#include "data/store.h"
#include "program/app_state.h"
#include "report/ReportPrinter.h"
#include "report/report.h"
#include "scratch_program.h"
#include "stations/station_registry.h"
#include "stations/station_snapshots.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

constexpr std::size_t kRows = 300;
constexpr char kVersion[] = "02V01";
constexpr char kTable[] = "Bench_02V01";

int Fail(const std::string& what) {
    std::fprintf(stderr, "bench_report: %s\n", what.c_str());
    return 1;
}

// The station's table grown to 300 rows (the rows past the factory's get codes of their own)
// and its two snapshots.
Status MakeStation(Database& user, Database& factory) {
    StationRegistry registry(user, factory);
    if (Status s =
            registry.AddStation({"Bench", kVersion, "three phase_4.0kW", "5", "bench", {}, {}});
        !s)
        return s;
    Result<std::vector<ParameterRecord>> rows = ReadParameterTable(user, kTable);
    if (!rows) return Error{rows.error()};
    const std::size_t factoryRows = rows->size();
    Result<Transaction> tx = Transaction::Begin(user);
    if (!tx) return Error{tx.error()};
    for (std::size_t i = factoryRows; i < kRows; ++i) {
        ParameterRecord r = (*rows)[i % factoryRows];
        r.code = Format("Z%zu.%02zu", i / 100, i % 100);
        if (Result<long long> added = InsertParameterRecord(user, kTable, r); !added)
            return Error{added.error()};
        rows->push_back(r);
    }
    if (Status s = tx->Commit(); !s) return s;

    Snapshot found, left;
    found.station = left.station = kTable;
    found.kind = SnapshotKind::Upload;
    left.kind = SnapshotKind::Download;
    left.download = DownloadCheck{};
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const ParameterRecord& r = (*rows)[i];
        found.values.push_back({r.code, r.currentValue});
        const bool change = i % 3 == 0 && !r.IsOption() && !(r.attribute & kAttrReadOnly) &&
                            IsDecimalText(r.currentValue);
        left.values.push_back(
            {r.code, change
                         ? RawToText(ScaleToRaw(r.currentValue, r.coefficient) + 1, r.coefficient)
                         : r.currentValue});
    }
    left.download->written = left.download->listed = rows->size();
    if (Status s = KeepSnapshot(user, found); !s) return s;
    return KeepSnapshot(user, left);
}

}  // namespace

int main() {
    std::string why;
    const std::optional<fs::path> made = bench::MakeScratchProgram("report", why);
    if (!made) return Fail(why);
    const fs::path dir = *made;
    std::error_code ec;
    const AppPaths paths = AppState::Get().Paths();
    ReportPrinting printing;

    {
        Result<Database> factory = Database::Open(paths.defaultDb, DatabaseKind::Default);
        if (!factory) return Fail(factory.error());
        Result<Database> user = Database::Open(paths.userDb, DatabaseKind::User);
        if (!user) return Fail(user.error());
        Result<std::vector<std::string>> versions = LoadVersionList(*factory);
        if (!versions) return Fail(versions.error());
        AppState::Get().SetVersions(*versions);
        if (Status s = MakeStation(*user, *factory); !s) return Fail(s.error());

        const std::string pdf = (dir / "Bench.pdf").string();
        std::vector<double> seconds;
        std::size_t changes = 0, differences = 0;
        for (int run = 0; run < 7; ++run) {
            const auto start = std::chrono::steady_clock::now();
            ReportRequest request;
            request.station = "Bench";
            Result<CommissioningReport> report = BuildReport(*user, *factory, request);
            if (!report) return Fail(report.error());
            if (Status s = SaveReportPdf(pdf, ComposeReport(*report), PaperSize::A4); !s)
                return Fail(s.error());
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            changes = report->changes.size();
            differences = report->differences.size();
        }
        std::sort(seconds.begin(), seconds.end());
        const double median = seconds[seconds.size() / 2];
        std::printf(
            "%zu parameters, %zu changes, %zu differences from defaults, %ju bytes of PDF; "
            "min %.3f s, max %.3f s (goal 1 s)\n",
            kRows, changes, differences, static_cast<std::uintmax_t>(fs::file_size(pdf, ec)),
            seconds.front(), seconds.back());
        // An absolute time against the goal: no physical floor exists to give it a ratio.
        std::printf("report pdf seconds %.3f\n", median);
    }
    if (std::getenv("VELMORA_BENCH_KEEP")) {
        std::printf("kept %s\n", (dir / "Bench.pdf").c_str());
        return 0;
    }
    fs::remove_all(dir, ec);
    return 0;
}
