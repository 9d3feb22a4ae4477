// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter transfer between a station's table and the converter: upload (read every selected
// parameter into the table) and download (write every selected parameter from the table, then
// read them back). Uploads read runs of consecutive registers in one request where the
// converter allows it. The caller builds the list and, after an upload, stores the values; the
// exchanges run on plain data and never touch the database, so a worker thread can run them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "data/store.h"
#include "stations/station_snapshots.h"

namespace velmora {

// Pause after clearing NetworkConnected, so that a background poll in flight ends first.
inline constexpr std::chrono::milliseconds kTransferSettle{100};
// Pause after every write of a download, answered or not.
inline constexpr std::chrono::milliseconds kPauseAfterWrite{10};
// Registers one read may carry.
inline constexpr int kMaxBlockRegisters = 125;
// Exception answers to block reads after which an upload reads one register at a time.
inline constexpr int kBlockRefusalsToGiveUp = 2;
// Failed exchanges in a row with no answer at all after which the converter counts as lost.
inline constexpr int kSilentFailuresForLoss = 3;

// How uploads read and whether downloads are read back: keys BlockReads and VerifyDownloads of
// [Setting] in setting.ini, on unless set to 0.
struct TransferOptions {
    bool blockReads = true;
    bool verifyDownloads = true;
};
TransferOptions ReadTransferOptions(const std::string& settingsFile);
Status WriteBlockReads(const std::string& settingsFile, bool on);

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
    TransferOptions options;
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
    std::string text;         // download: the stored value
    // Download: why the stored value cannot be sent (empty, no number, outside its limits, more
    // than the register carries); empty when it can. Such an entry is never written.
    std::string unsendable;
    std::size_t row = 0;  // position of its row in table order
    int coefficient = 1;
    int attribute = 0;

    bool sendable() const { return unsendable.empty(); }
};

// Clears NetworkConnected and waits for a poll in flight to end.
void StopBackgroundPolling(std::chrono::milliseconds settle = kTransferSettle);

// The parameters to transfer, in table order. Group scope keeps the rows whose group column
// reads 1. Upload lists every code (but version-gap codes); download skips read-only rows
// (attribute bit 0) and, with gap handling, gap codes and option values the converter lacks,
// and marks values that cannot be sent. Download values keep the encoding of their code.
Result<std::vector<TransferEntry>> BuildTransferList(Database& userDb, Database& defaultDb,
                                                     const TransferSettings& settings);

struct TransferProgress {
    std::size_t index = 0;  // entry about to be transferred
    std::size_t count = 0;  // entries in all
    std::string code;
    bool verifying = false;  // a download's read-back
};

// What the caller gives a run: progress before each entry, and a flag that stops the run
// after the exchange in flight (the transfer dialog's Cancel).
struct TransferControl {
    std::function<void(const TransferProgress&)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

enum class TransferEnd {
    Complete,       // every entry was tried
    Cancelled,      // stopped by the operator
    ConverterLost,  // kSilentFailuresForLoss exchanges in a row got no answer at all
    LineClosed,     // the line was closed (Disconnection)
    LineFailed,     // the port's device or connection went away (lineFailure says which)
};

struct TransferResults {
    std::vector<std::uint16_t> values;  // upload: the register values read
    std::vector<bool> done;             // per entry: read or written completely
    std::size_t failed = 0;             // entries reported with message 23
    TransferEnd end = TransferEnd::Complete;
    // Why the line failed (LineFailed, or a converter lost on a line that could not send),
    // naming the port; empty when it merely stopped answering. A run that reports it takes
    // the line's failure notice (SerialPort::TakeLineFailureNotice).
    std::string lineFailure;
    std::size_t blockReads = 0;   // read requests of more than one register
    std::size_t singleReads = 0;  // read requests of one register
    // Download read-back: the written entries whose register now holds another value, and those
    // that could not be read back.
    struct Difference {
        std::size_t entry = 0;
        std::uint16_t read = 0;
    };
    bool verifyRan = false;
    TransferEnd verifyEnd = TransferEnd::Complete;  // how the read-back ended
    std::vector<Difference> differences;
    std::vector<std::size_t> unverified;

    std::size_t transferred() const;
    // The run, or a download's read-back, ended before every entry was tried.
    bool interrupted() const {
        return end != TransferEnd::Complete || verifyEnd != TransferEnd::Complete;
    }
};

// How ReadParameters reads.
struct ReadOptions {
    bool blockReads = true;
    std::string station;         // the station whose refusals of block reads are remembered
    bool reportFailures = true;  // message 23 for a parameter that could not be read
};

// The read path of every upload (whole file, group, Connect and Upload, comparisons) and of a
// download's read-back. Runs of entries with consecutive registers in one group are read in
// one request (at most kMaxBlockRegisters); a block answered with an exception, a wrong length
// or not at all is read again one register at a time. A block answered with an exception whose
// registers then each answer a single read counts as refused; after kBlockRefusalsToGiveUp
// refusals the rest is read singly, and the station is remembered as refusing block reads for
// as long as the program runs. The first read of an upload, and the first answer after a failed
// exchange, are read twice and kept only when both agree (a late answer names no register).
// A parameter that cannot be read gets
// message 23 once it is clear that the converter still answers; kSilentFailuresForLoss silent
// failures in a row end the run instead (ConverterLost), as do Cancel and a closed line; a line
// whose device or connection went away ends it at its first failed exchange (LineFailed).
TransferResults ReadParameters(const std::vector<TransferEntry>& entries, int address,
                               const ReadOptions& options, const TransferControl& control = {});

// Whether the station has refused block reads during this run of the program.
bool StationRefusesBlockReads(const std::string& station);
// Remembers that the station refuses block reads, for as long as the program runs (the
// monitoring read learns it too).
void RememberBlockRefusal(const std::string& station);
// Forgets every station's refusal, as a new run of the program would (for tests).
void ForgetBlockRefusals();

// Upload: ReadParameters with the settings' options. Download: every sendable entry written in
// list order under the same failure rules (unsendable ones are never sent), then, when
// verifyDownloads is on and the run was complete, the written entries are read back and
// compared with what was sent.
TransferResults RunTransfer(const std::vector<TransferEntry>& entries,
                            const TransferSettings& settings, const TransferControl& control = {});

// After an upload: each value read completely goes into Current_Value of its own row as display
// text (with gap handling, an option value the station's version lacks leaves the row as it
// was). Rows whose read failed keep their value. All rows are written in one transaction;
// UploadFinished is set afterwards. The values stored are kept as an upload snapshot in the same
// transaction, as made by `kind` (an upload; a plant backup's upload is a backup).
Status StoreUploadedValues(Database& userDb, Database& defaultDb, const TransferSettings& settings,
                           const std::vector<TransferEntry>& entries,
                           const TransferResults& results,
                           SnapshotKind kind = SnapshotKind::Upload);

// After a download: a snapshot (stations/station_snapshots.h) of the values the converter now
// holds, those written and, where the read-back found another value, the value read, with how
// the read-back came out. Nothing is kept when nothing was written.
Status KeepDownloadSnapshot(Database& userDb, const TransferSettings& settings,
                            const std::vector<TransferEntry>& entries,
                            const TransferResults& results);

// After a run: the parameters transferred completely (an upload stored them, a download wrote
// them) no longer count as changed off line.
Status ForgetTransferredEdits(Database& userDb, const TransferSettings& settings,
                              const std::vector<TransferEntry>& entries,
                              const TransferResults& results);

// What the Upload question adds for the values changed off line that the upload would replace
// ("\n\n2 values changed off line since the last transfer will be replaced: b1.08, S0.05.");
// empty when there are none.
std::string UploadReplacesText(const std::vector<std::string>& offlineEdits);

// Codes as the report lists them: runs of consecutive codes within a group joined into a range,
// in the order given ("S2.00", "S2.01", "S2.02", "S2.10", "b1.00" -> "S2.00–S2.02, S2.10,
// b1.00").
std::string CodeRangesText(const std::vector<std::string>& codes);

// The one report of a run: the completion text (or why the run ended early), how many
// parameters were transferred, the codes not transferred, the values that could not be sent
// (code, value, reason), why the line failed (the system's words, on a line of their own), for a
// download cut short that the converter now holds old and new values, and whether it was verified
// and each difference (code, value sent, value read), or why its read-back ended early and how far
// it came.
std::string TransferReport(const TransferSettings& settings,
                           const std::vector<TransferEntry>& entries,
                           const TransferResults& results);
// Every entry transferred, every value sendable, and a download's read-back (when it ran)
// without a difference or an unread parameter.
bool TransferSucceeded(const std::vector<TransferEntry>& entries, const TransferResults& results);

}  // namespace velmora
