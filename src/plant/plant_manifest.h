// SPDX-License-Identifier: GPL-3.0-or-later
// The manifest of a plant backup (manifest.json in the backup's folder): one entry per station
// that the backup tried, with the file it wrote and its SHA-256, so that a later check knows
// what the converters held and that the files are still those written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora {

inline constexpr char kManifestName[] = "manifest.json";
inline constexpr char kBackupOk[] = "ok";

struct BackupEntry {
    std::string name;  // the station's name as the tree shows it
    std::string line;  // its port
    int baudRate = 0;
    int format = 0;
    int address = 0;
    std::string version;
    std::string power;
    std::string
        file;  // relative to the backup's folder, "LINE/STATION_VERSION.kvp"; empty on failure
    std::string sha256;  // of the file's bytes
    std::size_t parameters = 0;
    std::string start;  // UTC, "2026-12-13T19:05:20Z"
    std::string end;
    std::string result;  // kBackupOk, or why the station was not backed up

    bool ok() const { return result == kBackupOk; }
};

// The manifest's text; ManifestFromJson reads it back.
std::string ManifestJson(const std::vector<BackupEntry>& entries);
// The entries of a manifest's text; the reason when it is not one.
Result<std::vector<BackupEntry>> ManifestFromJson(const std::string& text);

// A time as the manifest writes it.
std::string UtcTimeText(std::int64_t secondsSinceEpoch);
std::string UtcNowText();

}  // namespace velmora
