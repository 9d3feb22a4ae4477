// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter transfer of a 300-parameter station against the simulator at 38400 bit/s 8N1 with
// a 5 ms turnaround: an upload with single reads and a download (its read-back included), each
// against the physical limit of the line for their single-register exchanges (request, answer,
// the turnaround and the frame silence; a download pauses 10 ms after each write, within which
// the silence passes), then an upload with block reads against the limit of the same upload
// with single reads. The storing pass of the upload is timed apart. The line records its
// traffic as it always does; with --no-recording it does not, to see what recording costs.
// One line "ratio <measured / limit>" for each direction, then "block upload ratio <...>".
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "comm/line_traffic.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "data/parameter_table.h"
#include "line_limit.h"
#include "program/app_state.h"
#include "support/sim_process.h"
#include "workflows/transfer.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr int kBaud = 38400;
constexpr int kFormat = 0;
constexpr int kTurnaroundMs = 5;
constexpr std::size_t kParameters = 300;
constexpr char kVersion[] = "02V01";
constexpr char kTable[] = "Bench_02V01";

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A station table of kParameters rows: the factory template, then its first rows again.
bool MakeStation(Database& user, Database& factory) {
    Result<std::vector<ParameterRecord>> rows = ReadParameterTable(factory, kVersion);
    if (!rows || rows->empty() || !CreateEmptyParameterTable(user, kTable)) return false;
    Result<Transaction> t = Transaction::Begin(user);
    if (!t) return false;
    for (std::size_t i = 0; i < kParameters; ++i)
        if (!InsertParameterRecord(user, kTable, (*rows)[i % rows->size()])) return false;
    return t->Commit().ok();
}

// Runs one direction and prints its lines; false when an exchange failed.
bool Direction(Database& user, Database& factory, bool upload, bool blockReads) {
    TransferSettings s;
    s.upload = upload;
    s.table = kTable;
    s.address = 1;
    s.options.blockReads = blockReads;
    Result<std::vector<TransferEntry>> list = BuildTransferList(user, factory, s);
    if (!list) {
        std::fprintf(stderr, "%s\n", list.error().c_str());
        return false;
    }
    auto start = Clock::now();
    TransferResults results = RunTransfer(*list, s);
    const double measured = Seconds(start);

    // After a write the line is quiet for the pause anyway, which covers the frame silence.
    const double pause = upload ? 0.0 : std::chrono::duration<double>(kPauseAfterWrite).count();
    const double perExchange = bench::ExchangeLimitSeconds(8, upload ? 7 : 8, kBaud, kFormat,
                                                           kTurnaroundMs / 1000.0, pause);
    const double limit = perExchange * static_cast<double>(list->size());

    const bool blocks = upload && blockReads;
    const char* name = blocks ? "block upload" : upload ? "upload" : "download";
    std::printf("%s: %zu parameters, failed %zu, %zu block and %zu single reads\n", name,
                list->size(), results.failed, results.blockReads, results.singleReads);
    std::printf("%s: measured %.3f s (%.3f ms a parameter)\n", name, measured,
                measured * 1000 / static_cast<double>(list->size()));
    std::printf("%s: physical limit %.3f s (%.3f ms a parameter)\n", name, limit,
                perExchange * 1000);
    if (upload) {
        auto storing = Clock::now();
        Status stored = StoreUploadedValues(user, factory, s, *list, results);
        if (!stored) {
            std::fprintf(stderr, "%s\n", stored.error().c_str());
            return false;
        }
        std::printf("%s: storing pass %.3f s\n", name, Seconds(storing));
    }
    std::printf("%sratio %.3f\n", blocks ? "block upload " : "", measured / limit);
    return TransferSucceeded(*list, results);
}

}  // namespace

int main(int argc, char** argv) {
    const bool recording = !(argc > 1 && std::string(argv[1]) == "--no-recording");
    SetRecording(recording);
    std::printf("recording %s\n", recording ? "on" : "off");
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bench-transfer-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path dir = pattern;
    std::filesystem::create_directories(dir / "config");
    for (const char* db : {"Default Database.db", "User Database.db"})
        std::filesystem::copy_file(std::filesystem::path(VELMORA_BIN_DIR) / "config" / db,
                                   dir / "config" / db);
    AppPaths paths = MakePaths(dir.string());
    AppState::Get().SetPaths(paths);

    bool ok = false;
    {
        Result<Database> factory = Database::Open(paths.defaultDb, DatabaseKind::Default);
        Result<Database> user = Database::Open(paths.userDb, DatabaseKind::User);
        if (!factory || !user || !MakeStation(*user, *factory)) {
            std::fprintf(stderr, "cannot prepare the station table\n");
            std::filesystem::remove_all(dir);
            return 1;
        }
        test::SimProcess sim({"--baud", std::to_string(kBaud), "--format", std::to_string(kFormat),
                              "--turnaround", std::to_string(kTurnaroundMs), "--version", kVersion,
                              "--quiet"});
        if (!sim.ok() || !SerialPort().OpenDevice(sim.slavePath(), kBaud, kFormat)) {
            std::fprintf(stderr, "the simulator did not start: %s\n", sim.error().c_str());
            std::filesystem::remove_all(dir);
            return 1;
        }
        ResponseDelayMs = 100;  // as once connected; a complete answer ends the wait
        ok = Direction(*user, *factory, true, false);
        ok = Direction(*user, *factory, false, true) && ok;
        ok = Direction(*user, *factory, true, true) && ok;
        SerialPort().Close();
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
