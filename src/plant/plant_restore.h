// SPDX-License-Identifier: GPL-3.0-or-later
// Restore of a backup's parameter file into a replacement converter: the converter at the
// station's line and address is identified against the file, the file's values go into the
// station's table with the import's checks (a converter of another version takes the file as
// the import would take it for that version), are downloaded and read back.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "comm/connection.h"
#include "data/store.h"
#include "filetools/keyed_text.h"
#include "workflows/transfer.h"

namespace velmora {

struct RestoreControl {
    std::function<void(const TransferProgress&)> progress;  // on the calling thread
    const std::atomic<bool>* cancel = nullptr;
    int answerWaitMs = kConnectedDelayMs;  // on the station's line
};

struct RestoreReport {
    std::string report;      // the download's report: what was written, what differs after it
    bool succeeded = false;  // every value written and read back the same
    // The import's notes: codes of the file the converter's version lacks, codes it has that
    // the file lacks (they keep the station's values).
    std::vector<KeyedText> notes;
};

// Restores the file into the station `name` (as the tree shows it) and its converter, on the
// station's line, from the calling thread. Refused, with nothing written to the converter, when
// the station or the file is not usable, the file's power is not the station's, the converter
// is not the file's model or does not answer, its version is not the station's, a value of the
// file is refused by the parameter rules of the converter's version, or the converter runs.
// The station's own address stays in H0.03: the replacement keeps the station's address.
Checked<RestoreReport> RestoreStation(Database& user, Database& defaultDb, const std::string& name,
                                      const std::string& path, const RestoreControl& control = {});

}  // namespace velmora
