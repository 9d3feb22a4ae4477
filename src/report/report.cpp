// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/report.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>

#include "base/text.h"
#include "comm/com_settings.h"
#include "comm/modbus.h"
#include "data/ini_file.h"
#include "data/param_value.h"
#include "data/parameter_table.h"
#include "pages/parameter_list.h"
#include "program/build_info.h"
#include "program/language.h"
#include "stations/station_line.h"
#include "stations/station_registry.h"
#include "status/register_image.h"

namespace velmora {

namespace {

// The fault record's codes, in the order their rows are listed. The first one also decides which
// snapshot the whole record is read from in BuildReport.
constexpr std::array<const char*, 3> kFaultCodes = {"E4.20", "E4.21", "E4.22"};

// The group of a code: what stands before its point ("b1.08" -> "b1").
std::string GroupOf(const std::string& code) {
    // With no point in the code, find returns npos and substr keeps the whole code, so such a code
    // is its own group.
    return code.substr(0, code.find('.'));
}

// Two value texts of one parameter are the same value when they are the same text or the same
// number in the parameter's scale ("10" and "10.0", "005" and "5").
bool SameValue(const ParameterRecord& r, const std::string& a, const std::string& b) {
    if (a == b) return true;
    // Texts that are not decimal numbers, such as option words, count as the same only when they
    // are the same text.
    if (!IsDecimalText(a) || !IsDecimalText(b)) return false;
    // Options are compared with coefficient 1, so their numbers are compared unscaled. Other
    // parameters go through their own coefficient.
    const int coefficient = r.IsOption() ? 1 : r.coefficient;
    return ScaleToRaw(a, coefficient) == ScaleToRaw(b, coefficient);
}

// The formatting context that BuildReport builds once per report. It holds the option column's
// text, the language's off words and the firmware's version position, so that every value is shown
// the way the parameter page shows it.
struct Shown {
    std::string options;
    OffWords words;
    int versionPosition = 0;

    // The value as the parameter page shows it, without the unit, which has a column of its own.
    std::string Value(const ParameterRecord& r, const std::string& value) const {
        return Texts(r, value).current;
    }
    std::string Default(const ParameterRecord& r) const {
        return Texts(r, r.currentValue).defaultValue;
    }
    ListTexts Texts(const ParameterRecord& r, const std::string& value) const {
        // Works on a copy with the given value swapped in, so the same formatting gives texts for
        // any value: a snapshot's, a download's sent or read-back value, or the default. The unit
        // is set to "NULL", the mark UnitOf reads as no unit.
        ParameterRecord copy = r;
        copy.currentValue = value;
        copy.unit = "NULL";
        ListTexts t = MakeListTexts(copy, ParameterOptionsIn(r, options), words, versionPosition);
        t.current = Trim(t.current);
        t.defaultValue = Trim(t.defaultValue);
        return t;
    }
};

std::string UnitOf(const ParameterRecord& r) {
    // "NULL" in the table marks a parameter without a unit. It becomes an empty unit cell.
    return r.unit == "NULL" ? std::string() : r.unit;
}

std::string Today() {
    // The first ten characters of the snapshot time, its "YYYY-MM-DD" part.
    return SnapshotTimeNow().substr(0, 10);
}

// The value of a code in the first (or last) snapshot holding it.
const std::string* FirstValue(const std::vector<const Snapshot*>& snapshots,
                              const std::string& code) {
    // Walks the list in the order given. BuildReport appends the converter's fresh reading last in
    // `all`, so LastValue finds that reading before any stored snapshot.
    for (const Snapshot* s : snapshots)
        if (const std::string* v = s->ValueOf(code)) return v;
    return nullptr;
}
const std::string* LastValue(const std::vector<const Snapshot*>& snapshots,
                             const std::string& code) {
    for (auto s = snapshots.rbegin(); s != snapshots.rend(); ++s)
        if (const std::string* v = (*s)->ValueOf(code)) return v;
    return nullptr;
}

// The station's own line (the line settings in force for a station without one).
std::string LineText(Database& user, const std::string& nodeName) {
    Result<StationLine> line = ReadStationLine(user, nodeName);
    // A station whose line cannot be read shows "-" in the header instead of failing the report.
    if (!line) return "-";
    return Format("%s, %d bit/s, %s", line->port.c_str(), line->baudRate,
                  std::string(FormatLabel(line->format)).c_str());
}

}  // namespace

Status CheckReportDate(std::string_view date) {
    const auto refused = [&] {
        return Error{"\"" + Visible(date) + "\" is no date of the form YYYY-MM-DD."};
    };
    // Checks the shape first: exactly ten characters, with dashes at positions 4 and 7 and digits
    // everywhere else.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return refused();
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!IsDigit(date[i])) return refused();
    // Then checks that it is a real calendar date. timegm normalizes out-of-range fields.
    // "YYYY-02-30" comes back as a day in March, and "YYYY-13-01" comes back as month 0 of the
    // next year. The month or day then no longer matches, and the date is refused.
    std::tm t{};
    t.tm_year = static_cast<int>(LeadingInt(date.substr(0, 4))) - 1900;
    t.tm_mon = static_cast<int>(LeadingInt(date.substr(5, 2))) - 1;
    t.tm_mday = static_cast<int>(LeadingInt(date.substr(8, 2)));
    t.tm_hour = 12;
    std::tm normal = t;
    if (timegm(&normal) == -1 || normal.tm_mon != t.tm_mon || normal.tm_mday != t.tm_mday)
        return refused();
    return Status::Ok();
}

Result<CommissioningReport> BuildReport(Database& user, Database& defaults,
                                        const ReportRequest& request) {
    CommissioningReport report;
    // An empty `since` means today. It is checked like a given date, so a malformed request date
    // stops the report before any reading.
    const std::string since = request.since.empty() ? Today() : request.since;
    if (Status s = CheckReportDate(since); !s) return Error{s.error()};

    StationRegistry registry(user, defaults);
    Result<std::vector<StationRow>> stations = registry.Stations();
    if (!stations) return Error{stations.error()};
    // The station is matched by its node name exactly as the request gives it.
    auto station = std::find_if(stations->begin(), stations->end(),
                                [&](const StationRow& s) { return s.node == request.station; });
    if (station == stations->end())
        return Error{"There is no slave named \"" + Visible(request.station) + "\"."};

    report.station = station->node;
    report.comment = station->comment;
    report.table = station->nodeName;
    report.line = LineText(user, station->nodeName);
    report.address = station->address;
    report.power = station->power;
    const int model = ModelCodeOfPower(station->power);
    // A power with no model code yields 0, which is shown as "-".
    report.modelCode = model ? std::to_string(model) : "-";
    report.firmware = station->version;
    // The period starts at midnight of its first day. It is compared as text with snapshot times,
    // which orders them by time as long as both keep this fixed-width "YYYY-MM-DD HH:MM:SS" form.
    report.since = since + " 00:00:00";
    report.madeAt = request.madeAt.empty() ? SnapshotTimeNow() : request.madeAt;
    report.until = report.madeAt;
    report.operatorName = request.operatorName;
    report.company = request.company;
    report.program = std::string("Velmora ") + ProgramVersion();

    Result<std::vector<ParameterRecord>> records = ReadParameterTable(user, station->nodeName);
    if (!records) return Error{records.error()};
    Result<std::vector<Snapshot>> snapshots = Snapshots(user, station->nodeName);
    if (!snapshots) return Error{snapshots.error()};

    Result<std::string> dropped = SnapshotsDroppedUntil(user, station->nodeName);
    if (!dropped) return Error{dropped.error()};
    // A dropped snapshot matters only when it lies inside the period. Then the values at the
    // period's start may be gone, and the summary says so.
    if (!dropped->empty() && *dropped >= report.since) report.startDropped = *dropped;

    // `all` holds every stored snapshot, plus the fresh reading appended last. `inPeriod` holds
    // those taken at or after `since`. Both hold pointers into `snapshots` and `request`, which
    // live until BuildReport returns.
    std::vector<const Snapshot*> inPeriod, all;
    for (const Snapshot& s : *snapshots) {
        all.push_back(&s);
        if (s.taken >= report.since) inPeriod.push_back(&s);
    }
    if (request.readNow) all.push_back(&*request.readNow);
    if (!inPeriod.empty()) report.foundTaken = inPeriod.front()->taken;
    if (request.readNow) {
        report.leftReadNow = true;
        // A fresh reading without a time is dated the moment the report is made.
        report.leftTaken = request.readNow->taken.empty() ? report.madeAt : request.readNow->taken;
    } else if (!all.empty()) {
        report.leftTaken = all.back()->taken;
    }

    // VersionPosition may return a negative value; std::max keeps the position at 0 or above.
    Shown shown{LoadText("ID_ParaMemo"), LanguageOffWords(),
                std::max(0, AppState::Get().VersionPosition(station->version))};
    const std::string nameColumn = LoadText("ID_ParaName");
    // Counts every record, the read-only ones included, although those are skipped for changes and
    // differences below.
    report.parameters = records->size();
    for (const ParameterRecord& r : *records) {
        const std::string* left = LastValue(all, r.code);
        // As left falls back to the table's current value when no snapshot or reading holds the
        // code.
        const std::string& now = left ? *left : r.currentValue;
        if (r.attribute & kAttrReadOnly) continue;
        const std::string name = ParameterNameIn(r, nameColumn);
        // A change needs an as-found value from a snapshot in the period and an as-left value from
        // any snapshot or the reading, and the two must differ by SameValue. Found "5" and left
        // "7" gives a row. Found "10" and left "10.0" on the same scale gives none.
        if (const std::string* found = FirstValue(inPeriod, r.code);
            found && left && !SameValue(r, *found, *left))
            report.changes.push_back({GroupOf(r.code), r.code, name, shown.Value(r, *found),
                                      shown.Value(r, *left), UnitOf(r)});
        // The differences compare the as-left value with the factory default. This also covers
        // values taken from the table, so a station with no snapshots still gets this list.
        if (!SameValue(r, now, r.defaultValue))
            report.differences.push_back(
                {GroupOf(r.code), r.code, name, shown.Value(r, now), shown.Default(r), UnitOf(r)});
    }

    for (const Snapshot* s : inPeriod) {
        if (s->kind != SnapshotKind::Download) continue;
        // A download snapshot without a stored check gets an empty DownloadCheck, so the check is
        // still read from it later.
        ReportDownload d{s->taken, 0, 0, s->download.value_or(DownloadCheck{})};
        d.written = d.check.written;
        d.listed = d.check.listed;
        // What was sent and read back, as the page would show it.
        for (DownloadCheck::Mismatch& m : d.check.mismatches) {
            // Mismatches whose code is not in the table keep their raw sent and read texts.
            auto r = std::find_if(records->begin(), records->end(),
                                  [&](const ParameterRecord& p) { return p.code == m.code; });
            if (r == records->end()) continue;
            // The unit is attached after a space, and nothing is attached when the parameter has
            // no unit.
            const std::string unit = UnitOf(*r).empty() ? "" : " " + UnitOf(*r);
            m.sent = shown.Value(*r, m.sent) + unit;
            m.read = shown.Value(*r, m.read) + unit;
        }
        report.downloads.push_back(std::move(d));
    }

    // The fault record as last read: the latest snapshot holding it, else the table.
    const Snapshot* faultSource = nullptr;
    // Searches from the newest, so the fresh reading comes first when it holds the record. Only
    // the first fault code picks the source, and the other codes are read from that same snapshot.
    for (auto s = all.rbegin(); s != all.rend() && !faultSource; ++s)
        if ((*s)->ValueOf(kFaultCodes[0])) faultSource = *s;
    if (faultSource)
        report.faultsTaken = faultSource->taken.empty() ? report.madeAt : faultSource->taken;
    for (const char* code : kFaultCodes) {
        auto r = std::find_if(records->begin(), records->end(),
                              [&](const ParameterRecord& p) { return p.code == code; });
        if (r == records->end()) continue;
        // A code missing from the chosen snapshot, or a report with no source at all, uses the
        // table's current value. Codes missing from the table get no row.
        const std::string* read = faultSource ? faultSource->ValueOf(code) : nullptr;
        const std::string value = read ? *read : r->currentValue;
        // The fault number is the value's leading integer. A number with no known fault text is
        // shown as "-".
        std::optional<std::string> key = FaultKey(static_cast<int>(LeadingInt(value)));
        report.faults.push_back(
            {code, ParameterNameIn(*r, nameColumn), value, key ? LoadText(*key) : "-"});
    }
    return report;
}

ReportDocument ComposeReport(const CommissioningReport& report) {
    ReportDocument doc;
    const int language = LanguageIndexOf(LanguageInUse());
    // Language index 0 gives "zh" and index 2 gives "de". Every other index gives "en".
    doc.language = language == 0 ? "zh" : language == 2 ? "de" : "en";
    doc.title = LoadText("ID_REPORT_TITLE");
    doc.subject = report.station;
    auto orDash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };

    ReportSection header;
    header.title = report.station;
    // The period and the creation time are shown to the minute: substr(0, 16) cuts the seconds off
    // "YYYY-MM-DD HH:MM:SS".
    header.fields = {
        {LoadText("ID_REPORT_STATION"), report.station},
        {LoadText("ID_REPORT_COMMENT"), orDash(report.comment)},
        {LoadText("ID_REPORT_LINE"), report.line},
        {LoadText("ID_REPORT_ADDRESS"), report.address},
        {LoadText("ID_REPORT_MODEL"), report.modelCode},
        {LoadText("ID_REPORT_POWER"), report.power},
        {LoadText("ID_REPORT_FIRMWARE"), report.firmware},
        {LoadText("ID_REPORT_PERIOD"),
         report.since.substr(0, 16) + " – " + report.until.substr(0, 16)},
        {LoadText("ID_REPORT_OPERATOR"), orDash(report.operatorName)},
        {LoadText("ID_REPORT_COMPANY"), orDash(report.company)},
        {LoadText("ID_REPORT_PROGRAM"), report.program},
        {LoadText("ID_REPORT_MADE"), report.madeAt.substr(0, 16)},
    };
    doc.sections.push_back(std::move(header));

    ReportSection summary;
    summary.title = LoadText("ID_REPORT_SUMMARY");
    // Without any snapshot in the period, as found reads "nothing recorded". The same holds for as
    // left when there is neither a snapshot nor a reading.
    summary.fields = {
        {LoadText("ID_REPORT_PARAMETERS"), std::to_string(report.parameters)},
        {LoadText("ID_REPORT_DIFFERING"), std::to_string(report.differences.size())},
        {LoadText("ID_REPORT_CHANGED"), std::to_string(report.changes.size())},
        {LoadText("ID_REPORT_FOUND"),
         report.foundTaken.empty() ? LoadText("ID_REPORT_NOTHING_RECORDED") : report.foundTaken},
        {LoadText("ID_REPORT_LEFT"),
         report.leftTaken.empty()
             ? LoadText("ID_REPORT_NOTHING_RECORDED")
             : LoadText(report.leftReadNow ? "ID_REPORT_LEFT_READ" : "ID_REPORT_LEFT_SNAPSHOT",
                        {report.leftTaken})},
    };
    if (!report.startDropped.empty())
        summary.notes.push_back(LoadText("ID_REPORT_START_DROPPED", {report.startDropped}));
    doc.sections.push_back(std::move(summary));

    const std::string group = LoadText("ID_Group");
    const std::string none = LoadText("ID_REPORT_NONE");
    // Rows in table order, a heading row wherever the group changes, as the page's tabs name them.
    auto groupedTable = [&](std::vector<std::string> headings, const auto& items, auto cells) {
        ReportTable table;
        table.headings = std::move(headings);
        std::string current;
        for (const auto& item : items) {
            if (item.group != current) {
                current = item.group;
                table.rows.push_back({{current + " " + group}, true});
            }
            table.rows.push_back({cells(item), false});
        }
        return table;
    };

    ReportSection changes;
    changes.title = LoadText("ID_REPORT_CHANGES");
    // With no changes, the note tells apart two cases. No snapshot in the period means nothing
    // could be seen, which reads "nothing recorded". Otherwise no value changed, which reads
    // "none".
    if (report.changes.empty())
        changes.notes.push_back(report.foundTaken.empty() ? LoadText("ID_REPORT_NOTHING_RECORDED")
                                                          : none);
    else
        changes.table = groupedTable(
            {LoadText("ID_ParaCompare_listColumn_1"), LoadText("ID_ParaCompare_listColumn_2"),
             LoadText("ID_REPORT_AS_FOUND"), LoadText("ID_REPORT_AS_LEFT"),
             LoadText("ID_REPORT_UNIT")},
            report.changes, [](const ReportChange& c) {
                return std::vector<std::string>{c.code, c.name, c.found, c.left, c.unit};
            });
    doc.sections.push_back(std::move(changes));

    ReportSection differences;
    differences.title = LoadText("ID_REPORT_DIFFERENCES");
    if (report.differences.empty())
        differences.notes.push_back(none);
    else
        differences.table = groupedTable(
            {LoadText("ID_ParaCompare_listColumn_1"), LoadText("ID_ParaCompare_listColumn_2"),
             LoadText("ID_REPORT_VALUE"), LoadText("ID_Page1_listColumn_6"),
             LoadText("ID_REPORT_UNIT")},
            report.differences, [](const ReportDifference& d) {
                return std::vector<std::string>{d.code, d.name, d.value, d.defaultValue, d.unit};
            });
    doc.sections.push_back(std::move(differences));

    ReportSection faults;
    faults.title = LoadText("ID_REPORT_FAULTS");
    // The faults section always has its note and a table, even one without rows, unlike the other
    // sections.
    faults.notes.push_back(report.faultsTaken.empty()
                               ? LoadText("ID_REPORT_FAULTS_STORED")
                               : LoadText("ID_REPORT_FAULTS_READ", {report.faultsTaken}));
    ReportTable faultTable;
    faultTable.headings = {LoadText("ID_ParaCompare_listColumn_1"),
                           LoadText("ID_ParaCompare_listColumn_2"), LoadText("ID_REPORT_VALUE"),
                           LoadText("ID_REPORT_FAULT")};
    for (const ReportFault& f : report.faults)
        faultTable.rows.push_back({{f.code, f.name, f.value, f.fault}, false});
    faults.table = std::move(faultTable);
    doc.sections.push_back(std::move(faults));

    ReportSection downloads;
    downloads.title = LoadText("ID_REPORT_DOWNLOADS");
    if (report.downloads.empty()) {
        downloads.notes.push_back(none);
    } else {
        ReportTable table;
        table.headings = {LoadText("ID_REPORT_TIME"), LoadText("ID_REPORT_WRITTEN"),
                          LoadText("ID_REPORT_READ_BACK")};
        for (const ReportDownload& d : report.downloads) {
            std::string result;
            // Picks one outcome in this order: not verified, mismatches, verification cut short,
            // verified. A check with mismatches reports them even if it was also cut short.
            if (!d.check.verifyRan)
                result = LoadText("ID_REPORT_NOT_VERIFIED");
            else if (!d.check.mismatches.empty())
                result =
                    LoadText("ID_REPORT_MISMATCHES", {std::to_string(d.check.mismatches.size())});
            else if (!d.check.verifyComplete || d.check.unverified > 0)
                result = LoadText(
                    "ID_REPORT_VERIFY_CUT",
                    {std::to_string(d.written - d.check.unverified), std::to_string(d.written)});
            else
                result = LoadText("ID_REPORT_VERIFIED");
            // Each mismatch goes on its own line within the cell. The HTML writer turns "\n" into
            // <br>.
            for (const DownloadCheck::Mismatch& m : d.check.mismatches)
                result += "\n" + LoadText("ID_REPORT_MISMATCH", {m.code, m.sent, m.read});
            table.rows.push_back(
                {{d.taken, Format("%zu / %zu", d.written, d.listed), result}, false});
        }
        downloads.table = std::move(table);
    }
    doc.sections.push_back(std::move(downloads));

    doc.signers = {LoadText("ID_REPORT_TECHNICIAN"), LoadText("ID_REPORT_CUSTOMER")};
    doc.signatureCaption = LoadText("ID_REPORT_SIGNATURE");
    doc.pageText = LoadText("ID_REPORT_PAGE");
    return doc;
}

std::string ReportFileTitle(const ReportDocument& document) {
    // The subject follows the title after an en dash. With no subject, the title stands alone.
    return document.subject.empty() ? document.title : document.title + " – " + document.subject;
}

ReportAuthor ReadReportAuthor(const std::string& settingsFile) {
    return {Trim(IniRead(settingsFile, "Report", "Operator", "")),
            Trim(IniRead(settingsFile, "Report", "Company", ""))};
}

Status WriteReportAuthor(const std::string& settingsFile, const ReportAuthor& author) {
    // One line each: a line break would end the value in the file.
    if (Status s = IniWrite(settingsFile, "Report", "Operator",
                            WithoutControlCharacters(author.operatorName));
        !s)
        return s;
    return IniWrite(settingsFile, "Report", "Company", WithoutControlCharacters(author.company));
}

bool LetterPaperLocale() {
    std::string locale;
    // The first variable that is set and non-empty decides, so LC_ALL overrides LC_PAPER, which
    // overrides LANG.
    for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // language_TERRITORY.codeset@modifier
    const std::size_t underscore = locale.find('_');
    // Locales without a territory, such as "C", "POSIX" or an empty one, print on A4.
    if (underscore == std::string::npos) return false;
    // Takes the two letters after the underscore: "en_US.UTF-8" gives "US" and "es_MX" gives "MX".
    const std::string territory = locale.substr(underscore + 1, 2);
    static constexpr std::array<std::string_view, 11> kLetter = {"US", "CA", "MX", "CL", "CO", "VE",
                                                                 "PH", "PR", "GT", "CR", "BZ"};
    return std::find(kLetter.begin(), kLetter.end(), territory) != kLetter.end();
}

}  // namespace velmora
