// SPDX-License-Identifier: GPL-3.0-or-later
// Snapshots of a station's values: what its converter held at an upload, a download, a compare
// with the converter, a plant backup or a read of the fault record, with the time and what made
// it. They are the memory of a visit: the commissioning report takes "as found" and "as left"
// from them. Kept in a table of their own in the User Database (StationSnapshots); NodeTable
// and the parameter tables keep their shape, and a database without the table has none.
//
//     after an upload stored its values:      KeepSnapshot(user, {table, "", Upload, read})
//     a plant backup, after its upload:       KeepTableSnapshot(user, table, SnapshotKind::Backup)
//     a value the converter took on line:     KeepSnapshot(user, {table, "", OnlineEdit, {code}})
//     station deleted (in its transaction):   ForgetSnapshots(user, table)
//
// Looks at the converter that change nothing do not use up the 50 snapshots kept: on-line edits
// and fault-record reads go into the station's latest snapshot when it is one of theirs, taken
// the same day, and a read that finds the values of the latest snapshot is not kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "data/store.h"

namespace velmora {

inline constexpr char kSnapshotTable[] = "StationSnapshots";
// The snapshots kept per station; the oldest go first.
inline constexpr std::size_t kSnapshotsKept = 50;

// OnlineEdit: the values the converter acknowledged while edited on line, only those.
enum class SnapshotKind { Upload, Download, Compare, Backup, FaultRecord, Read, OnlineEdit };
// The word stored for a kind ("upload", "download", ...) and back; none for a word of no kind.
std::string_view SnapshotKindWord(SnapshotKind kind);
std::optional<SnapshotKind> SnapshotKindOfWord(std::string_view word);

struct SnapshotValue {
    std::string code;
    std::string value;  // the stored value text, as Current_Value holds it
    bool operator==(const SnapshotValue&) const = default;
};

// How a download's read-back came out.
struct DownloadCheck {
    struct Mismatch {
        std::string code;
        std::string sent;  // value texts
        std::string read;
        bool operator==(const Mismatch&) const = default;
    };
    std::size_t written = 0;  // parameters written completely
    std::size_t listed = 0;   // parameters the download was to write
    bool verifyRan = false;   // off in setting.ini, or the download ended early: false
    bool verifyComplete = false;
    std::size_t unverified = 0;  // written but not read back
    std::vector<Mismatch> mismatches;
    bool operator==(const DownloadCheck&) const = default;
};

struct Snapshot {
    std::string station;  // the station's parameter table ("Pump_01V03")
    // Local time "YYYY-MM-DD HH:MM:SS"; KeepSnapshot fills in the present time when empty.
    std::string taken;
    SnapshotKind kind = SnapshotKind::Upload;
    // The values taken, in table order; a snapshot of part of the table (a group, the fault
    // record, the parameters that could be read) holds only those.
    std::vector<SnapshotValue> values;
    std::optional<DownloadCheck> download;  // downloads only

    // The value of a code in this snapshot; none when it does not hold the code.
    const std::string* ValueOf(std::string_view code) const;
};

// The present local time as snapshots keep it.
std::string SnapshotTimeNow();

// Appends the snapshot and drops the station's oldest beyond kSnapshotsKept, noting the time of
// the newest one dropped, in one transaction (a snapshot is kept whole or not at all); creates
// the table when it is missing. An on-line edit or a fault-record read whose station's latest
// snapshot is of its kind and of the same day is merged into that one instead (its values
// replace those of their codes, its time becomes the snapshot's); a Read that holds exactly the
// values the latest snapshot holds for its codes is not kept.
Status KeepSnapshot(Database& user, Snapshot snapshot);
// A snapshot of every value the station's table holds now.
Status KeepTableSnapshot(Database& user, const std::string& table, SnapshotKind kind);
// The station's snapshots, oldest first.
Result<std::vector<Snapshot>> Snapshots(Database& user, const std::string& table);
// The time of the newest snapshot of the station dropped to keep kSnapshotsKept; empty while none
// has been dropped.
Result<std::string> SnapshotsDroppedUntil(Database& user, const std::string& table);
// Removes every snapshot of the station, and the note of those dropped.
Status ForgetSnapshots(Database& user, const std::string& table);

}  // namespace velmora
