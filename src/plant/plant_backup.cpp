// SPDX-License-Identifier: GPL-3.0-or-later
#include "plant/plant_backup.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "base/files.h"
#include "base/sha256.h"
#include "base/text.h"
#include "comm/serial_port.h"
#include "data/parameter_table.h"
#include "filetools/converter_compare.h"
#include "filetools/file_export.h"
#include "filetools/parameter_file.h"
#include "stations/online_check.h"

namespace velmora {

namespace {

// Complete gives an empty text, which ReadFailure takes to mean the read was not cut short.
std::string EndText(TransferEnd end) {
    switch (end) {
        case TransferEnd::Cancelled:
            return "cancelled during its upload";
        case TransferEnd::ConverterLost:
            return "the converter stopped answering";
        case TransferEnd::LineClosed:
            return "the line was closed";
        case TransferEnd::LineFailed:
            return "the line failed";
        case TransferEnd::Complete:
            break;
    }
    return {};
}

// Why a read of every entry did not give every value; empty when it did.
std::string ReadFailure(const TransferResults& read, std::size_t entries) {
    // For example, ConverterLost with no lineFailure falls back to the port's own reason: "the
    // converter stopped answering (reason) after 12 of 40 parameters".
    std::string why = EndText(read.end);
    if (!why.empty()) {
        if (read.end == TransferEnd::ConverterLost || read.end == TransferEnd::LineFailed) {
            std::string line =
                read.lineFailure.empty() ? SerialPort::LineFailureReason() : read.lineFailure;
            if (!line.empty()) why += " (" + line + ")";
        }
        return why + " after " + std::to_string(read.transferred()) + " of " +
               std::to_string(entries) + " parameters";
    }
    // A read that ended Complete but short is reported by count, as in "3 of 40 parameters were
    // not read".
    if (read.transferred() < entries)
        return std::to_string(entries - read.transferred()) + " of " + std::to_string(entries) +
               " parameters were not read";
    return {};
}

bool Cancelled(const std::atomic<bool>* cancel) {
    // A null pointer means no cancellation was ever possible.
    return cancel && cancel->load();
}

std::string VersionMismatch(const std::string& converter, const std::string& expected,
                            const char* holder) {
    return "the converter has firmware version " + converter + ", the " + holder + " " + expected;
}

// One station of a backup, on its line's worker.
class StationBackup {
  public:
    // Holds references only, so it must not outlive RunPlantBackup's mutex, version list and
    // control, which it borrows.
    StationBackup(Database& user, Database& defaultDb, std::mutex& db,
                  const std::vector<std::string>& versions, const PlantControl& control)
        : user_(user), defaultDb_(defaultDb), db_(db), versions_(versions), control_(control) {}

    // The result, "ok" or why not; fills the file, its sum and the parameter count.
    std::string Run(const PlantLine& line, std::size_t lineIndex, std::size_t stationIndex,
                    const std::string& folder, BackupEntry& e) {
        const StationRow& row = line.stations[stationIndex];
        // A first report with 0 parameters moves the bar to the start of this station's slot.
        PlantProgress progress{lineIndex, stationIndex, 0, 0};
        if (control_.progress) control_.progress(progress);
        Result<std::string> found = IdentifyConverter(e.address, row.power, versions_);
        if (!found) return found.error();
        // A station whose converter reports another version than the registered one is not read at
        // all.
        if (*found != row.version) return VersionMismatch(*found, row.version, "station");
        // Cancellation is checked after identification and before the long parameter read starts.
        if (Cancelled(control_.cancel)) return kBackupCancelled;

        TransferSettings settings;
        settings.upload = true;
        settings.table = row.nodeName;
        settings.address = e.address;
        settings.stationVersion = row.version;
        settings.converterVersion = *found;
        settings.versions = versions_;
        // The databases are shared by every line's worker, so the list is built under db_. The
        // lambda is called at once so the lock is released before the serial read.
        Result<std::vector<TransferEntry>> entries = [&] {
            std::lock_guard lock(db_);
            return BuildTransferList(user_, defaultDb_, settings);
        }();
        if (!entries) return entries.error();

        ReadOptions options;
        options.blockReads = true;
        options.station = row.nodeName;
        options.reportFailures = false;  // the manifest says what failed
        TransferControl transfer;
        transfer.cancel = control_.cancel;
        // Captures progress by reference, so each report carries this station's indices along with
        // the current parameter count.
        transfer.progress = [&](const TransferProgress& p) {
            progress.parameter = p.index;
            progress.parameters = p.count;
            if (control_.progress) control_.progress(progress);
        };
        // Runs without the lock, so the reads of different lines can overlap.
        const TransferResults read = ReadParameters(*entries, e.address, options, transfer);
        if (std::string why = ReadFailure(read, entries->size()); !why.empty()) return why;

        // Only the relative path goes into the entry, so the check can resolve it against whatever
        // folder it is given.
        const std::string relative = line.folder + "/" + SafeFileNamePart(row.node) + "_" +
                                     SafeFileNamePart(row.version) + ".kvp";
        const std::string path = folder + "/" + relative;
        // Held through storing, exporting and reading back, so the exported file holds the values
        // just stored, with no other worker writing in between.
        std::lock_guard lock(db_);
        // Kept as a backup's snapshot, which the commissioning report names as such.
        if (Status stored = StoreUploadedValues(user_, defaultDb_, settings, *entries, read,
                                                SnapshotKind::Backup);
            !stored)
            return stored.error();
        if (Checked<Done> exported = ExportStation(user_, row, path, ExportFormat::ParameterFile);
            !exported)
            return exported.error();
        // The file is read back from disk and its SHA-256 is recorded; CheckPlantBackup later
        // refuses a file whose sum differs.
        Result<std::string> bytes = ReadWholeFile(path, kMaxParameterFileBytes);
        if (!bytes) return "the file written cannot be read back: " + bytes.error();
        // The file, sum and count are filled in only on success; a failing station leaves them
        // empty.
        e.file = relative;
        e.sha256 = Sha256Hex(*bytes);
        e.parameters = entries->size();
        if (control_.backedUp) control_.backedUp(row);
        return kBackupOk;
    }

  private:
    Database& user_;
    Database& defaultDb_;
    std::mutex& db_;
    const std::vector<std::string>& versions_;
    const PlantControl& control_;
};

// Copies the line's port settings and the station's identity. The result is left empty until the
// station is run.
BackupEntry EntryOf(const PlantLine& line, const StationRow& row) {
    BackupEntry e;
    e.name = row.node;
    e.line = line.line.port;
    e.baudRate = line.line.baudRate;
    e.format = line.line.format;
    e.address = row.addressValue;
    e.version = row.version;
    e.power = row.power;
    return e;
}

// Why a station registered at other settings than its line's is not read there; empty when
// its settings are the line's.
std::string OtherSettings(const PlantLine& line, std::size_t station) {
    // A station with no recorded settings of its own is treated as having the line's settings.
    if (station >= line.stationLines.size()) return {};
    const StationLine& own = line.stationLines[station];
    if (own.baudRate == line.line.baudRate && own.format == line.line.format) return {};
    return "the station is registered at " + StationLineText(own) + ", the line is read at " +
           StationLineText(line.line) + "; register the stations of one port at one setting";
}

}  // namespace

bool PlantBackupResult::complete() const {
    return manifest.ok() && !cancelled &&
           std::all_of(entries.begin(), entries.end(), [](const BackupEntry& e) { return e.ok(); });
}

PlantBackupResult RunPlantBackup(Database& user, Database& defaultDb, const std::string& folder,
                                 const std::vector<PlantLine>& lines, const PlantControl& control) {
    // byLine is sized up front, so each line's worker writes only into its own vector and the
    // entries need no lock.
    PlantBackupResult result;
    std::vector<std::vector<BackupEntry>> byLine(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (const StationRow& row : lines[i].stations)
            byLine[i].push_back(EntryOf(lines[i], row));
    auto collect = [&] {
        for (const std::vector<BackupEntry>& entries : byLine)
            result.entries.insert(result.entries.end(), entries.begin(), entries.end());
    };
    // Every station gets the same reason, and no manifest is written.
    auto failAll = [&](const std::string& why) {
        for (std::vector<BackupEntry>& entries : byLine)
            for (BackupEntry& e : entries)
                e.result = why;
        collect();
        result.manifest = Error{why};
        return result;
    };

    std::error_code error;
    // The manifest of an earlier backup into this folder goes first: a run cut short must never
    // leave a manifest that names files this run has since replaced.
    std::filesystem::remove(folder + "/" + kManifestName, error);
    // A manifest that cannot be removed stops the whole run before any station is touched.
    if (error)
        return failAll("The manifest of the earlier backup in " + folder +
                       " cannot be removed: " + error.message() + ".");
    std::filesystem::create_directories(folder, error);
    for (const PlantLine& line : lines)
        if (!error) std::filesystem::create_directories(folder + "/" + line.folder, error);
    if (error) return failAll("The folder " + folder + " cannot be made: " + error.message() + ".");
    Result<std::vector<std::string>> versions = LoadVersionList(defaultDb);
    if (!versions) return failAll(versions.error());

    std::mutex db;
    // Runs on the line's worker thread. control.stationDone must therefore not touch the GUI
    // directly.
    auto finish = [&](std::size_t line, BackupEntry& e) {
        e.end = UtcNowText();
        if (control.stationDone) control.stationDone(line, e);
    };
    ForEachLineAtOnce(
        lines, control.answerWaitMs,
        [&](std::size_t i, LinePort&) {
            StationBackup backup(user, defaultDb, db, *versions, control);
            for (std::size_t s = 0; s < lines[i].stations.size(); ++s) {
                BackupEntry& e = byLine[i][s];
                e.start = UtcNowText();
                const std::string otherSettings = OtherSettings(lines[i], s);
                // The order matters: cancellation first, then mismatched settings, then the actual
                // read. Stations after a cancel still get an entry and a stationDone report.
                e.result = Cancelled(control.cancel) ? kBackupCancelled
                           : !otherSettings.empty()  ? otherSettings
                                                     : backup.Run(lines[i], i, s, folder, e);
                finish(i, e);
            }
        },
        [&](std::size_t i, const std::string& why) {
            for (BackupEntry& e : byLine[i]) {
                e.start = UtcNowText();
                e.result = why;
                finish(i, e);
            }
        });
    // Gathers the entries in line order and, within a line, station order, whatever order the
    // workers finished in.
    collect();
    result.cancelled = Cancelled(control.cancel);
    // The manifest is written even when the run was cancelled or stations failed, and it records
    // every station.
    result.manifest = ReplaceFile(folder + "/" + kManifestName, ManifestJson(result.entries));
    return result;
}

std::string LineSummary(const PlantLine& line, const std::vector<BackupEntry>& entries) {
    std::size_t on = 0, ok = 0;
    std::string failures;
    for (const BackupEntry& e : entries) {
        // Only entries of this port count, matched by SamePort rather than plain string equality.
        if (!SamePort(e.line, line.line.port)) continue;
        ++on;
        if (e.ok())
            ++ok;
        else
            failures += "\n  " + e.name + ": " + e.result;
    }
    // For example: "COM3: 2 of 3 stations backed up", followed by one indented line per failure.
    return line.line.port + ": " + std::to_string(ok) + " of " + std::to_string(on) +
           (on == 1 ? " station" : " stations") + " backed up" + failures;
}

Result<PlantCheckResult> CheckPlantBackup(Database& defaultDb, const std::string& folder,
                                          const CompareColumns& columns, int answerWaitMs,
                                          const std::atomic<bool>* cancel) {
    // The manifest is capped at 16 << 20 = 16,777,216 bytes.
    Result<std::string> text = ReadWholeFile(folder + "/" + kManifestName, 16 << 20);
    if (!text) return Error{folder + "/" + kManifestName + ": " + text.error()};
    Result<std::vector<BackupEntry>> manifest = ManifestFromJson(*text);
    if (!manifest) return Error{manifest.error()};
    Result<std::vector<std::string>> versions = LoadVersionList(defaultDb);
    if (!versions) return Error{versions.error()};

    // The manifest's stations by their line, as the backup found them.
    std::vector<PlantLine> lines;
    std::vector<std::vector<const BackupEntry*>> byLine;
    for (const BackupEntry& e : *manifest) {
        // A line's settings come from the first entry found on its port.
        StationLine line{e.line, e.baudRate, e.format};
        auto same = std::find_if(lines.begin(), lines.end(),
                                 [&](const PlantLine& p) { return SamePort(p.line.port, e.line); });
        if (same == lines.end()) {
            lines.push_back(PlantLine{line, LineFolderName(e.line), {}, {}});
            byLine.emplace_back();
            same = lines.end() - 1;
        }
        StationRow row;
        row.node = e.name;
        row.addressValue = e.address;
        row.version = e.version;
        row.power = e.power;
        same->stations.push_back(row);
        // byLine runs parallel to lines, so this index is the line the worker gets.
        byLine[static_cast<std::size_t>(same - lines.begin())].push_back(&e);
    }

    PlantCheckResult result;
    std::mutex db;
    std::mutex out;
    // Several line workers append at once, so appends go under out.
    auto unread = [&](const std::string& name, const std::string& why) {
        std::lock_guard lock(out);
        result.unread.emplace_back(name, why);
    };
    ForEachLineAtOnce(
        lines, answerWaitMs,
        [&](std::size_t i, LinePort&) {
            for (const BackupEntry* e : byLine[i]) {
                // After a cancel, each remaining station is still listed as cancelled instead of
                // leaving the loop.
                if (Cancelled(cancel)) {
                    unread(e->name, "cancelled");
                    continue;
                }
                if (!e->ok()) {
                    unread(e->name, "not in the backup: " + e->result);
                    continue;
                }
                const std::string path = folder + "/" + e->file;
                Result<std::string> bytes = ReadWholeFile(path, kMaxParameterFileBytes);
                if (!bytes) {
                    unread(e->name, path + ": " + bytes.error());
                    continue;
                }
                // The sum is compared before the file is parsed, so a file changed since the
                // backup is never read.
                if (Sha256Hex(*bytes) != e->sha256) {
                    unread(e->name,
                           path + " is not the file the backup wrote (its SHA-256 differs)");
                    continue;
                }
                Checked<ParameterFile> file = ReadParameterFile(path);
                if (!file) {
                    unread(e->name, file.error());
                    continue;
                }
                Result<std::string> found = IdentifyConverter(e->address, file->power, *versions);
                if (!found) {
                    unread(e->name, found.error());
                    continue;
                }
                if (*found != file->version) {
                    unread(e->name, VersionMismatch(*found, file->version, "backup"));
                    continue;
                }
                // The factory table of the version gives each code its register, scale and
                // options; the file gives the values.
                TransferSettings settings;
                settings.upload = true;
                // The factory table of the file's version is used, so defaultDb stands in for both
                // databases.
                settings.table = file->version;
                settings.address = e->address;
                Result<std::vector<ParameterRecord>> records = Error{};
                Result<std::vector<TransferEntry>> all = Error{};
                {
                    std::lock_guard lock(db);
                    records = ReadParameterTable(defaultDb, file->version);
                    all = BuildTransferList(defaultDb, defaultDb, settings);
                }
                if (!records || !all) {
                    unread(e->name, !records ? records.error() : all.error());
                    continue;
                }
                // Only codes present in the file are read. Each record's current value is set to
                // the file's, so the differences compare the converter against the backup.
                std::map<std::string, std::string> values(file->values.begin(), file->values.end());
                std::vector<TransferEntry> entries;
                for (const TransferEntry& t : *all) {
                    auto v = values.find(t.code);
                    if (v == values.end()) continue;
                    (*records)[t.row].currentValue = v->second;
                    entries.push_back(t);
                }
                ReadOptions options;
                options.station = e->name;
                options.reportFailures = false;
                TransferControl control;
                control.cancel = cancel;
                const TransferResults read = ReadParameters(entries, e->address, options, control);
                if (std::string why = ReadFailure(read, entries.size()); !why.empty()) {
                    unread(e->name, why);
                    continue;
                }
                std::vector<Difference> rows =
                    ConverterDifferences(*records, entries, read, columns);
                // Held until the end of the loop body; differences from several workers are
                // appended under it.
                std::lock_guard lock(out);
                for (Difference& d : rows)
                    result.differences.push_back({e->name, std::move(d)});
            }
        },
        [&](std::size_t i, const std::string& why) {
            for (const BackupEntry* e : byLine[i])
                unread(e->name, why);
        });
    // Worker order is chance: the report follows the manifest.
    std::map<std::string, std::size_t> position;
    // Should a name appear twice, its last index wins.
    for (std::size_t i = 0; i < manifest->size(); ++i)
        position[(*manifest)[i].name] = i;
    // A stable sort keeps each station's rows in the order they were found.
    std::stable_sort(result.differences.begin(), result.differences.end(),
                     [&](const PlantDifference& a, const PlantDifference& b) {
                         return position[a.station] < position[b.station];
                     });
    std::stable_sort(result.unread.begin(), result.unread.end(), [&](const auto& a, const auto& b) {
        return position[a.first] < position[b.first];
    });
    return result;
}

}  // namespace velmora
