// SPDX-License-Identifier: GPL-3.0-or-later
// Plant backup of three lines at 19200 bit/s 8N1, ten simulated converters on each (one
// velmora-sim per line with --address 1-10, 2 ms turnaround): the lines at once, timed against
// the slowest line's own wire limit, which its traffic record gives (each exchange's request and
// answer bits, the converter's turnaround and the frame silence after it); then the same lines
// backed up one after the other, for the speed-up.
// Prints "backup ratio R (measured M s, limit L s)" and "backup speed-up S".
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/line_traffic.h"
#include "line_limit.h"
#include "plant/plant_backup.h"
#include "program/app_state.h"
#include "scratch_program.h"
#include "stations/station_registry.h"
#include "support/sim_process.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 3;
constexpr int kConverters = 10;
constexpr int kBaud = 19200;
constexpr int kFormat = 0;
constexpr int kTurnaroundMs = 2;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The wire limit of the exchanges the calling worker's line has recorded.
double WireLimitOfThisLine() {
    const bench::LineSettings line{kBaud, kFormat, std::chrono::milliseconds(kTurnaroundMs)};
    return bench::LimitSeconds(bench::WireExchanges(TrafficRing().Since(0)), line);
}

struct Run {
    double seconds = 0;
    std::vector<double> limits;  // per line
    bool complete = false;
};

Run Backup(Database& user, Database& factory, const std::string& folder,
           const std::vector<PlantLine>& lines) {
    Run run;
    run.limits.assign(lines.size(), 0);
    std::mutex mutex;
    PlantControl control;
    // The line's record is read on its worker after its last station, while the line lives.
    control.stationDone = [&](std::size_t line, const BackupEntry& e) {
        if (!e.ok()) std::fprintf(stderr, "%s: %s\n", e.name.c_str(), e.result.c_str());
        if (e.name != lines[line].stations.back().node) return;
        const double limit = WireLimitOfThisLine();
        std::lock_guard lock(mutex);
        run.limits[line] = limit;
    };
    auto start = Clock::now();
    PlantBackupResult r = RunPlantBackup(user, factory, folder, lines, control);
    run.seconds = Seconds(start);
    run.complete = r.complete();
    return run;
}

}  // namespace

int main() {
    std::string why;
    const std::optional<std::filesystem::path> made = bench::MakeScratchProgram("plant", why);
    if (!made) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const std::filesystem::path dir = *made;
    const AppPaths paths = AppState::Get().Paths();

    bool ok = false;
    {
        Result<Database> factory = Database::Open(paths.defaultDb, DatabaseKind::Default);
        Result<Database> user = Database::Open(paths.userDb, DatabaseKind::User);
        if (!factory || !user) {
            std::fprintf(stderr, "cannot open the databases\n");
            std::filesystem::remove_all(dir);
            return 1;
        }
        std::vector<std::unique_ptr<test::SimProcess>> sims;
        StationRegistry registry(*user, *factory);
        for (int l = 0; l < kLines; ++l) {
            sims.push_back(std::make_unique<test::SimProcess>(std::vector<std::string>{
                "--address", "1-" + std::to_string(kConverters), "--baud", std::to_string(kBaud),
                "--format", std::to_string(kFormat), "--turnaround", std::to_string(kTurnaroundMs),
                "--model", "440", "--version", "01V03", "--quiet"}));
            if (!sims.back()->ok()) {
                std::fprintf(stderr, "the simulator did not start: %s\n",
                             sims.back()->error().c_str());
                std::filesystem::remove_all(dir);
                return 1;
            }
            for (int a = 1; a <= kConverters; ++a) {
                NewStation s;
                s.name = "L" + std::to_string(l + 1) + "_" + std::to_string(a);
                s.version = "01V03";
                s.power = "three phase_4.0kW";
                s.address = std::to_string(a);
                s.line = StationLine{sims.back()->slavePath(), kBaud, kFormat};
                if (Status added = registry.AddStation(s); !added) {
                    std::fprintf(stderr, "%s\n", added.error().c_str());
                    std::filesystem::remove_all(dir);
                    return 1;
                }
            }
        }
        Result<std::vector<PlantLine>> lines = PlantLines(*user, *factory, {});
        if (!lines) {
            std::fprintf(stderr, "%s\n", lines.error().c_str());
            std::filesystem::remove_all(dir);
            return 1;
        }
        const Run together = Backup(*user, *factory, (dir / "together").string(), *lines);
        double alone = 0;
        bool aloneComplete = true;
        for (const PlantLine& line : *lines) {
            const Run one = Backup(*user, *factory, (dir / "alone").string(), {line});
            alone += one.seconds;
            aloneComplete = aloneComplete && one.complete;
        }
        const double limit = *std::max_element(together.limits.begin(), together.limits.end());
        std::printf("lines %d, converters per line %d, %d bit/s, turnaround %d ms\n", kLines,
                    kConverters, kBaud, kTurnaroundMs);
        for (std::size_t l = 0; l < together.limits.size(); ++l)
            std::printf("line %zu: wire limit %.3f s\n", l + 1, together.limits[l]);
        std::printf("one line after the other %.3f s\n", alone);
        bench::PrintRatio("backup", together.seconds, limit);
        bench::PrintSpeedUp("backup", alone / together.seconds);
        ok = together.complete && aloneComplete;
        if (!ok) std::fprintf(stderr, "not every station was backed up\n");
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
