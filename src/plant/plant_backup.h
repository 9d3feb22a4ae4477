// SPDX-License-Identifier: GPL-3.0-or-later
// Plant backup: every station of the chosen lines identified, uploaded with block reads into its
// table and exported as a parameter file into a backup folder, the lines at once and the
// stations of a line one after the other; and the check of a backup against the converters.
//
// The backup command:
//     Result<std::vector<PlantLine>> lines = PlantLines(user, defaults, chosenPorts);
//     PlantBackupResult r = RunPlantBackup(user, defaults, folder, *lines, control);
//     r.entries go to the operator per station; r.manifest says whether manifest.json was written
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "comm/connection.h"
#include "data/store.h"
#include "filetools/file_compare.h"
#include "plant/plant_lines.h"
#include "plant/plant_manifest.h"
#include "workflows/transfer.h"

namespace velmora {

struct PlantProgress {
    std::size_t line = 0;     // index into the lines
    std::size_t station = 0;  // index into the line's stations, the one being worked on
    std::size_t parameter = 0;
    std::size_t parameters = 0;  // 0 while the converter is being identified
};

// What a caller gives a run. The functions are called on the lines' workers, at the same time
// from several of them: keep them short and thread-safe.
struct PlantControl {
    std::function<void(const PlantProgress&)> progress;
    // A station's entry once it is done with, whatever the result.
    std::function<void(std::size_t line, const BackupEntry&)> stationDone;
    // After a station was backed up (its table holds the converter's values and its file is
    // written), on its line's worker with the databases held for it: what else keeps a record
    // of the station's values at the time of a backup goes here.
    std::function<void(const StationRow&)> backedUp;
    // Cancel: every line ends after its exchange in flight; the manifest lists what was done.
    const std::atomic<bool>* cancel = nullptr;
    // How long each line waits for an answer (a slow device server wants more).
    int answerWaitMs = kConnectedDelayMs;
};

struct PlantBackupResult {
    std::vector<BackupEntry> entries;  // line by line, the stations in table order
    Status manifest;                   // manifest.json written, or why not
    bool cancelled = false;

    // Every station backed up and the manifest written.
    bool complete() const;
};

// The stations of a cancelled run that had not started are listed with this result.
inline constexpr char kBackupCancelled[] = "cancelled before it was backed up";

// Backs up the lines into `folder` (made when missing, with a folder per line): files named
// STATION_VERSION.kvp, written beside their place and renamed into it, then manifest.json the
// same way, so the folder never holds a part of a file nor a manifest naming one. A station
// whose converter is not the station's (model, version), does not answer, or whose parameters
// are not all read is listed with the reason and the others go on. The databases are used by
// one line's worker at a time.
PlantBackupResult RunPlantBackup(Database& user, Database& defaultDb, const std::string& folder,
                                 const std::vector<PlantLine>& lines,
                                 const PlantControl& control = {});

// The summary of one line: "COM1: 9 of 10 stations backed up" and, for each station that was
// not, its name and the reason on a line of its own.
std::string LineSummary(const PlantLine& line, const std::vector<BackupEntry>& entries);

// A difference between a backup and its converter now.
struct PlantDifference {
    std::string station;
    Difference parameter;  // code, name, value in the backup (first), value now (second)
};

struct PlantCheckResult {
    std::vector<PlantDifference> differences;
    // Stations that could not be compared: name and reason (no backup file in the manifest, a
    // file that changed since, a converter that is not the station's or did not answer).
    std::vector<std::pair<std::string, std::string>> unread;
};

// Reads every station of the backup's manifest from its converter, at the line and address the
// manifest gives, into memory, and lists what differs from its file. The lines at once.
Result<PlantCheckResult> CheckPlantBackup(Database& defaultDb, const std::string& folder,
                                          const CompareColumns& columns,
                                          int answerWaitMs = kConnectedDelayMs,
                                          const std::atomic<bool>* cancel = nullptr);

}  // namespace velmora
