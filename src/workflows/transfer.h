// Parameter transfer between a station's table and the converter, one register per exchange:
// upload (read every selected parameter into the table) and download (write every selected
// parameter from the table). The window thread builds the list and, after an upload, stores
// the values; a worker makes the exchanges on plain data and never touches the database.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "data/store.h"

namespace velmora {

// Pause after clearing NetworkConnected, so that a background poll in flight ends first.
inline constexpr std::chrono::milliseconds kTransferSettle{100};
// Pause after every write of a download, answered or not.
inline constexpr std::chrono::milliseconds kPauseAfterWrite{10};

struct TransferSettings {
    bool upload = true;
    bool groupScope = false;  // only the rows of one customer function group
    std::string groupColumn;  // that group's column
    std::string table;        // the station table read from or written into
    int address = 0;          // slave address
    // Version gaps: codes absent in the converter's version are left out, and option values it
    // lacks are neither written nor stored. Off for Connect and Upload.
    bool gapHandling = false;
    std::string stationVersion;
    std::string converterVersion;
    std::vector<std::string> versions;  // the version list
};

// Whether the upload and download commands must mind version gaps: the versions differ and the
// station's is the older one.
bool GapHandlingInForce();

// The dialog's title and the text shown when the transfer has ended.
std::string TransferTitle(bool upload, bool groupScope);
std::string TransferCompletionText(bool upload, bool groupScope);

// One parameter to transfer.
struct TransferEntry {
    std::string code;
    std::uint16_t reg = 0;    // RegisterOfCode(code)
    std::uint16_t value = 0;  // download: the register value to write
    // Download: false when the stored value cannot be carried by the register (negative for an
    // unsigned code, out of range); such an entry is reported as failed and never written.
    bool sendable = true;
    std::size_t row = 0;  // position of its row in table order
    int coefficient = 1;
    int attribute = 0;
};

// Clears NetworkConnected and waits for a poll in flight to end.
void StopBackgroundPolling(std::chrono::milliseconds settle = kTransferSettle);

// The parameters to transfer, in table order. Group scope keeps the rows whose group column
// reads 1. Upload lists every code (but version-gap codes); download skips read-only rows
// (attribute bit 0) and, with gap handling, gap codes and option values the converter lacks.
// Download values keep the encoding of their code (sign and magnitude for the signed codes).
Result<std::vector<TransferEntry>> BuildTransferList(Database& userDb, Database& defaultDb,
                                                     const TransferSettings& settings);

struct TransferProgress {
    std::size_t index = 0;  // entry about to be transferred
    std::size_t count = 0;  // entries in all
    std::string code;
};

struct TransferResults {
    std::vector<std::uint16_t> values;  // upload: the register values read
    std::vector<bool> done;             // per entry: read or written completely
    std::size_t failed = 0;             // entries reported with message 23
    bool interrupted = false;           // the line was closed before the last entry
};

// The worker: every entry once, in list order, reporting progress before each exchange. A
// failed exchange shows message 23 (this thread waits until the operator closed it) and the
// transfer goes on. The first read answered after a failed exchange is read twice and kept
// only when both answers agree: a converter answering late could otherwise pass its old
// answer off as the new one. A Disconnection ends it: the exchange in flight ends, nothing more is
// sent, and the entries not done are simply not done.
TransferResults RunTransfer(const std::vector<TransferEntry>& entries, int address, bool upload,
                            const std::function<void(const TransferProgress&)>& progress);

// After an upload, on the window thread: each value read completely goes into Current_Value of
// its own row as display text (with gap handling, an option value the station's version lacks
// leaves the row as it was). Rows whose read failed keep their value. All rows are written in
// one transaction; UploadFinished is set afterwards.
Status StoreUploadedValues(Database& userDb, Database& defaultDb, const TransferSettings& settings,
                           const std::vector<TransferEntry>& entries,
                           const TransferResults& results);

}  // namespace velmora
