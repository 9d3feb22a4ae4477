// SPDX-License-Identifier: GPL-3.0-or-later
// report: a station's commissioning report as HTML and/or PDF, from its snapshots and, with
// --read, from its converter read now on the station's own line.
#include <cstdio>
#include <optional>

#include "base/text.h"
#include "commands.h"
#include "data/parameter_table.h"
#include "filetools/converter_compare.h"
#include "program/databases.h"
#include "program/language.h"
#include "report/report.h"
#include "report/report_html.h"
#include "stations/online_check.h"
#include "stations/station_line.h"
#include "stations/station_registry.h"
#include "workflows/transfer.h"
#ifdef VELMORA_PDF_REPORTS
#include "report/ReportPrinter.h"
#endif

namespace velmora::cli {
namespace {

// The station's values read from its converter now, once it is known to be the station's.
Result<Snapshot> ReadAsLeft(const std::string& name) {
    StationRegistry registry(UserDb(), DefaultDb());
    if (!registry.SelectStation(name)) return Error{"there is no slave named \"" + name + "\"."};
    const SelectedStation station = AppState::Get().Selected();
    // The station's port (a COM name of ports.ini, a device path or tcp://host:port), its baud
    // rate and format; the line settings in force for a station without a line of its own.
    Result<StationLine> stationLine = ReadStationLine(UserDb(), station.table);
    if (!stationLine) return Error{stationLine.error()};
    LineOptions options;
    options.port = stationLine->port;
    options.baud = stationLine->baudRate;
    options.format = stationLine->format;
    OpenLine line(options);
    if (!line.ok())
        return Error{"the station's line " + StationLineText(*stationLine) +
                     " could not be opened."};
    Result<std::vector<std::string>> versions = LoadVersionList(DefaultDb());
    if (!versions) return Error{versions.error()};
    const int address = static_cast<int>(LeadingInt(station.address));
    Result<std::string> found = IdentifyConverter(address, station.power, *versions);
    if (!found) return Error{found.error()};

    TransferSettings settings;
    settings.upload = true;
    settings.table = station.table;
    settings.address = address;
    settings.options = ReadTransferOptions(AppState::Get().Paths().settingsFile);
    Result<std::vector<TransferEntry>> entries = BuildTransferList(UserDb(), DefaultDb(), settings);
    if (!entries) return Error{entries.error()};
    TransferControl control;
    control.progress = [](const TransferProgress& p) {
        std::fprintf(stderr, "read %s %zu/%zu\n", p.code.c_str(), p.index + 1, p.count);
    };
    const TransferResults read = ReadConverterValues(*entries, settings, control);
    if (ReadCount(read) == 0) return Error{"no parameter could be read from the converter."};
    if (ReadCount(read) < entries->size())
        std::fprintf(stderr, "%zu of %zu parameters read; the others are as last recorded.\n",
                     ReadCount(read), entries->size());
    // What was read is kept like any other look at the converter (not again when it finds the
    // values of the latest snapshot); it is as left either way.
    Snapshot now = ConverterSnapshot(station.table, *entries, read, SnapshotKind::Read);
    if (Status kept = KeepSnapshot(UserDb(), now); !kept) return Error{kept.error()};
    return now;
}

}  // namespace

int RunReport(const Args& args) {
    if (args.empty() || args[0].empty() || args[0].substr(0, 2) == "--")
        return UsageError(
            "report wants NAME [--since YYYY-MM-DD] [--read] [--html PATH] "
            "[--pdf PATH]");
    ReportRequest request;
    request.station = std::string(args[0]);
    bool read = false;
    std::string html, pdf;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view option = args[i];
        if (option == "--read") {
            read = true;
            continue;
        }
        if (option != "--since" && option != "--html" && option != "--pdf")
            return UsageError("report: unknown option " + Visible(option));
        if (i + 1 >= args.size() || args[i + 1].empty())
            return UsageError("report: missing value after " + std::string(option));
        const std::string value(args[++i]);
        if (option == "--since") {
            // The date is wrong, not the call: the reason alone, without the whole usage.
            if (Status s = CheckReportDate(value); !s) {
                Failure("report: " + s.error());
                return kExitUsage;
            }
            request.since = value;
        } else {
            (option == "--html" ? html : pdf) = value;
        }
    }
    if (html.empty() && pdf.empty()) return UsageError("report wants --html PATH or --pdf PATH");
#ifndef VELMORA_PDF_REPORTS
    if (!pdf.empty()) return Failure("report: this build writes no PDF (Qt's GUI module missing).");
#endif

    ProgramDatabases databases;
    if (!databases.ok()) return kExitFailed;
    const AppPaths& paths = AppState::Get().Paths();
    // The report speaks the program's language, as the window would make it.
    if (Status s = SetLanguage(""); !s) std::fprintf(stderr, "%s\n", s.error().c_str());
    const ReportAuthor author = ReadReportAuthor(paths.settingsFile);
    request.operatorName = author.operatorName;
    request.company = author.company;
    if (read) {
        Result<Snapshot> now = ReadAsLeft(request.station);
        if (!now) return Failure("report " + Visible(request.station) + ": " + now.error());
        request.readNow = std::move(*now);
    }
    Result<CommissioningReport> report = BuildReport(UserDb(), DefaultDb(), request);
    if (!report) return Failure("report: " + report.error());
    const ReportDocument document = ComposeReport(*report);
    const PaperSize paper = LocalePaper();
    if (!html.empty())
        if (Status s = SaveReportHtml(html, document, paper); !s)
            return Failure("report: " + s.error());
#ifdef VELMORA_PDF_REPORTS
    if (!pdf.empty()) {
        ReportPrinting printing;
        if (Status s = SaveReportPdf(pdf, document, paper); !s)
            return Failure("report: " + s.error());
    }
#endif
    std::printf("parameters %zu\ndiffer from defaults %zu\nchanged in the period %zu\n",
                report->parameters, report->differences.size(), report->changes.size());
    return kExitOk;
}

}  // namespace velmora::cli
