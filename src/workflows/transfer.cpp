#include "workflows/transfer.h"

#include <thread>

#include "base/text.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "data/param_value.h"
#include "data/parameter_table.h"
#include "data/value_text.h"
#include "data/version_gap.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "program/shared_flags.h"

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
        return upload ? "Upload customer parameter group" : "Download customer parameter group";
    return upload ? "Upload" : "Download";
}

std::string TransferCompletionText(bool upload, bool groupScope) {
    if (groupScope)
        return upload ? "Cunstomer parameter group upload complete."
                      : "Cunstomer parameter group download complete.";
    return upload ? "Parameter file upload complete." : "Parameter file download complete.";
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

    std::vector<TransferEntry> entries;
    for (std::size_t row = 0; row < table->size(); ++row) {
        const ParameterRecord& r = (*table)[row];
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
            Result<std::uint16_t> word =
                TextToRegister(r.code, r.coefficient, r.attribute, r.currentValue);
            e.sendable = word.ok();
            if (word) e.value = *word;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

TransferResults RunTransfer(const std::vector<TransferEntry>& entries, int address, bool upload,
                            const std::function<void(const TransferProgress&)>& progress) {
    TransferResults results;
    results.values.assign(entries.size(), 0);
    results.done.assign(entries.size(), false);
    // After an unanswered request the converter may still answer it late, while a later read
    // waits; a read answer does not name its register, so such an answer would pass for the
    // later one. The first answer after a failure is therefore read a second time.
    bool suspect = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!SerialPort::IsOpen()) {
            results.interrupted = true;
            break;
        }
        const TransferEntry& e = entries[i];
        if (progress) progress({i, entries.size(), e.code});

        bool ok = false;
        if (upload) {
            ModbusRequest request = ModbusRequest::Read(address, e.reg, 1);
            ModbusAnswer answer = Exchange(request);
            ok = answer.ok(request);
            if (ok && suspect) {
                ModbusAnswer again = Exchange(request);
                ok = again.ok(request) && again.Register(0) == answer.Register(0);
            }
            if (ok) results.values[i] = static_cast<std::uint16_t>(answer.Register(0));
        } else if (e.sendable) {
            // A write's answer repeats the request whole, so a late one is never taken.
            ModbusRequest request = ModbusRequest::Write(address, e.reg, e.value);
            ok = Exchange(request).ok(request);
            std::this_thread::sleep_for(kPauseAfterWrite);
        }
        suspect = !ok;
        if (ok) {
            results.done[i] = true;
            continue;
        }
        // An exchange cut short by a Disconnection is not a transmission error.
        if (e.sendable && !SerialPort::IsOpen()) {
            results.interrupted = true;
            break;
        }
        ++results.failed;
        ShowMessage(kMsgTransmissionError);
    }
    return results;
}

Status StoreUploadedValues(Database& userDb, Database& defaultDb, const TransferSettings& settings,
                           const std::vector<TransferEntry>& entries,
                           const TransferResults& results) {
    Result<TableData> data = userDb.ReadTable(settings.table);
    if (!data) return Error{data.error()};
    const int codeAt = data->ColumnIndex("Code");
    if (codeAt < 0)
        return Error{"The parameter table \"" + settings.table + "\" has no column Code."};

    Result<Transaction> transaction = Transaction::Begin(userDb);
    if (!transaction) return Error{transaction.error()};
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
        if (Status s = userDb.UpdateRow(settings.table, data->rows[e.row].rowid,
                                        {{"Current_Value", Cell::Text(std::move(text))}});
            !s)
            return s;
    }
    if (Status s = transaction->Commit(); !s) return s;
    UploadFinished = true;
    return Status::Ok();
}

}  // namespace velmora
