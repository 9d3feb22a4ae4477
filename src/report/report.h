// SPDX-License-Identifier: GPL-3.0-or-later
// The commissioning report: what a station's converter held when the technician came ("as
// found": the period's first snapshot), what it holds when the technician leaves ("as left":
// the converter's values read just now, or else the last snapshot), what differs from the
// factory defaults, the fault record and the downloads of the period. Built once here as a
// document of headed sections, fields and tables; the HTML writer (report_html.h) and the PDF
// writer (ReportPrinter.h) only lay it out.
//
//     CommissioningReport r = BuildReport(user, defaults, request);   // the facts
//     ReportDocument doc = ComposeReport(*r);                          // in the language in use
//     ReportHtml(doc) / PrintReport(doc, ...)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "data/store.h"
#include "stations/station_snapshots.h"

namespace velmora {

// What a report is asked for.
struct ReportRequest {
    std::string station;  // the station's name, as the tree shows it
    // The first day of the period, "YYYY-MM-DD"; empty: today. The period ends now.
    std::string since;
    // The converter's values read just now, for "as left"; none: the last snapshot.
    std::optional<Snapshot> readNow;
    std::string operatorName;
    std::string company;
    std::string madeAt;  // "YYYY-MM-DD HH:MM:SS"; empty: now
};

// A parameter changed during the period; values as the parameter page shows them, the unit
// apart.
struct ReportChange {
    std::string group, code, name, found, left, unit;
    bool operator==(const ReportChange&) const = default;
};
// A parameter whose value differs from its factory default.
struct ReportDifference {
    std::string group, code, name, value, defaultValue, unit;
};
// One entry of the fault record: the fault code and its name ("-" for none).
struct ReportFault {
    std::string code, name, value, fault;
};
// A download of the period and how its read-back came out.
struct ReportDownload {
    std::string taken;
    std::size_t written = 0, listed = 0;
    DownloadCheck check;
};

struct CommissioningReport {
    // header
    std::string station, comment, table, line, address, modelCode, power, firmware;
    std::string since, until;  // the period, "YYYY-MM-DD HH:MM:SS"
    std::string operatorName, company, program, madeAt;
    // where as found and as left come from: the snapshots' times, and whether as left was read
    // from the converter now; foundTaken is empty when no snapshot lies in the period
    std::string foundTaken, leftTaken;
    bool leftReadNow = false;
    // The time of the newest snapshot dropped to keep the last 50, when it lies in the period:
    // the converter's values at the period's start are no longer held; empty otherwise.
    std::string startDropped;
    // summary
    std::size_t parameters = 0;
    std::vector<ReportChange> changes;  // in table order
    std::vector<ReportDifference> differences;
    std::vector<ReportFault> faults;
    std::string faultsTaken;  // when the fault record was read; empty: as the table holds it
    std::vector<ReportDownload> downloads;
};

// A period's first day as given: "YYYY-MM-DD", a real date. Refused with a message naming it.
Status CheckReportDate(std::string_view date);

// Reads the station, its table and its snapshots and gathers the report in the language in use
// (parameter names, option texts). Read-only parameters (the fault record, the version, ...) are
// neither changes nor differences. Refused when there is no such station or a date is wrong.
Result<CommissioningReport> BuildReport(Database& user, Database& defaults,
                                        const ReportRequest& request);

// Who makes the report, as setting.ini keeps it ([Report] Operator and Company): the window asks
// for both and stores them, the command line reads them.
struct ReportAuthor {
    std::string operatorName;
    std::string company;
};
ReportAuthor ReadReportAuthor(const std::string& settingsFile);
Status WriteReportAuthor(const std::string& settingsFile, const ReportAuthor& author);

// ---- the document -----------------------------------------------------------------------------

struct ReportTableRow {
    std::vector<std::string> cells;
    bool groupHeading = false;  // one cell across the table: the group the rows below belong to
};
struct ReportTable {
    std::vector<std::string> headings;
    std::vector<ReportTableRow> rows;
};
struct ReportSection {
    std::string title;
    std::vector<std::pair<std::string, std::string>> fields;  // label, value
    std::vector<std::string> notes;                           // paragraphs after the fields
    std::optional<ReportTable> table;
};
struct ReportDocument {
    std::string language;  // "en", "de" or "zh"
    std::string title;
    std::string subject;  // the station the report is about, named in the file's title
    std::vector<ReportSection> sections;
    // Signature lines: who signs ("Technician"), and the caption under the line.
    std::vector<std::string> signers;
    std::string signatureCaption;
    std::string pageText;  // "Page %s of %s"
};

// The report as a document in the language in use.
ReportDocument ComposeReport(const CommissioningReport& report);
// The title a saved report carries (the HTML page's, the PDF's): "Commissioning Report – Pump".
std::string ReportFileTitle(const ReportDocument& document);

// Whether the desktop's locale prints on Letter paper (the Americas that use it: United States,
// Canada, Mexico, ...) rather than A4: LC_ALL, else LC_PAPER, else LANG; none set means A4.
bool LetterPaperLocale();

}  // namespace velmora
