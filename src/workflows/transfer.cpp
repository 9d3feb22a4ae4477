// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/transfer.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "base/text.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "data/ini_file.h"
#include "data/param_value.h"
#include "data/parameter_table.h"
#include "data/value_text.h"
#include "data/version_gap.h"
#include "program/language.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "stations/offline_edits.h"
#include "stations/station_snapshots.h"

namespace velmora {

namespace {

// The value of a record's group column; nullptr when the table has no such column.
const std::string* GroupValue(const ParameterRecord& record, const std::string& column) {
    for (const auto& [name, value] : record.groups)
        if (EqualsIgnoreCase(name, column)) return &value;
    return nullptr;
}

}  // namespace

bool GapHandlingInForce() {
    return VersionsDiffer.load() && StationVersionOlder.load();
}

std::string TransferTitle(bool upload, bool groupScope) {
    if (groupScope)
        return LoadText(upload ? "ID_TRANSFER_TITLE_GROUP_UPLOAD"
                               : "ID_TRANSFER_TITLE_GROUP_DOWNLOAD");
    return LoadText(upload ? "ID_TRANSFER_TITLE_UPLOAD" : "ID_TRANSFER_TITLE_DOWNLOAD");
}

std::string TransferCompletionText(bool upload, bool groupScope) {
    if (groupScope)
        return LoadText(upload ? "ID_TRANSFER_DONE_GROUP_UPLOAD"
                               : "ID_TRANSFER_DONE_GROUP_DOWNLOAD");
    return LoadText(upload ? "ID_TRANSFER_DONE_UPLOAD" : "ID_TRANSFER_DONE_DOWNLOAD");
}

void StopBackgroundPolling(std::chrono::milliseconds settle) {
    NetworkConnected = false;
    std::this_thread::sleep_for(settle);
}

Result<std::vector<TransferEntry>> BuildTransferList(Database& userDb, Database& defaultDb,
                                                     const TransferSettings& settings) {
    Result<std::vector<ParameterRecord>> table = ReadParameterTable(userDb, settings.table);
    if (!table) return Error{table.error()};

    auto gap = [&](const std::string& code) -> Result<bool> {
        if (!settings.gapHandling) return false;
        return IsParameterGap(defaultDb, settings.stationVersion, settings.converterVersion,
                              settings.versions, code);
    };

    // Where the station's version stands in the version list: option values past the end of
    // some lists are the last option from a later version on.
    const auto version =
        std::find(settings.versions.begin(), settings.versions.end(), settings.stationVersion);
    const int versionPosition = version == settings.versions.end()
                                    ? -1
                                    : static_cast<int>(version - settings.versions.begin());

    std::vector<TransferEntry> entries;
    for (std::size_t row = 0; row < table->size(); ++row) {
        const ParameterRecord& r = (*table)[row];
        // A row whose code is no parameter code has no register of its own: it would be read
        // from or written to some b0 register.
        if (!IsParameterCode(r.code))
            return Error{"The parameter table \"" + settings.table + "\" holds \"" + r.code +
                         "\", which is no parameter code; nothing was transferred."};
        if (settings.groupScope) {
            const std::string* member = GroupValue(r, settings.groupColumn);
            if (!member)
                return Error{"The parameter table \"" + settings.table + "\" has no group \"" +
                             settings.groupColumn + "\"."};
            if (LeadingInt(*member) != 1) continue;
        }
        if (!settings.upload && (r.attribute & kAttrReadOnly)) continue;
        Result<bool> isGap = gap(r.code);
        if (!isGap) return Error{isGap.error()};
        if (*isGap) continue;

        TransferEntry e;
        e.code = r.code;
        e.reg = static_cast<std::uint16_t>(RegisterOfCode(r.code));
        e.row = row;
        e.coefficient = r.coefficient;
        e.attribute = r.attribute;
        if (!settings.upload) {
            if (settings.gapHandling) {
                Result<bool> valueGap = IsOptionValueGap(
                    defaultDb, settings.stationVersion, settings.converterVersion,
                    settings.versions, r.code, ScaleToRaw(r.currentValue, r.coefficient));
                if (!valueGap) return Error{valueGap.error()};
                if (*valueGap) continue;
            }
            e.text = r.currentValue;
            Result<std::uint16_t> word = SendableRegister(r, *table, versionPosition);
            if (word)
                e.value = *word;
            else
                e.unsendable = word.error();
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

namespace {

// Stations that answered block reads with exceptions, for as long as the program runs.
std::mutex refusalMutex;
std::set<std::string> refusingStations;

// Message 23 of a parameter that failed without any answer waits until the converter is heard
// again: when it stays silent, the run ends with one report instead of a box per parameter.
// A failure with an answer (spoilt, refused) is shown at once.
class FailureTally {
  public:
    FailureTally(bool report, std::size_t& failed) : report_(report), failed_(failed) {}

    void Heard() {
        silent_ = 0;
        Flush();
    }
    void Silent() { ++silent_; }
    void EntryFailed() {
        ++pending_;
        if (silent_ == 0) Flush();
    }
    bool Lost() const { return silent_ >= kSilentFailuresForLoss; }
    // The failures still waiting are isolated ones after all.
    void Flush() {
        for (; pending_ > 0; --pending_) {
            if (!report_) continue;
            ++failed_;
            ShowMessage(kMsgTransmissionError);
        }
    }

  private:
    bool report_;
    std::size_t& failed_;
    int silent_ = 0;
    std::size_t pending_ = 0;
};

// How a run ends on a line found closed: by the operator's Disconnection, or because its
// device or connection went away (the line then closed itself).
TransferEnd ClosedLineEnd() {
    return SerialPort::LineFailureReason().empty() ? TransferEnd::LineClosed
                                                   : TransferEnd::LineFailed;
}

struct ReadOutcome {
    bool ok = false;
    bool heard = false;
    int exception = 0;
    ModbusAnswer answer;
};

// The read path's state through one run.
class Reader {
  public:
    Reader(const std::vector<TransferEntry>& entries, int address, const ReadOptions& options,
           const TransferControl& control, bool verifying, TransferResults& results)
        : entries_(entries),
          address_(address),
          options_(options),
          control_(control),
          verifying_(verifying),
          results_(results),
          tally_(options.reportFailures, results.failed),
          singleOnly_(!options.blockReads || StationRefusesBlockReads(options.station)),
          // A poll that failed just before an upload may still be answered, and its answer
          // would pass for the first read's. A read-back follows writes, whose answers have
          // another length than any read's.
          suspect_(!verifying) {}

    void Run() {
        std::size_t i = 0;
        while (i < entries_.size()) {
            const std::size_t end = RunEnd(i);
            bool blockException = false;
            if (end - i > 1) {
                if (Stop()) return;
                Report(end);
                if (!ReadBlock(i, end, blockException)) return;
                if (results_.done[i]) {
                    i = end;
                    continue;
                }
            }
            singleException_ = false;
            for (std::size_t j = i; j < end; ++j)
                if (!ReadOne(j)) return;
            // An exception to a block whose registers are then answered one by one is a refusal
            // of block reads; when a single read gets one too, the block held a register the
            // converter lacks (a station of a later version), which says nothing of blocks.
            if (blockException && !singleException_) CountRefusal();
            i = end;
        }
        tally_.Flush();
    }

  private:
    // One past the last entry of the block starting at `first`: consecutive registers of one
    // group, in list order, at most kMaxBlockRegisters.
    std::size_t RunEnd(std::size_t first) const {
        std::size_t end = first + 1;
        if (singleOnly_) return end;
        while (end < entries_.size() &&
               end - first < static_cast<std::size_t>(kMaxBlockRegisters) &&
               entries_[end].reg == entries_[end - 1].reg + 1 &&
               (entries_[end].reg >> 8) == (entries_[first].reg >> 8))
            ++end;
        return end;
    }

    // Ends the run before the next exchange: the line closed, or Cancel.
    bool Stop() {
        if (!SerialPort::IsOpen()) {
            results_.end = ClosedLineEnd();
            return true;
        }
        if (control_.cancel && control_.cancel->load()) {
            results_.end = TransferEnd::Cancelled;
            return true;
        }
        return false;
    }

    // Progress for every entry before `upTo` not yet reported.
    void Report(std::size_t upTo) {
        for (; reported_ < upTo; ++reported_)
            if (control_.progress)
                control_.progress(
                    {reported_, entries_.size(), entries_[reported_].code, verifying_});
    }

    // After an unanswered request the converter may still answer it late, while a later read
    // waits; a read answer does not name its register, so such an answer would pass for the
    // later one. The first answer after a failure is therefore read a second time.
    ReadOutcome Read(std::uint16_t reg, int count) {
        const ModbusRequest request = ModbusRequest::Read(address_, reg, count);
        ReadOutcome o;
        o.answer = Exchange(request);
        ++(count > 1 ? results_.blockReads : results_.singleReads);
        o.ok = o.answer.ok(request);
        if (o.ok && suspect_) {
            ModbusAnswer again = Exchange(request);
            ++(count > 1 ? results_.blockReads : results_.singleReads);
            o.ok = again.ok(request) &&
                   std::equal(again.bytes.begin(), again.bytes.begin() + again.count,
                              o.answer.bytes.begin());
        }
        o.heard = o.ok || o.answer.heard;
        o.exception = o.answer.exception();
        suspect_ = !o.ok;
        return o;
    }

    // False when the run ends. A block that was not read leaves its entries for single reads;
    // `exception` tells whether it was answered with an exception.
    bool ReadBlock(std::size_t first, std::size_t end, bool& exception) {
        const ReadOutcome o = Read(entries_[first].reg, static_cast<int>(end - first));
        if (o.ok) {
            for (std::size_t k = first; k < end; ++k) {
                results_.values[k] =
                    static_cast<std::uint16_t>(o.answer.Register(static_cast<int>(k - first)));
                results_.done[k] = true;
            }
            tally_.Heard();
            return true;
        }
        if (!SerialPort::IsOpen()) {
            results_.end = ClosedLineEnd();
            return false;
        }
        if (!o.heard) {
            tally_.Silent();
            if (tally_.Lost()) {
                results_.end = TransferEnd::ConverterLost;
                return false;
            }
        } else {
            tally_.Heard();
        }
        // A lost or spoilt answer is no refusal; an exception may be.
        exception = o.exception != 0;
        return true;
    }

    void CountRefusal() {
        if (++refusals_ < kBlockRefusalsToGiveUp) return;
        singleOnly_ = true;
        RememberBlockRefusal(options_.station);
    }

    bool ReadOne(std::size_t j) {
        if (Stop()) return false;
        Report(j + 1);
        const ReadOutcome o = Read(entries_[j].reg, 1);
        if (o.ok) {
            results_.values[j] = static_cast<std::uint16_t>(o.answer.Register(0));
            results_.done[j] = true;
            tally_.Heard();
            return true;
        }
        // An exchange cut short by a Disconnection is not a transmission error.
        if (!SerialPort::IsOpen()) {
            results_.end = ClosedLineEnd();
            return false;
        }
        if (o.exception != 0) singleException_ = true;
        if (o.heard)
            tally_.Heard();
        else
            tally_.Silent();
        tally_.EntryFailed();
        if (tally_.Lost()) {
            results_.end = TransferEnd::ConverterLost;
            return false;
        }
        return true;
    }

    const std::vector<TransferEntry>& entries_;
    int address_;
    const ReadOptions& options_;
    const TransferControl& control_;
    bool verifying_;
    TransferResults& results_;
    FailureTally tally_;
    bool singleOnly_;
    bool suspect_;
    bool singleException_ = false;  // a single read of the current run got an exception
    int refusals_ = 0;
    std::size_t reported_ = 0;
};

TransferResults EmptyResults(std::size_t n) {
    TransferResults results;
    results.values.assign(n, 0);
    results.done.assign(n, false);
    return results;
}

TransferResults Read(const std::vector<TransferEntry>& entries, int address,
                     const ReadOptions& options, const TransferControl& control, bool verifying) {
    TransferResults results = EmptyResults(entries.size());
    Reader(entries, address, options, control, verifying, results).Run();
    return results;
}

// Reads the written entries back and notes every register that holds another value than was
// sent, and every one that could not be read.
void VerifyDownload(const std::vector<TransferEntry>& entries, const TransferSettings& settings,
                    const TransferControl& control, TransferResults& results) {
    std::vector<std::size_t> written;
    std::vector<TransferEntry> check;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!results.done[i]) continue;
        written.push_back(i);
        check.push_back(entries[i]);
    }
    ReadOptions options;
    options.blockReads = settings.options.blockReads;
    options.station = settings.table;
    options.reportFailures = false;  // listed in the report instead
    const TransferResults read = Read(check, settings.address, options, control, true);
    results.blockReads += read.blockReads;
    results.singleReads += read.singleReads;
    results.verifyRan = true;
    results.verifyEnd = read.end;
    for (std::size_t k = 0; k < check.size(); ++k) {
        if (!read.done[k])
            results.unverified.push_back(written[k]);
        else if (read.values[k] != check[k].value)
            results.differences.push_back({written[k], read.values[k]});
    }
}

TransferResults Download(const std::vector<TransferEntry>& entries,
                         const TransferSettings& settings, const TransferControl& control) {
    TransferResults results = EmptyResults(entries.size());
    FailureTally tally(true, results.failed);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!SerialPort::IsOpen()) {
            results.end = ClosedLineEnd();
            break;
        }
        if (control.cancel && control.cancel->load()) {
            results.end = TransferEnd::Cancelled;
            break;
        }
        const TransferEntry& e = entries[i];
        if (control.progress) control.progress({i, entries.size(), e.code, false});
        if (!e.sendable()) continue;  // listed in the report, never written

        // A write's answer repeats the request whole, so a late one is never taken.
        const ModbusRequest request = ModbusRequest::Write(settings.address, e.reg, e.value);
        const ModbusAnswer answer = Exchange(request);
        std::this_thread::sleep_for(kPauseAfterWrite);
        if (answer.ok(request)) {
            results.done[i] = true;
            tally.Heard();
            continue;
        }
        if (!SerialPort::IsOpen()) {
            results.end = ClosedLineEnd();
            break;
        }
        if (answer.heard)
            tally.Heard();
        else
            tally.Silent();
        tally.EntryFailed();
        if (tally.Lost()) {
            results.end = TransferEnd::ConverterLost;
            break;
        }
    }
    if (results.end == TransferEnd::Complete) {
        tally.Flush();
        if (settings.options.verifyDownloads) VerifyDownload(entries, settings, control, results);
    }
    return results;
}

}  // namespace

std::size_t TransferResults::transferred() const {
    return static_cast<std::size_t>(std::count(done.begin(), done.end(), true));
}

void RememberBlockRefusal(const std::string& station) {
    std::lock_guard lock(refusalMutex);
    refusingStations.insert(station);
}

bool StationRefusesBlockReads(const std::string& station) {
    std::lock_guard lock(refusalMutex);
    return refusingStations.count(station) != 0;
}

void ForgetBlockRefusals() {
    std::lock_guard lock(refusalMutex);
    refusingStations.clear();
}

namespace {

// A run ended by the adapter or the device server going away says why in its report, which
// is then what tells the operator.
TransferResults WithLineFailure(TransferResults results) {
    const bool failed =
        results.end == TransferEnd::LineFailed || results.verifyEnd == TransferEnd::LineFailed;
    if (failed || results.end == TransferEnd::ConverterLost)
        results.lineFailure = SerialPort::LineFailureReason();
    if (!results.lineFailure.empty()) SerialPort::TakeLineFailureNotice();
    return results;
}

}  // namespace

TransferResults ReadParameters(const std::vector<TransferEntry>& entries, int address,
                               const ReadOptions& options, const TransferControl& control) {
    return WithLineFailure(Read(entries, address, options, control, false));
}

TransferResults RunTransfer(const std::vector<TransferEntry>& entries,
                            const TransferSettings& settings, const TransferControl& control) {
    if (!settings.upload) return WithLineFailure(Download(entries, settings, control));
    ReadOptions options;
    options.blockReads = settings.options.blockReads;
    options.station = settings.table;
    return ReadParameters(entries, settings.address, options, control);
}

Status StoreUploadedValues(Database& userDb, Database& defaultDb, const TransferSettings& settings,
                           const std::vector<TransferEntry>& entries,
                           const TransferResults& results, SnapshotKind kind) {
    Result<TableData> data = userDb.ReadTable(settings.table);
    if (!data) return Error{data.error()};
    const int codeAt = data->ColumnIndex("Code");
    if (codeAt < 0)
        return Error{"The parameter table \"" + settings.table + "\" has no column Code."};

    Result<Transaction> transaction = Transaction::Begin(userDb);
    if (!transaction) return Error{transaction.error()};
    // What the converter held, as read: the values of this upload and nothing else.
    Snapshot snapshot;
    snapshot.station = settings.table;
    snapshot.kind = kind;
    for (std::size_t i = 0; i < entries.size() && i < results.done.size(); ++i) {
        if (!results.done[i]) continue;
        const TransferEntry& e = entries[i];
        // The row must still be the one the value was read for.
        if (e.row >= data->rows.size() ||
            DatabaseValueToText(data->rows[e.row].cells[static_cast<std::size_t>(codeAt)]) !=
                e.code)
            return Error{"The parameter table \"" + settings.table +
                         "\" changed during the upload; no value was stored."};
        const std::uint16_t value = results.values[i];
        if (settings.gapHandling) {
            Result<bool> valueGap =
                IsOptionValueGap(defaultDb, settings.stationVersion, settings.converterVersion,
                                 settings.versions, e.code, value);
            if (!valueGap) return Error{valueGap.error()};
            if (*valueGap) continue;
        }
        std::string text = RegisterToText(e.code, e.coefficient, e.attribute, value);
        snapshot.values.push_back({e.code, text});
        if (Status s = userDb.UpdateRow(settings.table, data->rows[e.row].rowid,
                                        {{"Current_Value", Cell::Text(std::move(text))}});
            !s)
            return s;
    }
    if (!snapshot.values.empty())
        if (Status s = KeepSnapshot(userDb, std::move(snapshot)); !s) return s;
    if (Status s = transaction->Commit(); !s) return s;
    UploadFinished = true;
    return Status::Ok();
}

namespace {

// A switch of [Setting] is on unless it reads as the number 0: missing, empty or anything else
// keeps the faster and safer way.
bool SwitchOn(const std::string& settingsFile, const char* key) {
    return !ParseWholeNumber(Trim(IniRead(settingsFile, "Setting", key, "1")), 0, 0);
}

}  // namespace

TransferOptions ReadTransferOptions(const std::string& settingsFile) {
    TransferOptions o;
    o.blockReads = SwitchOn(settingsFile, "BlockReads");
    o.verifyDownloads = SwitchOn(settingsFile, "VerifyDownloads");
    return o;
}

Status WriteBlockReads(const std::string& settingsFile, bool on) {
    return IniWrite(settingsFile, "Setting", "BlockReads", on ? "1" : "0");
}

namespace {

// One line per value read back other than it was sent: code, value sent, value read.
std::string DifferenceLines(const std::vector<TransferEntry>& entries,
                            const TransferResults& results) {
    std::string lines;
    for (const TransferResults::Difference& d : results.differences) {
        const TransferEntry& e = entries[d.entry];
        lines += "\n" + e.code + ": sent " +
                 RegisterToText(e.code, e.coefficient, e.attribute, e.value) + ", read " +
                 RegisterToText(e.code, e.coefficient, e.attribute, d.read);
    }
    return lines;
}

}  // namespace

namespace {

// Group and number of a code ("S2.05" -> "S2", 5); no number for a code of another form.
std::pair<std::string_view, std::optional<int>> CodeParts(std::string_view code) {
    const std::size_t dot = code.find('.');
    if (dot == std::string_view::npos || dot + 1 == code.size()) return {code, std::nullopt};
    const std::string_view digits = code.substr(dot + 1);
    if (!std::all_of(digits.begin(), digits.end(), IsDigit)) return {code, std::nullopt};
    return {code.substr(0, dot), static_cast<int>(LeadingInt(digits))};
}

}  // namespace

Status KeepDownloadSnapshot(Database& userDb, const TransferSettings& settings,
                            const std::vector<TransferEntry>& entries,
                            const TransferResults& results) {
    Snapshot snapshot;
    snapshot.station = settings.table;
    snapshot.kind = SnapshotKind::Download;
    DownloadCheck check;
    check.listed = entries.size();
    check.verifyRan = results.verifyRan;
    check.verifyComplete = results.verifyRan && results.verifyEnd == TransferEnd::Complete;
    check.unverified = results.unverified.size();
    for (std::size_t i = 0; i < entries.size() && i < results.done.size(); ++i) {
        if (!results.done[i]) continue;
        const TransferEntry& e = entries[i];
        ++check.written;
        std::string sent = RegisterToText(e.code, e.coefficient, e.attribute, e.value);
        // A converter that kept another value holds what was read back, not what was sent.
        auto differs =
            std::find_if(results.differences.begin(), results.differences.end(),
                         [&](const TransferResults::Difference& d) { return d.entry == i; });
        if (differs == results.differences.end()) {
            snapshot.values.push_back({e.code, std::move(sent)});
            continue;
        }
        std::string read = RegisterToText(e.code, e.coefficient, e.attribute, differs->read);
        check.mismatches.push_back({e.code, sent, read});
        snapshot.values.push_back({e.code, std::move(read)});
    }
    if (check.written == 0) return Status::Ok();
    snapshot.download = std::move(check);
    return KeepSnapshot(userDb, std::move(snapshot));
}

Status ForgetTransferredEdits(Database& userDb, const TransferSettings& settings,
                              const std::vector<TransferEntry>& entries,
                              const TransferResults& results) {
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < entries.size() && i < results.done.size(); ++i)
        if (results.done[i]) codes.push_back(entries[i].code);
    if (codes.empty()) return Status::Ok();
    return ForgetOfflineEdits(userDb, settings.table, codes);
}

std::string UploadReplacesText(const std::vector<std::string>& offlineEdits) {
    if (offlineEdits.empty()) return {};
    const std::size_t n = offlineEdits.size();
    return Format("\n\n%zu %s changed off line since the last transfer will be replaced: %s.", n,
                  n == 1 ? "value" : "values", CodeRangesText(offlineEdits).c_str());
}

std::string CodeRangesText(const std::vector<std::string>& codes) {
    std::string text;
    std::size_t first = 0;
    while (first < codes.size()) {
        const auto [group, start] = CodeParts(codes[first]);
        std::size_t last = first;
        while (start && last + 1 < codes.size()) {
            const auto [nextGroup, next] = CodeParts(codes[last + 1]);
            if (nextGroup != group || !next || *next != *start + static_cast<int>(last + 1 - first))
                break;
            ++last;
        }
        if (!text.empty()) text += ", ";
        text += codes[first];
        if (last > first) text += "\u2013" + codes[last];
        first = last + 1;
    }
    return text;
}

std::string TransferReport(const TransferSettings& settings,
                           const std::vector<TransferEntry>& entries,
                           const TransferResults& results) {
    std::string text;
    const std::size_t done = results.transferred();
    switch (results.end) {
        case TransferEnd::Complete:
            // Written but not all read back: no "complete" opening a report of a failure.
            if (!settings.upload && results.verifyRan && results.verifyEnd != TransferEnd::Complete)
                text = Format("All %zu parameters were written; their read-back did not finish.",
                              done);
            else
                text = TransferCompletionText(settings.upload, settings.groupScope);
            break;
        case TransferEnd::Cancelled:
            text = "The transfer was cancelled.";
            break;
        case TransferEnd::ConverterLost:
            text = "The converter stopped answering.";
            break;
        case TransferEnd::LineClosed:
            text = Format(
                "The line was closed during the transfer: %zu of %zu parameters were transferred.",
                done, entries.size());
            break;
        case TransferEnd::LineFailed:
            text = results.lineFailure.empty() ? "The line failed." : results.lineFailure;
            break;
    }
    std::vector<std::string> missing;
    std::string unsendable;
    std::size_t unsendableCount = 0;
    for (std::size_t i = 0; i < entries.size() && i < results.done.size(); ++i) {
        const TransferEntry& e = entries[i];
        if (!e.sendable()) {
            ++unsendableCount;
            unsendable += "\n" + e.code + " \"" + e.text + "\": " + e.unsendable;
        } else if (!results.done[i]) {
            missing.push_back(e.code);
        }
    }
    const bool perfect = TransferSucceeded(entries, results);
    if (!perfect && results.end != TransferEnd::LineClosed)
        text += Format("\n%zu of %zu parameters were transferred.", done, entries.size());
    if (!missing.empty()) text += "\nNot transferred: " + CodeRangesText(missing);
    if (results.end == TransferEnd::ConverterLost && !results.lineFailure.empty())
        text += "\nThe system reports: " + results.lineFailure;
    if (results.verifyEnd == TransferEnd::LineFailed && !results.lineFailure.empty())
        text += "\n" + results.lineFailure;
    if (!results.lineFailure.empty())
        text += "\nThe line is closed; connect again once the port is back.";
    if (!settings.upload && results.end != TransferEnd::Complete && done > 0 && !missing.empty())
        text +=
            "\nThe converter now holds a mix of old and new values: the parameters "
            "transferred hold the new ones, the others still hold their old ones.";
    if (unsendableCount > 0)
        text +=
            Format("\n%zu values were not sent, as they cannot be:", unsendableCount) + unsendable;
    if (!settings.upload && results.end == TransferEnd::Complete) {
        if (!results.verifyRan) {
            text += "\nThe download was not verified.";
        } else if (results.verifyEnd != TransferEnd::Complete) {
            // What was not read back is no difference: the count says how far it came.
            const std::string why = results.verifyEnd == TransferEnd::Cancelled
                                        ? "The read-back was cancelled"
                                    : results.verifyEnd == TransferEnd::ConverterLost
                                        ? "The converter stopped answering during the read-back"
                                    : results.verifyEnd == TransferEnd::LineFailed
                                        ? "The line failed during the read-back"
                                        : "The line was closed during the read-back";
            text += Format("\n%s: %zu of %zu values written were read back.", why.c_str(),
                           done - results.unverified.size(), done);
            text += DifferenceLines(entries, results);
        } else if (results.differences.empty() && results.unverified.empty()) {
            text += "\nThe download was verified: every value written was read back unchanged.";
        } else {
            text += "\nThe download was verified with differences.";
            text += DifferenceLines(entries, results);
            std::string unread;
            for (std::size_t i : results.unverified)
                unread += (unread.empty() ? "" : ", ") + entries[i].code;
            if (!unread.empty()) text += "\nNot read back: " + unread;
        }
    }
    return text;
}

bool TransferSucceeded(const std::vector<TransferEntry>& entries, const TransferResults& results) {
    if (results.end != TransferEnd::Complete) return false;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].sendable() || i >= results.done.size() || !results.done[i]) return false;
    return results.differences.empty() && results.unverified.empty();
}

}  // namespace velmora
