// SPDX-License-Identifier: GPL-3.0-or-later
#include "plant/plant_restore.h"

#include "comm/connection.h"
#include "comm/line_port.h"
#include "comm/modbus.h"
#include "data/parameter_table.h"
#include "filetools/file_export.h"
#include "filetools/file_import.h"
#include "plant/plant_lines.h"
#include "stations/online_check.h"
#include "stations/station_line.h"
#include "stations/station_registry.h"

namespace velmora {

namespace {

// The code of the parameter that holds the converter's address. The file's value for it is never
// applied; the station's own address is written in its place.
constexpr char kAddressCode[] = "H0.03";

}  // namespace

// The order of steps puts every refusal before any write: the station, the file, the power, the
// line, the converter's version, the import's rules and the run state are all checked first. Only
// then are the values written into the station's table in one transaction and downloaded with
// verification.
Checked<RestoreReport> RestoreStation(Database& user, Database& defaultDb, const std::string& name,
                                      const std::string& path, const RestoreControl& control) {
    StationRegistry registry(user, defaultDb);
    Checked<StationRow> station = FindStation(registry, name);
    if (!station) return station.refusal();
    Checked<ImportPlan> plan = PrepareImport(defaultDb, path);
    if (!plan) return plan.refusal();
    if (plan->file.power != station->power)
        return Error{"The file is of a " + plan->file.power + " converter, the station of a " +
                     station->power + " one."};
    Result<StationLine> line = ReadStationLine(user, station->nodeName);
    if (!line) return Error{line.error()};
    Result<std::vector<std::string>> versions = LoadVersionList(defaultDb);
    if (!versions) return Error{versions.error()};

    LinePort port;
    port.SetAnswerWaitMs(control.answerWaitMs);
    if (Status opened = OpenPlantLine(port, *line); !opened) return Error{opened.error()};
    LineBinding bound(port);
    const int address = station->addressValue;
    // The converter is identified at the station's address, among the versions of the file's
    // power.
    Result<std::string> found = IdentifyConverter(address, plan->file.power, *versions);
    if (!found) return Error{found.error()};
    if (*found != station->version)
        return Error{"The converter has firmware version " + *found + ", the station " +
                     station->version + "; make the station one of the converter's version first."};
    RestoreReport report;
    // The file is prepared again under the converter's version, so that version's rules decide
    // what of the file is skipped or missing.
    if (*found != plan->file.version) {
        // The import's rules of the converter's version decide what of the file it takes.
        ParameterFile file = plan->file;
        file.version = *found;
        plan = PrepareImport(defaultDb, file);
        if (!plan) return plan.refusal();
    }
    // With InvalidValues::Refuse, any refused value returns the list before the table or the
    // converter is touched.
    if (std::vector<KeyedText> refusal = ImportRefusal(*plan, InvalidValues::Refuse);
        !refusal.empty())
        return refusal;
    std::optional<int> status = ReadConverterRegisterPatiently(address, kRegStatusWord);
    if (!status)
        return Error{
            "The status word was not read, so it is not known whether the converter "
            "runs."};
    if (*status & kStatusRunningBit)
        return Error{"The converter runs; stop it before restoring its parameters."};

    {
        Result<Transaction> transaction = Transaction::Begin(user);
        if (!transaction) return Error{transaction.error()};
        for (const auto& [code, value] : plan->values) {
            // The address is skipped in the loop and written after it, so the table keeps the
            // address the converter was reached at. Downloading that value does not move the
            // converter.
            if (code == kAddressCode) continue;
            Result<bool> set = SetCurrentValue(user, station->nodeName, code, value);
            if (!set) return Error{set.error()};
        }
        if (Result<bool> set =
                SetCurrentValue(user, station->nodeName, kAddressCode, std::to_string(address));
            !set)
            return Error{set.error()};
        // Every error return inside this block leaves Commit uncalled.
        if (Status committed = transaction->Commit(); !committed) return Error{committed.error()};
    }
    ImportReport notes;
    notes.skipped = plan->skipped;
    notes.missing = plan->missing;
    report.notes = ImportNotes(notes);

    TransferSettings settings;
    // With upload false the table is sent to the converter. blockReads lets the read-back use
    // block reads.
    settings.upload = false;
    settings.table = station->nodeName;
    settings.address = address;
    settings.stationVersion = station->version;
    settings.converterVersion = *found;
    settings.versions = *versions;
    settings.options.blockReads = true;
    settings.options.verifyDownloads = true;  // a restore is only done when it was read back
    Result<std::vector<TransferEntry>> entries = BuildTransferList(user, defaultDb, settings);
    if (!entries) return Error{entries.error()};
    TransferControl transfer;
    transfer.progress = control.progress;
    transfer.cancel = control.cancel;
    const TransferResults results = RunTransfer(*entries, settings, transfer);
    // If forgetting the edits fails, the error is returned and the transfer's report is lost.
    if (Status forgotten = ForgetTransferredEdits(user, settings, *entries, results); !forgotten)
        return Error{forgotten.error()};
    report.report = TransferReport(settings, *entries, results);
    // The report is returned whether the transfer succeeded, failed or was cancelled. succeeded
    // tells which.
    report.succeeded = TransferSucceeded(*entries, results);
    return report;
}

}  // namespace velmora
