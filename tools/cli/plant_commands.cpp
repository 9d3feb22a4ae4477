// SPDX-License-Identifier: GPL-3.0-or-later
// The whole plant: plant backup, plant diff, and station restore of a backup's file into a
// replacement converter. Each station is reached on its own line; the leading line options do
// not apply.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "commands.h"
#include "filetools/file_compare.h"
#include "plant/plant_backup.h"
#include "plant/plant_restore.h"
#include "program/databases.h"

namespace velmora::cli {

namespace {

// --delay-ms MS taken out of the arguments wherever it stands; the reason of a usage error,
// empty when fine.
std::string TakeDelay(Args& args, int& delayMs) {
    // Index 0 is the subcommand word, so the search starts at 1. Only the first --delay-ms is
    // taken out; a second one stays in args for the caller's own checks to reject. For example,
    // {"diff", "DIR", "--delay-ms", "250"} gives delayMs 250 and leaves {"diff", "DIR"}.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--delay-ms") continue;
        if (i + 1 >= args.size() || !ParseNumber(args[i + 1], 0, 60000, delayMs))
            return "--delay-ms wants milliseconds from 0 to 60000";
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return {};
    }
    return {};
}

// The arguments are taken by value so that TakeDelay can erase from this copy.
int Backup(Args args) {
    PlantControl control;
    if (std::string problem = TakeDelay(args, control.answerWaitMs); !problem.empty())
        return UsageError(problem);
    std::string folder;
    std::vector<std::string> only;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--line") {
            // Each --line adds one port to the list of lines to back up, so several --line options
            // add up.
            if (i + 1 >= args.size() || args[i + 1].empty())
                return UsageError("--line wants a port");
            only.emplace_back(args[++i]);
        } else if (args[i].substr(0, 2) == "--") {
            return UsageError("unknown option " + std::string(args[i]));
        } else if (!folder.empty() || args[i].empty()) {
            return UsageError("plant backup wants one DIR");
        } else {
            folder = args[i];
        }
    }
    if (folder.empty()) return UsageError("plant backup wants DIR [--line PORT]...");

    // The databases object is kept open for the rest of the command; UserDb and DefaultDb are used
    // only after ok() has passed.
    ProgramDatabases databases;
    if (!databases.ok()) return kExitFailed;
    Result<std::vector<PlantLine>> lines = PlantLines(UserDb(), DefaultDb(), only);
    if (!lines) return Failure("plant backup: " + lines.error());
    if (lines->empty()) return Failure("plant backup: there is no station to back up.");
    std::mutex out;
    // The callback gets an index into *lines, not a port. It writes under the mutex so that two
    // calls never mix their text on stderr. It captures lines and out by reference, and both
    // outlive RunPlantBackup.
    control.stationDone = [&](std::size_t line, const BackupEntry& e) {
        std::lock_guard lock(out);
        std::fprintf(stderr, "%s %s: %s\n", (*lines)[line].line.port.c_str(),
                     Visible(e.name).c_str(), e.result.c_str());
    };
    const PlantBackupResult result = RunPlantBackup(UserDb(), DefaultDb(), folder, *lines, control);
    // Each line of the summary shown apart: a name or reason could hold a line break.
    for (const PlantLine& line : *lines)
        for (const std::string& part : SplitSkipEmpty(LineSummary(line, result.entries), '\n'))
            std::printf("%s\n", Visible(part).c_str());
    // The per-station summary has already been printed, so a manifest failure still leaves each
    // station's outcome on stdout.
    if (!result.manifest) return Failure("plant backup: " + result.manifest.error());
    return result.complete() ? kExitOk : kExitFailed;
}

// Exit 0 when nothing changed, 1 when something did, 2 when a station could not be read.
int Diff(Args args) {
    // Without --delay-ms the comparison waits kConnectedDelayMs for each answer.
    int delayMs = kConnectedDelayMs;
    if (std::string problem = TakeDelay(args, delayMs); !problem.empty())
        return UsageError(problem);
    if (args.size() != 2 || args[1].empty()) return UsageError("plant diff wants DIR");
    ProgramDatabases databases;
    if (!databases.ok()) return kExitFailed;
    Result<PlantCheckResult> checked =
        CheckPlantBackup(DefaultDb(), std::string(args[1]), CompareColumns{}, delayMs);
    // A check that fails as a whole also exits with 2, the same code as an unread station, and not
    // with Failure's own return value.
    if (!checked) {
        Failure("plant diff: " + checked.error());
        return 2;
    }
    for (const PlantDifference& d : checked->differences)
        std::printf("%s\t%s\t%s\t%s\t%s\n", Visible(d.station).c_str(),
                    Visible(d.parameter.code).c_str(), Visible(d.parameter.name).c_str(),
                    Visible(d.parameter.first).c_str(), Visible(d.parameter.second).c_str());
    for (const auto& [station, why] : checked->unread)
        std::fprintf(stderr, "velmora-cli: plant diff: %s was not read: %s\n",
                     Visible(station).c_str(), why.c_str());
    // Unread stations take precedence: the exit is 2 even when differences were printed for the
    // other stations.
    if (!checked->unread.empty()) return 2;
    return checked->differences.empty() ? kExitOk : kExitFailed;
}

}  // namespace

// The whole args, op included, is passed on; Backup and Diff skip index 0 themselves.
int RunPlant(const Args& args) {
    const std::string_view op = args.empty() ? std::string_view() : args[0];
    if (op == "backup") return Backup(args);
    if (op == "diff") return Diff(args);
    return UsageError(op.empty() ? "a plant command is required"
                                 : "unknown plant command '" + std::string(op) + "'");
}

int RunStationRestore(const Args& given) {
    Args args = given;
    RestoreControl control;
    if (std::string problem = TakeDelay(args, control.answerWaitMs); !problem.empty())
        return UsageError(problem);
    // After --delay-ms is removed, exactly {"restore", NAME, FILE} must remain.
    if (args.size() != 3 || args[1].empty() || args[2].empty())
        return UsageError("station restore wants NAME FILE.kvp");
    ProgramDatabases databases;
    if (!databases.ok()) return kExitFailed;
    const std::string name(args[1]);
    // The index is printed from 1, so the last line of a 40-parameter transfer reads 40/40.
    control.progress = [](const TransferProgress& p) {
        std::fprintf(stderr, "%s %s %zu/%zu\n", p.verifying ? "verify" : "transfer", p.code.c_str(),
                     p.index + 1, p.count);
    };
    Checked<RestoreReport> restored =
        RestoreStation(UserDb(), DefaultDb(), name, std::string(args[2]), control);
    if (!restored) return Failure("station restore " + Visible(name) + ": " + restored.error());
    // The notes are printed whether or not the restore succeeded.
    for (const KeyedText& note : restored->notes)
        std::fprintf(stderr, "%s\n", InEnglish({note}).c_str());
    if (restored->succeeded) {
        std::printf("%s\n", restored->report.c_str());
        return kExitOk;
    }
    // A failed restore still puts its report on stderr through Failure.
    return Failure(restored->report);
}

}  // namespace velmora::cli
