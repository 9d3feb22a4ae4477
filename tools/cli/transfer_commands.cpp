// SPDX-License-Identifier: GPL-3.0-or-later
// upload and download: a station's whole parameter file or one customer group between the
// program directory's User Database and the converter at the station's address, after the
// converter was identified as the window program's online check identifies it.
#include <cstdio>
#include <optional>

#include "base/text.h"
#include "commands.h"
#include "data/parameter_table.h"
#include "program/databases.h"
#include "stations/online_check.h"
#include "stations/station_registry.h"
#include "workflows/transfer.h"

namespace velmora::cli {
namespace {

// Accepts exactly NAME, or NAME --group G with a non-empty G; any other argument count, or an
// empty G, is a usage error. For example, "upload P1 --group Motor" gives name "P1" and group
// "Motor". The steps then run in a fixed order: databases, station, version list, line, converter
// identity, run check, transfer list, transfer, storing, forgetting edits, report. Each failing
// step ends the command at once.
int RunTransferCommand(const LineOptions& options, const Args& args, bool upload) {
    const char* command = upload ? "upload" : "download";
    std::string group;
    if (args.size() == 3 && args[1] == "--group" && !args[2].empty())
        group = args[2];
    else if (args.size() != 1)
        return UsageError(std::string(command) + " wants NAME [--group G]");
    const std::string name(args[0]);

    ProgramDatabases databases;
    if (!databases.ok()) return kExitFailed;
    StationRegistry registry(UserDb(), DefaultDb());
    if (!registry.SelectStation(name))
        return Failure(std::string(command) + ": there is no slave named \"" + name + "\".");
    // The station is read through the application state only after SelectStation has succeeded, so
    // these two calls must stay in this order.
    const SelectedStation station = AppState::Get().Selected();
    Result<std::vector<std::string>> versions = LoadVersionList(DefaultDb());
    if (!versions) return Failure(versions.error());

    OpenLine line(options);
    if (!line.ok()) return kExitFailed;
    const int address = static_cast<int>(LeadingInt(station.address));
    Result<std::string> converterVersion = IdentifyConverter(address, station.power, *versions);
    // When identification fails, a non-empty LineGoneText is reported in place of the
    // identification error.
    if (!converterVersion) {
        const std::string gone = LineGoneText();
        return Failure(std::string(command) + " " + name + ": " +
                       (gone.empty() ? converterVersion.error() : gone));
    }
    // Only a download checks that the converter is stopped. A status word that cannot be read
    // refuses the download too, because a running converter cannot be ruled out. An upload goes
    // ahead in either case.
    if (!upload) {
        std::optional<int> status = ReadConverterRegisterPatiently(address, kRegStatusWord);
        if (!status)
            return Failure("download " + name +
                           ": the status word was not read, so it is not "
                           "known whether the converter runs.");
        if (*status & kStatusRunningBit)
            return Failure("download " + name +
                           ": the converter runs; stop it before downloading parameters.");
    }

    const VersionOrder order = CompareVersions(station.version, *converterVersion, *versions);
    TransferSettings settings;
    settings.upload = upload;
    settings.groupScope = !group.empty();
    settings.groupColumn = group;
    settings.table = station.table;
    settings.address = address;
    // Gaps are handled only when the two versions differ and the station's version is the older
    // one.
    settings.gapHandling = order.differ && order.stationOlder;
    settings.stationVersion = station.version;
    settings.converterVersion = *converterVersion;
    settings.versions = *versions;
    settings.options = ReadTransferOptions(AppState::Get().Paths().settingsFile);

    Result<std::vector<TransferEntry>> entries = BuildTransferList(UserDb(), DefaultDb(), settings);
    if (!entries) return Failure(std::string(command) + " " + name + ": " + entries.error());
    TransferControl control;
    // Progress goes to stderr, so stdout carries only the final report. The index is shown
    // counting from one: the third of 40 entries prints "3/40".
    control.progress = [](const TransferProgress& p) {
        std::fprintf(stderr, "%s %s %zu/%zu\n", p.verifying ? "verify" : "transfer", p.code.c_str(),
                     p.index + 1, p.count);
    };
    const TransferResults results = RunTransfer(*entries, settings, control);
    // A failure while storing the uploaded values or keeping the download snapshot returns before
    // ForgetTransferredEdits. The off-line edits are then kept.
    if (upload) {
        if (Status stored = StoreUploadedValues(UserDb(), DefaultDb(), settings, *entries, results);
            !stored)
            return Failure("upload " + name + ": " + stored.error());
    } else if (Status kept = KeepDownloadSnapshot(UserDb(), settings, *entries, results); !kept) {
        return Failure("download " + name + ": " + kept.error());
    }
    // What was moved is no longer an edit made off line, as after the window's transfer.
    if (Status forgotten = ForgetTransferredEdits(UserDb(), settings, *entries, results);
        !forgotten)
        return Failure(std::string(command) + " " + name + ": " + forgotten.error());
    // The report goes to stdout only when the transfer succeeded; otherwise it becomes the failure
    // text.
    const std::string report = TransferReport(settings, *entries, results);
    if (TransferSucceeded(*entries, results)) {
        std::printf("%s\n", report.c_str());
        return kExitOk;
    }
    return Failure(report);
}

}  // namespace

int RunUpload(const LineOptions& options, const Args& args) {
    return RunTransferCommand(options, args, true);
}

int RunDownload(const LineOptions& options, const Args& args) {
    return RunTransferCommand(options, args, false);
}

}  // namespace velmora::cli
