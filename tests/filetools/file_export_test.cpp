// SPDX-License-Identifier: GPL-3.0-or-later
// Export of a station: the spreadsheet's texts, the workbook as a spreadsheet reader sees it,
// the file names, and failures that leave the target as it was.
#include "filetools/file_export.h"

#include <stdio.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "base/text.h"
#include "data/parameter_table.h"
#include "filetools/parameter_file.h"
#include "filetools/spreadsheet_export.h"
#include "stations/station_db_fixture.h"
#include "support/files.h"
#include "support/station_table.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The two texts a zero of a kAttrZeroIsOff row may become; the cases below expect "Auto-increase"
// for S0.08 and "Inactive" for E3.23, so which word appears depends on the row.
const OffWords kWords{"Inactive", "Auto-increase"};

// The default is set to the current value, so in every case the expected Current and Default cells
// are equal. The German name and options hold other texts, so an expected "Name of ..." cell shows
// that the English texts were taken.
ParameterRecord Record(const char* code, const char* min, const char* max, const char* current,
                       const char* unit, int attribute = 0, const char* options = "") {
    ParameterRecord r;
    r.code = code;
    r.minValue = min;
    r.maxValue = max;
    r.currentValue = current;
    r.defaultValue = current;
    r.coefficient = 100;
    r.unit = unit;
    r.attribute = attribute;
    r.nameEN = std::string("Name of ") + code;
    r.nameDE = "falsch";
    r.optionsEN = options;
    r.optionsDE = "Aus;Ein";
    return r;
}

TEST(SpreadsheetExport, CellsOfAParameterRow) {
    struct Case {
        ParameterRecord record;
        ParameterCells cells;
    };
    // A unit of "NULL" still leaves the separating blank ("0.01 "). Limits flagged as codes appear
    // bare, without a unit. Read-only b0.14's 103 is shown as "01V03". Option rows show "-" for
    // both limits. A value outside the options, 7 of "Off;On", gives "---". Where the options are
    // themselves texts such as "011", the current text is shown.
    const Case cases[] = {
        {Record("b1.05", "10.00", "400.00", "50.00", "Hz"),
         {"b1.05", "Name of b1.05", "10.00 Hz", "400.00 Hz", "50.00 Hz", "50.00 Hz"}},
        {Record("b0.05", "0.01", "100.00", "50.00", "NULL"),
         {"b0.05", "Name of b0.05", "0.01 ", "100.00 ", "50.00 ", "50.00 "}},
        {Record("E2.12", "-10", "10", "0", "V"),
         {"E2.12", "Name of E2.12", "-10", "10 V", "0 V", "0 V"}},
        {Record("b1.06", "b1.07", "b1.05", "50.00", "Hz", kAttrMinIsCode | kAttrMaxIsCode),
         {"b1.06", "Name of b1.06", "b1.07", "b1.05", "50.00 Hz", "50.00 Hz"}},
        {Record("b0.14", "0", "9999", "103", "NULL", kAttrReadOnly),
         {"b0.14", "Name of b0.14", "0 ", "9999 ", "01V03", "01V03"}},
        {Record("S0.08", "0.0", "30.0", "0.0", "%", kAttrZeroIsOff),
         {"S0.08", "Name of S0.08", "Auto-increase", "30.0 %", "Auto-increase", "Auto-increase"}},
        {Record("E3.23", "0.00", "b1.05", "0.00", "Hz", kAttrZeroIsOff | kAttrMaxIsCode),
         {"E3.23", "Name of E3.23", "Inactive", "b1.05", "Inactive", "Inactive"}},
        {Record("b1.01", "0", "1", "1", "NULL", kAttrOption, "Off;On"),
         {"b1.01", "Name of b1.01", "-", "-", "On", "On"}},
        {Record("b1.02", "0", "1", "7", "NULL", kAttrOption, "Off;On"),
         {"b1.02", "Name of b1.02", "-", "-", "---", "---"}},
        {Record("E2.35", "000", "131", "011", "NULL", kAttrOption, "000;001;010;011"),
         {"E2.35", "Name of E2.35", "-", "-", "011", "011"}},
    };
    // The third argument is 0 here, while the workbook test passes the version's position from
    // AppState.
    for (const Case& c : cases)
        EXPECT_EQ(ParameterCellsOf(c.record, kWords, 0), c.cells) << c.record.code;
}

TEST(SpreadsheetExport, SheetNames) {
    struct Case {
        std::string station, sheet;
    };
    const Case cases[] = {
        {"Pump", "Pump"},
        {"a:b\\c/d?e*f[g]h", "a_b_c_d_e_f_g_h"},
        {"'quoted'", "_quoted_"},
        {"it's", "it's"},
        {"Parameter", "Parameter_1"},
        {"RESERVED", "RESERVED_1"},
        {"history", "history_1"},
        {std::string(40, 'x'), std::string(31, 'x')},
        {"泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站",
         "泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵站泵"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SheetNameOf(c.station), c.sheet) << c.station;
}

TEST(SpreadsheetExport, ExportTimeInEnglishWords) {
    // getenv's pointer may be invalidated by setenv, so the old value is copied into before first.
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    // tzset makes the UTC setting take effect, so ExportTimeText's local time is the same on every
    // machine.
    tzset();
    // The same instant twelve hours later gives the PM form. The next two cases are the edges of
    // the 12-hour clock: midnight shows as 12:00:00 AM and noon as 12:00:00 PM.
    EXPECT_EQ(ExportTimeText(1136171045), "03:04:05 AM, Monday, January 02, 2006");
    EXPECT_EQ(ExportTimeText(1136171045 + 12 * 3600), "03:04:05 PM, Monday, January 02, 2006");
    EXPECT_EQ(ExportTimeText(1136160000), "12:00:00 AM, Monday, January 02, 2006");
    EXPECT_EQ(ExportTimeText(1136203200), "12:00:00 PM, Monday, January 02, 2006");
    // TZ is restored, or removed if it was unset, so later tests see the environment as it was.
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    // Reapplies the restored zone.
    tzset();
}

TEST(FileExport, FormatsAndPaths) {
    // The extension is matched without regard to case. A bare "kvp" with no dot has no extension,
    // and ".xls" and ".csv" are not export formats.
    EXPECT_EQ(ExportFormatOf("a/Pump.kvp"), ExportFormat::ParameterFile);
    EXPECT_EQ(ExportFormatOf("Pump.KVP"), ExportFormat::ParameterFile);
    EXPECT_EQ(ExportFormatOf("Pump.xlsx"), ExportFormat::Spreadsheet);
    EXPECT_EQ(ExportFormatOf("Pump.xls"), std::nullopt);
    EXPECT_EQ(ExportFormatOf("Pump.csv"), std::nullopt);
    EXPECT_EQ(ExportFormatOf("kvp"), std::nullopt);
    struct Case {
        const char* path;
        ExportFormat format;
        const char* result;
    };
    // An extension that already fits is kept in its own case. ".xls" only gets an "x" appended, so
    // "Pump.XLS" becomes "Pump.XLSx". Any other extension is kept and the full one is appended.
    const Case cases[] = {
        {"Pump.xls", ExportFormat::Spreadsheet, "Pump.xlsx"},
        {"Pump.XLS", ExportFormat::Spreadsheet, "Pump.XLSx"},
        {"Pump.xlsx", ExportFormat::Spreadsheet, "Pump.xlsx"},
        {"Pump", ExportFormat::Spreadsheet, "Pump.xlsx"},
        {"Pump.kvp", ExportFormat::Spreadsheet, "Pump.kvp.xlsx"},
        {"Pump", ExportFormat::ParameterFile, "Pump.kvp"},
        {"Pump.Kvp", ExportFormat::ParameterFile, "Pump.Kvp"},
        {"Pump.xls", ExportFormat::ParameterFile, "Pump.xls.kvp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportPathFor(c.path, c.format), c.result) << c.path;
}

// One cell as the reader reports it.
struct Cell {
    // Text of the cell, with bold as a flag and alignment and number format as the reader names
    // them.
    std::string value;
    bool bold = false;
    std::string alignment, numberFormat;
};

struct Workbook {
    // Sheet names in workbook order.
    std::vector<std::string> sheets;
    // Merged ranges by sheet, as "A1:E1" texts.
    std::map<std::string, std::vector<std::string>> merged;
    std::map<std::string, std::map<std::string, Cell>> cells;  // sheet, coordinate
    // Column widths by sheet and then by column letter.
    std::map<std::string, std::map<std::string, double>> widths;
};

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            fields.push_back(field);
            field.clear();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            field.push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next);
        } else {
            field.push_back(line[i]);
        }
    }
    fields.push_back(field);
    return fields;
}

// Reads the workbook with openpyxl under the system's Python.
Workbook ReadBack(const std::string& path) {
    // The paths are quoted in single quotes for the shell. Standard error is merged into the
    // output, so a failing reader's message shows up in the expectation below.
    const std::string command = "/usr/bin/python3 '" VELMORA_SOURCE_DIR
                                "/tests/filetools/read_workbook.py' '" +
                                path + "' 2>&1";
    Workbook book;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return book;
    }
    std::string out;
    char buffer[4096];
    // Reads until end of file, so the whole output is collected before pclose waits for the
    // process.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    // Fails the test unless the script exited normally with status 0, and shows everything it
    // printed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f = Fields(line);
        if (f[0] == "sheets") book.sheets.assign(f.begin() + 1, f.end());
        if (f[0] == "merged") book.merged[f[1]].assign(f.begin() + 2, f.end());
        // A cell line must have exactly sheet, coordinate, value, bold, alignment and format; any
        // other line is ignored.
        if (f[0] == "cell" && f.size() == 7)
            book.cells[f[1]][f[2]] = {f[3], f[4] == "1", f[5], f[6]};
        // stod throws on a width that is not a number.
        if (f[0] == "width") book.widths[f[1]][f[2]] = std::stod(f[3]);
    }
    return book;
}

// Only single-letter columns, enough for A to F.
std::string Coordinate(char column, std::size_t row) {
    return std::string(1, column) + std::to_string(row);
}

class WorkbookTest : public test::StationDbTest {};

TEST_F(WorkbookTest, ASpreadsheetReaderSeesTheSheetsCellsAndFormats) {
    // The colon and slash in the name make the sheet "Pump_1_2", as SheetNameOf's cases show.
    ASSERT_NO_FATAL_FAILURE(Add(Station("Pump:1/2", "02V01", "three phase_4.0kW", "5")));
    // A stored value that differs from the factory value, which is checked at the end of the test.
    ASSERT_TRUE(SetCurrentValue(*user_, "Pump:1/2_02V01", "b1.05", "60.00").ok());
    Checked<StationRow> station = FindStation(*registry_, "Pump:1/2");
    ASSERT_TRUE(station.ok()) << station.error();
    const std::string path = (dir_ / "Pump.xlsx").string();
    // The fixed time lets B2 be compared with ExportTimeText of the same instant computed in this
    // process.
    const std::time_t when = 1136171045;
    Checked<Done> written = ExportStation(*user_, *station, path, ExportFormat::Spreadsheet, when);
    ASSERT_TRUE(written.ok()) << written.error();

    const Workbook book = ReadBack(path);
    // The third sheet is present but has no cells.
    ASSERT_EQ(book.sheets, (std::vector<std::string>{"Pump_1_2", "Parameter", "Reserved"}));
    // The title spans A1:E1 and the time spans B2:E2; the Parameter sheet has no merged ranges.
    EXPECT_EQ(book.merged.at("Pump_1_2"), (std::vector<std::string>{"A1:E1", "B2:E2"}));
    EXPECT_TRUE(book.merged.at("Parameter").empty());
    EXPECT_EQ(book.cells.count("Reserved"), 0u);

    const auto& device = book.cells.at("Pump_1_2");
    // ASSERT_NE inside the lambda returns only from the lambda, so the remaining checks still run.
    auto expectCell = [](const std::map<std::string, Cell>& cells, const std::string& at,
                         const std::string& value, bool bold, const std::string& alignment,
                         const std::string& format) {
        auto c = cells.find(at);
        ASSERT_NE(c, cells.end()) << at;
        EXPECT_EQ(c->second.value, value) << at;
        EXPECT_EQ(c->second.bold, bold) << at;
        EXPECT_EQ(c->second.alignment, alignment) << at;
        EXPECT_EQ(c->second.numberFormat, format) << at;
    };
    expectCell(device, "A1", "Device information", true, "center", "General");
    expectCell(device, "B2", ExportTimeText(when), false, "right", "General");
    const std::vector<std::string> headings = {"Device name", "Device type", "Firmware version",
                                               "Power capacity", "Device comment"};
    // The device type is not passed to Station, yet the row shows it. The empty comment is skipped
    // below because an empty value is not compared.
    const std::vector<std::string> values = {"Pump:1/2", "KVD7700", "02V01", "three phase_4.0kW",
                                             ""};
    for (std::size_t c = 0; c < 5; ++c) {
        expectCell(device, Coordinate(static_cast<char>('A' + c), 3), headings[c], true, "center",
                   "General");
        if (!values[c].empty())
            expectCell(device, Coordinate(static_cast<char>('A' + c), 4), values[c], false,
                       "general", "General");
    }

    const std::vector<ParameterRecord> rows = test::TableRows(*user_, "Pump:1/2_02V01");
    const auto& parameters = book.cells.at("Parameter");
    const std::vector<std::string> parameterHeadings = {
        "Code", "Parameter name", "Min. value", "Max. value", "Current value", "Default value"};
    for (std::size_t c = 0; c < 6; ++c)
        expectCell(parameters, Coordinate(static_cast<char>('A' + c), 1), parameterHeadings[c],
                   true, "center", "General");
    // Each parameter row and the heading row hold six cells each, so cells with empty texts must
    // still be written.
    ASSERT_EQ(parameters.size(), 6 * (rows.size() + 1));
    // The same version position the export uses, so the expected texts match the written ones.
    const int position = AppState::Get().VersionPosition("02V01");
    std::map<char, std::size_t> longest;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const ParameterCells cells = ParameterCellsOf(rows[r], kWords, position);
        for (std::size_t c = 0; c < 6; ++c) {
            const char column = static_cast<char>('A' + c);
            // An empty text is a cell with the formats and no value.
            expectCell(parameters, Coordinate(column, r + 2), cells[c], false, "left", "@");
            // Lengths are counted in characters, not bytes, to match how column widths are
            // compared.
            longest[column] = std::max(longest[column], CharacterCount(cells[c]));
        }
    }
    // The stored value, not the factory's.
    const auto b105 = std::find_if(rows.begin(), rows.end(),
                                   [](const ParameterRecord& r) { return r.code == "b1.05"; });
    ASSERT_NE(b105, rows.end());
    // Row r of the table sits in spreadsheet row r + 2, below the headings.
    EXPECT_EQ(
        parameters.at(Coordinate('E', static_cast<std::size_t>(b105 - rows.begin()) + 2)).value,
        "60.00 Hz");

    // Every column is wider than its longest text.
    for (std::size_t c = 0; c < 6; ++c) {
        const char column = static_cast<char>('A' + c);
        // The headings are ASCII, so size() equals their character count.
        longest[column] = std::max(longest[column], parameterHeadings[c].size());
        ASSERT_TRUE(book.widths.at("Parameter").count(std::string(1, column))) << column;
        EXPECT_GT(book.widths.at("Parameter").at(std::string(1, column)),
                  static_cast<double>(longest[column]))
            << column;
    }
    // Each device-sheet column must be wider than both its heading and its value.
    for (std::size_t c = 0; c < 5; ++c) {
        const std::string column(1, static_cast<char>('A' + c));
        EXPECT_GT(book.widths.at("Pump_1_2").at(column),
                  static_cast<double>(std::max(headings[c].size(), values[c].size())))
            << column;
    }
}

// A store written by an older version may hold any bytes in a name, a comment or a value: the
// workbook stays well-formed all the same, as a spreadsheet reader shows by reading it.
TEST_F(WorkbookTest, AWorkbookIsWellFormedWhateverItsTextsHold) {
    // The content is built by hand and written with WriteSpreadsheet, without going through
    // ExportStation.
    SpreadsheetContent content;
    content.stationSheet = "Pu\x01mp\xFF";
    content.exportTime = "now";
    // The length 13 is given explicitly because the text holds a NUL. The literal is split after
    // each hex escape because a following hex digit such as c or d would otherwise be read into
    // the escape. The expected E4 shows that control characters other than tab are dropped, the
    // three-byte sequence after c is dropped, and each byte of the C0 AF pair becomes U+FFFD.
    content.device = {"Pu\x01mp\xFF", "KVD7700", "01V03", "three phase_4.0kW",
                      std::string("a\x00"
                                  "b\x0B"
                                  "c\xEF\xBF\xBE"
                                  "d\tx\xC0\xAF",
                                  13)};
    // "1\x1F" and "2" are split for the same reason: '2' would join the escape.
    content.parameters.push_back({"b0.05", "na\x1Bme", "0", "100",
                                  "1\x1F"
                                  "2",
                                  "\xED\xA0\x80"});
    const std::string path = (dir_ / "Pump.xlsx").string();
    Status written = WriteSpreadsheet(path, content);
    ASSERT_TRUE(written.ok()) << written.error();

    const Workbook book = ReadBack(path);
    // The sheet name is cleaned the same way as the cells: \x01 is dropped and \xFF becomes
    // U+FFFD.
    ASSERT_EQ(book.sheets, (std::vector<std::string>{"Pump\uFFFD", "Parameter", "Reserved"}));
    const std::map<std::string, std::string> expected[] = {
        {{"A4", "Pump\uFFFD"}, {"E4", "abcd\tx\uFFFD\uFFFD"}},
        {{"B2", "name"}, {"E2", "12"}, {"F2", "\uFFFD\uFFFD\uFFFD"}},
    };
    const char* sheets[] = {"Pump\uFFFD", "Parameter"};
    for (int k = 0; k < 2; ++k) {
        for (const auto& [at, value] : expected[k]) {
            ASSERT_TRUE(book.cells.count(sheets[k]) && book.cells.at(sheets[k]).count(at)) << at;
            EXPECT_EQ(book.cells.at(sheets[k]).at(at).value, value) << at;
        }
    }
}

// The spreadsheet library tells its reasons on standard error: they are caught and become part
// of the failure it reports, and nothing reaches the terminal.
TEST_F(WorkbookTest, TheLibrarysOwnMessagesBecomeTheReason) {
    SpreadsheetContent content;
    // WriteSpreadsheet takes the name as given, without SheetNameOf's "_1", so the sheet collides
    // with "Parameter".
    content.stationSheet = "Parameter";  // the name of the second sheet
    const std::string path = (dir_ / "Pump.xlsx").string();
    ::testing::internal::CaptureStderr();
    Status written = WriteSpreadsheet(path, content);
    // Whatever the library printed is captured here, so the test can require that nothing was
    // printed.
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(),
              "Cannot write " + path +
                  ": cannot add the sheet \"Parameter\" (workbook_add_worksheet(): "
                  "worksheet name 'Parameter' has error: Worksheet name is "
                  "already in use.)");
    EXPECT_EQ(terminal, "");
    // The failed write leaves no file at the path.
    EXPECT_FALSE(fs::exists(path));
}

class FileExportTest : public test::StationDbTest {};

TEST_F(FileExportTest, AFailedExportLeavesTheTargetAsItWas) {
    ASSERT_NO_FATAL_FAILURE(Add(Station("Pump", "01V03")));
    Checked<StationRow> station = FindStation(*registry_, "Pump");
    ASSERT_TRUE(station.ok());
    // A folder of its own, so the listing holds only the files this test makes.
    const fs::path folder = dir_ / "out";
    fs::create_directory(folder);
    const fs::path target = folder / "Pump.kvp";
    test::WriteBytes(target, "a good file");
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    };

    // The station's table is gone.
    StationRow noTable = *station;
    // A node name with no table in the User Database, so the export fails while reading.
    noTable.nodeName = "Gone_01V03";
    Checked<Done> s = ExportStation(*user_, noTable, target.string(), ExportFormat::ParameterFile);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("was not exported"), std::string::npos) << s.error();
    // The workbook cannot be written (a text longer than a cell holds).
    SpreadsheetContent tooLong;
    tooLong.stationSheet = "Pump";
    // A 40000-character code exceeds the 32767 characters an xlsx cell can hold. The error names
    // row 2, the first row after the headings.
    tooLong.parameters.push_back({std::string(40000, 'x'), "", "", "", "", ""});
    const fs::path workbook = folder / "Pump.xlsx";
    // An existing workbook whose content must survive the failed write.
    test::WriteBytes(workbook, "a good workbook");
    Status cut = WriteSpreadsheet(workbook.string(), tooLong);
    ASSERT_FALSE(cut.ok());
    EXPECT_NE(cut.error().find("row 2"), std::string::npos) << cut.error();
    // The target is a folder: the rename fails.
    fs::create_directory(folder / "Dir.xlsx");
    s = ExportStation(*user_, *station, (folder / "Dir.xlsx").string(), ExportFormat::Spreadsheet);
    EXPECT_FALSE(s.ok());

    EXPECT_EQ(test::ReadBytes(target), "a good file");
    EXPECT_EQ(test::ReadBytes(workbook), "a good workbook");
    std::vector<std::string> names = listing();
    std::sort(names.begin(), names.end());
    // Only the three names are present, so no failed export left a temporary file behind.
    EXPECT_EQ(names, (std::vector<std::string>{"Dir.xlsx", "Pump.kvp", "Pump.xlsx"}));

    // And a working export replaces the file whole.
    ASSERT_TRUE(ExportStation(*user_, *station, target.string(), ExportFormat::ParameterFile).ok());
    Checked<ParameterFile> back = ReadParameterFile(target.string());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->values.size(), test::TableRows(*user_, "Pump_01V03").size());
    // After the successful export there are still three entries.
    EXPECT_EQ(listing().size(), 3u);
}

}  // namespace
}  // namespace velmora
