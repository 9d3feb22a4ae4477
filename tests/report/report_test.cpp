// SPDX-License-Identifier: GPL-3.0-or-later
// The commissioning report of a visit: a station uploaded, two values changed on line and one
// off line, then downloaded. The report lists exactly those changes with their values as the
// parameter page shows them, leaves parameters at their defaults out of the differences, and
// velmora-cli writes it as HTML that parses and as PDF whose text holds it, in English and in
// Chinese.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/text.h"
#include "comm/com_settings.h"
#include "data/store_fixture.h"
#include "pages/parameter_list.h"
#include "program/language.h"
#include "report/report.h"
#include "report/report_html.h"
#include "stations/station_line.h"
#include "stations/station_registry.h"
#include "support/cli_process.h"
#include "support/line_fixture.h"
#include "workflows/transfer.h"

namespace velmora {
namespace {

constexpr char kStation[] = "Pump";
constexpr char kTable[] = "Pump_01V03";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of a PDF as pdftotext reads it (layout kept, so a table row stays on one line).
std::string PdfText(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    const std::string command = "pdftotext -layout '" + pdf + "' '" + txt + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadAll(txt);
}

class ReportTest : public test::LineFixture {
  protected:
    void SetUp() override {
        LineFixture::SetUp();
        if (HasFatalFailure()) return;
        PollSettlePercent = 0;
        StationRegistry registry(*user_, *default_);
        NewStation station;
        station.name = kStation;
        station.version = "01V03";
        station.power = "three phase_4.0kW";
        station.address = "1";
        station.comment = "Feed pump";
        VELMORA_ASSERT_OK(registry.AddStation(station));
    }
    void TearDown() override {
        PollSettlePercent = 100;
        LineFixture::TearDown();
    }

    TransferResults Transfer(bool upload) {
        TransferSettings settings;
        settings.upload = upload;
        settings.table = kTable;
        settings.address = 1;
        Result<std::vector<TransferEntry>> entries = BuildTransferList(*user_, *default_, settings);
        EXPECT_TRUE(entries.ok()) << entries.error();
        if (!entries.ok()) return {};
        TransferResults results = RunTransfer(*entries, settings);
        EXPECT_TRUE(TransferSucceeded(*entries, results))
            << TransferReport(settings, *entries, results);
        Status kept = upload ? StoreUploadedValues(*user_, *default_, settings, *entries, results)
                             : KeepDownloadSnapshot(*user_, settings, *entries, results);
        EXPECT_TRUE(kept.ok()) << kept.error();
        return results;
    }

    // An edit on the parameter page: on line when the line is connected, else off line.
    void Edit(const std::string& code, const std::string& value, int option = -1) {
        StationContext station;
        station.user = &*user_;
        station.factory = &*default_;
        station.table = kTable;
        station.address = 1;
        station.versions = {"01V03", "", versions_};
        ParameterList page(station);
        VELMORA_ASSERT_OK(page.BuildTabs());
        const std::string group = code.substr(0, 2);
        const auto& tabs = page.tabLabels();
        const auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const std::string& t) {
            return t.rfind(group + " ", 0) == 0;
        });
        ASSERT_NE(tab, tabs.end()) << code;
        VELMORA_ASSERT_OK(page.LoadRows(static_cast<int>(tab - tabs.begin())));
        const auto& rows = page.rows();
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const PageRow& r) { return r.code == code; });
        ASSERT_NE(row, rows.end()) << code;
        Result<ParameterEdit> edit = page.BeginEdit(static_cast<int>(row - rows.begin()));
        ASSERT_TRUE(edit.ok()) << edit.error();
        if (option >= 0)
            VELMORA_ASSERT_OK(page.FinishOptionEdit(*edit, option, value));
        else
            VELMORA_ASSERT_OK(page.FinishNumericEdit(*edit, value));
    }

    // Upload; b1.08 and b1.00 changed on line, E3.00 off line; download.
    void Visit() {
        sim_ = StartSim({"--address", "1", "--version", "01V03"});
        ASSERT_TRUE(sim_);
        OpenLine(*sim_, 9600, 0);
        StationOnline = true;
        Transfer(true);
        Edit("b1.08", "25.5");
        Edit("b1.00", "Multi-speed", 4);
        ASSERT_EQ(test::SimRegister(*sim_, "b1.08"), 255);  // written at once
        NetworkConnected = false;
        Edit("E3.00", "12.50");
        NetworkConnected = true;
        Transfer(false);
        ASSERT_EQ(test::SimRegister(*sim_, "E3.00"), 1250);
    }

    std::unique_ptr<test::SimProcess> sim_;
};

TEST_F(ReportTest, AVisitListsExactlyItsChangesAndTheDifferencesFromDefaults) {
    ASSERT_NO_FATAL_FAILURE(Visit());
    ReportRequest request;
    request.station = kStation;
    request.operatorName = "A. Tech";
    Result<CommissioningReport> report = BuildReport(*user_, *default_, request);
    ASSERT_TRUE(report.ok()) << report.error();

    const std::vector<ReportChange> expected = {
        {"b1", "b1.00", "Main frequency source", "Keypad digital setting", "Multi-speed", ""},
        {"b1", "b1.08", "Acceleration time 1", "10.0", "25.5", "s"},
        {"E3", "E3.00", "Multi-speed frequency 1", "5.00", "12.50", "Hz"},
    };
    EXPECT_EQ(report->changes, expected);
    EXPECT_FALSE(report->foundTaken.empty());
    EXPECT_FALSE(report->leftReadNow);
    ASSERT_EQ(report->downloads.size(), 1u);
    EXPECT_TRUE(report->downloads[0].check.verifyComplete);
    EXPECT_TRUE(report->downloads[0].check.mismatches.empty());
    EXPECT_EQ(report->firmware, "01V03");
    EXPECT_EQ(report->comment, "Feed pump");

    // The changes differ from their defaults; a parameter at its default is not listed, and
    // every one listed shows a value other than its default.
    std::vector<std::string> differing;
    for (const ReportDifference& d : report->differences) {
        differing.push_back(d.code);
        EXPECT_NE(d.value, d.defaultValue) << d.code;
    }
    for (const char* code : {"b1.00", "b1.08", "E3.00"})
        EXPECT_NE(std::find(differing.begin(), differing.end(), code), differing.end()) << code;
    for (const char* code : {"b1.09", "b1.05", "E3.01"})
        EXPECT_EQ(std::find(differing.begin(), differing.end(), code), differing.end()) << code;

    // A period that starts after the visit found nothing.
    request.since = "2999-01-01";
    Result<CommissioningReport> later = BuildReport(*user_, *default_, request);
    ASSERT_TRUE(later.ok()) << later.error();
    EXPECT_TRUE(later->changes.empty());
    EXPECT_TRUE(later->foundTaken.empty());
    EXPECT_TRUE(later->downloads.empty());
}

TEST_F(ReportTest, VelmoraCliWritesTheReportAsHtmlAndPdfInEnglishAndChinese) {
    ASSERT_NO_FATAL_FAILURE(Visit());
    SerialPort().Close();
    const std::string html = (dir_ / "report.html").string(), pdf = (dir_ / "report.pdf").string();
    test::Outcome made =
        test::RunCli({"report", kStation, "--html", html, "--pdf", pdf}, dir_.string());
    ASSERT_EQ(made.exit, 0) << made.err;
    EXPECT_NE(made.out.find("changed in the period 3"), std::string::npos) << made.out;
    EXPECT_EQ(made.err, "");

    // The HTML is well formed: every element closed in order (tests/report/check_html.py).
    const std::string check =
        "/usr/bin/python3 " VELMORA_SOURCE_DIR "/tests/report/check_html.py '" + html + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    EXPECT_NE(ReadAll(html).find("<title>Commissioning Report – Pump</title>"), std::string::npos);
    EXPECT_NE(ReadAll(html).find(
                  "<td>b1.08</td><td>Acceleration time 1</td><td>10.0</td><td>25.5</td><td>s</td>"),
              std::string::npos);

    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Commissioning Report"), std::string::npos) << text;
    EXPECT_NE(text.find(kStation), std::string::npos);
    for (const char* row : {"b1.00 +Main frequency source +Keypad digital setting +Multi-speed",
                            "b1.08 +Acceleration time 1 +10.0 +25.5 +s",
                            "E3.00 +Multi-speed frequency 1 +5.00 +12.50 +Hz"})
        EXPECT_TRUE(std::regex_search(text, std::regex(row))) << row << "\n" << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("Page 1 of [1-9]"))) << text;

    // A date that is none is refused with its reason alone, not the whole usage.
    made =
        test::RunCli({"report", kStation, "--since", "2026-02-30", "--html", html}, dir_.string());
    EXPECT_EQ(made.exit, 2);
    EXPECT_EQ(made.err, "velmora-cli: report: \"2026-02-30\" is no date of the form YYYY-MM-DD.\n");

    // In Chinese: the group names and the parameter names of the Chinese file and table.
    VELMORA_ASSERT_OK(StoreLanguageForNextStart("中文", paths_));
    made = test::RunCli({"report", kStation, "--pdf", pdf}, dir_.string());
    ASSERT_EQ(made.exit, 0) << made.err;
    const std::string chinese = PdfText(pdf);
    for (const char* shown : {"调试报告", "b1 组", "E3 组", "加速时间1", "第 1 页"})
        EXPECT_NE(chinese.find(shown), std::string::npos) << shown << "\n" << chinese;
}

// --read takes "as left" from the converter on the station's own line, not on the line settings
// in force: a value changed at the keypad after the download is a change of the visit too, and
// the read is kept.
TEST_F(ReportTest, ReadingTheConverterTakesAsLeftFromIt) {
    ASSERT_NO_FATAL_FAILURE(Visit());
    test::Control(*sim_, "set b1.09 300");  // at the keypad: 30.0 s
    SerialPort().Close();
    // The line settings stay on COM1, which leads nowhere; the station is on COM2.
    MapPorts({{2, sim_->slavePath()}});
    VELMORA_ASSERT_OK(WriteComOption(*user_, {1, 0, 0}));
    VELMORA_ASSERT_OK(SetStationLine(*user_, kTable, {"COM2", 9600, 0}));
    const std::string html = (dir_ / "read.html").string();
    test::Outcome made =
        test::RunCli({"report", kStation, "--read", "--html", html}, dir_.string());
    ASSERT_EQ(made.exit, 0) << made.err;
    EXPECT_NE(made.out.find("changed in the period 4"), std::string::npos) << made.out;
    const std::string report = ReadAll(html);
    EXPECT_NE(report.find("<td>b1.09</td><td>Deceleration time 1</td><td>10.0</td><td>30.0</td>"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("read from the converter at"), std::string::npos);
    EXPECT_NE(report.find("COM2, 9600 bit/s"), std::string::npos) << report;
    Result<std::vector<Snapshot>> kept = Snapshots(*user_, kTable);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept->back().kind, SnapshotKind::Read);

    // Another converter at the station's address is not the station's: nothing is made.
    test::Control(*sim_, "model 222");
    made = test::RunCli({"report", kStation, "--read", "--html", html}, dir_.string());
    EXPECT_EQ(made.exit, 1);
    EXPECT_NE(made.err.find("model code 222"), std::string::npos) << made.err;

    // A station's line that cannot be opened is named, and no report is made.
    std::filesystem::remove(html);
    VELMORA_ASSERT_OK(SetStationLine(*user_, kTable, {"/dev/velmora-no-such-port", 9600, 0}));
    made = test::RunCli({"report", kStation, "--read", "--html", html}, dir_.string());
    EXPECT_EQ(made.exit, 1);
    EXPECT_NE(made.err.find("/dev/velmora-no-such-port,9600,0 could not be opened"),
              std::string::npos)
        << made.err;
    EXPECT_FALSE(std::filesystem::exists(html));
}

// Values the converter took on line are changes of the visit without a download or a read; an
// edit made off line and never downloaded is not what the converter holds. The on-line edits
// share one snapshot.
TEST_F(ReportTest, OnLineEditsAreChangesWithoutADownload) {
    sim_ = StartSim({"--address", "1", "--version", "01V03"});
    ASSERT_TRUE(sim_);
    OpenLine(*sim_, 9600, 0);
    StationOnline = true;
    Transfer(true);
    Edit("b1.08", "25.5");
    Edit("b1.00", "Multi-speed", 4);
    NetworkConnected = false;
    Edit("E3.00", "12.50");
    NetworkConnected = true;

    ReportRequest request;
    request.station = kStation;
    Result<CommissioningReport> report = BuildReport(*user_, *default_, request);
    ASSERT_TRUE(report.ok()) << report.error();
    const std::vector<ReportChange> expected = {
        {"b1", "b1.00", "Main frequency source", "Keypad digital setting", "Multi-speed", ""},
        {"b1", "b1.08", "Acceleration time 1", "10.0", "25.5", "s"},
    };
    EXPECT_EQ(report->changes, expected);
    Result<std::vector<Snapshot>> kept = Snapshots(*user_, kTable);
    ASSERT_TRUE(kept.ok()) << kept.error();
    ASSERT_EQ(kept->size(), 2u);
    EXPECT_EQ(kept->back().kind, SnapshotKind::OnlineEdit);
}

// Once older snapshots were dropped to keep the last 50, a report whose period reaches back
// past the oldest one kept says that its as found is not the period's start.
TEST_F(ReportTest, APeriodWhoseStartWasDroppedSaysSo) {
    for (std::size_t n = 0; n <= kSnapshotsKept; ++n) {
        Snapshot s;
        s.station = kTable;
        s.taken = Format("2026-12-10 10:%02zu:00", n);
        s.values = {{"b1.08", std::to_string(10 + n) + ".0"}};
        VELMORA_ASSERT_OK(KeepSnapshot(*user_, s));
    }
    const struct {
        const char* since;
        bool dropped;
    } periods[] = {{"2026-12-10", true}, {"2026-12-01", true}, {"2026-12-11", false}};
    for (const auto& period : periods) {
        SCOPED_TRACE(period.since);
        ReportRequest request;
        request.station = kStation;
        request.since = period.since;
        request.madeAt = "2026-12-11 12:00:00";
        Result<CommissioningReport> report = BuildReport(*user_, *default_, request);
        ASSERT_TRUE(report.ok()) << report.error();
        EXPECT_EQ(report->startDropped, period.dropped ? "2026-12-10 10:00:00" : "");
        const ReportDocument doc = ComposeReport(*report);
        const std::vector<std::string>& notes = doc.sections.at(1).notes;
        const bool said = std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
            return n.find("no longer kept") != std::string::npos;
        });
        EXPECT_EQ(said, period.dropped);
    }
}

TEST_F(ReportTest, DownloadsShowTheirReadBackAsThePageShowsValues) {
    Snapshot upload;
    upload.station = kTable;
    upload.taken = SnapshotTimeNow();
    upload.kind = SnapshotKind::Upload;
    upload.values = {{"b1.08", "10.0"}, {"b1.00", "0"}};
    VELMORA_ASSERT_OK(KeepSnapshot(*user_, upload));
    Snapshot download = upload;
    download.kind = SnapshotKind::Download;
    download.values = {{"b1.08", "10.0"}, {"b1.00", "1"}};
    DownloadCheck check;
    check.written = 2;
    check.listed = 2;
    check.verifyRan = true;
    check.verifyComplete = true;
    check.mismatches = {{"b1.08", "25.5", "10.0"}};
    download.download = check;
    VELMORA_ASSERT_OK(KeepSnapshot(*user_, download));

    ReportRequest request;
    request.station = kStation;
    Result<CommissioningReport> report = BuildReport(*user_, *default_, request);
    ASSERT_TRUE(report.ok()) << report.error();
    // The converter kept its old acceleration time: no change, but the download says why.
    EXPECT_EQ(report->changes,
              (std::vector<ReportChange>{{"b1", "b1.00", "Main frequency source",
                                          "Keypad digital setting", "Keypad potentiometer", ""}}));
    ASSERT_EQ(report->downloads.size(), 1u);
    EXPECT_EQ(report->downloads[0].check.mismatches,
              (std::vector<DownloadCheck::Mismatch>{{"b1.08", "25.5 s", "10.0 s"}}));
    const ReportDocument doc = ComposeReport(*report);
    const ReportSection& downloads = doc.sections.back();
    ASSERT_TRUE(downloads.table);
    ASSERT_EQ(downloads.table->rows.size(), 1u);
    EXPECT_EQ(downloads.table->rows[0].cells.at(2),
              "values differing: 1\nb1.08: sent 25.5 s, read 10.0 s");
}

TEST(ReportDate, OnlyRealDatesOfTheFormStartAPeriod) {
    const struct {
        const char* date;
        bool ok;
    } cases[] = {{"2026-12-13", true},  {"2024-02-29", true}, {"2026-02-29", false},
                 {"2026-13-01", false}, {"2026-1-01", false}, {"2026-12-13x", false},
                 {"", false},           {"yyyy-mm-dd", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CheckReportDate(c.date).ok(), c.ok) << c.date;
}

TEST(ReportPaper, LetterWhereTheLocaleUsesIt) {
    const struct {
        const char* all;
        const char* paper;
        const char* lang;
        bool letter;
    } cases[] = {
        {"", "", "", false},
        {"", "", "C", false},
        {"", "", "en_GB.UTF-8", false},
        {"", "", "fr_CA.UTF-8", true},
        {"", "en_US.UTF-8", "de_DE.UTF-8", true},   // LC_PAPER before LANG
        {"de_DE.UTF-8", "en_US.UTF-8", "", false},  // LC_ALL before both
        {"es_MX", "", "", true},
        {"zh_CN.UTF-8", "", "en_US.UTF-8", false},
    };
    for (const auto& c : cases) {
        setenv("LC_ALL", c.all, 1);
        setenv("LC_PAPER", c.paper, 1);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(LetterPaperLocale(), c.letter) << c.all << "|" << c.paper << "|" << c.lang;
        EXPECT_EQ(LocalePaper(), c.letter ? PaperSize::Letter : PaperSize::A4);
    }
    for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"})
        unsetenv(name);
    // The HTML prints on the paper it is made for.
    ReportDocument doc;
    EXPECT_NE(ReportHtml(doc, PaperSize::Letter).find("size: letter"), std::string::npos);
    EXPECT_NE(ReportHtml(doc, PaperSize::A4).find("size: A4"), std::string::npos);
}

}  // namespace
}  // namespace velmora
