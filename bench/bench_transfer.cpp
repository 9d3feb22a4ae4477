// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter transfer of a 300-parameter station against the simulator at 38400 bit/s 8N1 with
// a 5 ms turnaround: an upload with single reads, a download with its read-back, and an upload
// with block reads, each against the physical limit of the exchanges it made, counted from the
// line's traffic record (request, answer, the turnaround and the frame silence; a download
// pauses 10 ms after each write, within which the silence passes). The block upload also says
// how many times faster it is than the limit of the upload with single reads. The storing pass
// of an upload is timed apart. With --no-recording the line keeps no record, to see what
// recording costs: each direction then runs once recorded, to count its exchanges, and once
// more unrecorded, which is the one measured.
// Lines: "upload ratio ...", "download ratio ...", "block_upload ratio ..." and
// "block_upload speed-up <single-read upload limit / block upload measured>".
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "comm/line_traffic.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "data/parameter_table.h"
#include "line_limit.h"
#include "program/app_state.h"
#include "scratch_program.h"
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

struct Direction {
    bool upload = true;
    bool blockReads = false;
    const char* name = "";
};

struct Figures {
    double measured = 0;
    double limit = 0;
};

// Runs one direction and prints its lines; nothing when an exchange failed.
std::optional<Figures> Run(Database& user, Database& factory, const Direction& d, bool recording) {
    TransferSettings s;
    s.upload = d.upload;
    s.table = kTable;
    s.address = 1;
    s.options.blockReads = d.blockReads;
    Result<std::vector<TransferEntry>> list = BuildTransferList(user, factory, s);
    if (!list) {
        std::fprintf(stderr, "%s\n", list.error().c_str());
        return std::nullopt;
    }
    auto run = [&](bool record) {
        SetRecording(record);
        bench::StartCounting();
        auto start = Clock::now();
        TransferResults results = RunTransfer(*list, s);
        return std::make_pair(results, Seconds(start));
    };
    // A write is followed by the download's pause.
    auto pause = [](const ExchangeRecord& r) {
        return r.function() == kFunctionWrite
                   ? std::chrono::duration_cast<std::chrono::microseconds>(kPauseAfterWrite)
                   : std::chrono::microseconds(0);
    };
    auto [results, measured] = run(true);
    const std::optional<std::vector<bench::LineExchange>> exchanges =
        bench::CountedExchanges(pause);
    if (!exchanges) return std::nullopt;
    if (!recording) {
        if (!TransferSucceeded(*list, results)) return std::nullopt;
        std::tie(results, measured) = run(false);
        SetRecording(true);
    }
    const double limit =
        bench::LimitSeconds(*exchanges, {kBaud, kFormat, std::chrono::milliseconds(kTurnaroundMs)});

    std::printf(
        "%s: %zu parameters, failed %zu, %zu block and %zu single reads, %zu exchanges "
        "on the wire\n",
        d.name, list->size(), results.failed, results.blockReads, results.singleReads,
        exchanges->size());
    std::printf("%s: %.3f ms a parameter (limit %.3f ms)\n", d.name,
                measured * 1000 / static_cast<double>(list->size()),
                limit * 1000 / static_cast<double>(list->size()));
    if (d.upload) {
        auto storing = Clock::now();
        Status stored = StoreUploadedValues(user, factory, s, *list, results);
        if (!stored) {
            std::fprintf(stderr, "%s\n", stored.error().c_str());
            return std::nullopt;
        }
        std::printf("%s: storing pass %.3f s\n", d.name, Seconds(storing));
    }
    bench::PrintRatio(d.name, measured, limit);
    if (!TransferSucceeded(*list, results)) return std::nullopt;
    return Figures{measured, limit};
}

}  // namespace

int main(int argc, char** argv) {
    const bool recording = !(argc > 1 && std::string(argv[1]) == "--no-recording");
    std::printf("recording %s\n", recording ? "on" : "off");
    std::string why;
    const std::optional<std::filesystem::path> made = bench::MakeScratchProgram("transfer", why);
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
        const std::optional<Figures> single =
            Run(*user, *factory, {true, false, "upload"}, recording);
        const std::optional<Figures> download =
            Run(*user, *factory, {false, true, "download"}, recording);
        const std::optional<Figures> blocks =
            Run(*user, *factory, {true, true, "block_upload"}, recording);
        if (single && blocks) bench::PrintSpeedUp("block_upload", single->limit / blocks->measured);
        ok = single && download && blocks;
        SerialPort().Close();
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
