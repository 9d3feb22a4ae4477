// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/spreadsheet_export.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/files.h"
#include "base/text.h"

namespace velmora {

namespace {

// Spreadsheet sheet names are limited to 31 characters.
constexpr std::size_t kSheetNameCharacters = 31;
// Written into the device sheet as the device type.
constexpr char kDriveModel[] = "KVD7700";
constexpr char kParameterSheet[] = "Parameter";
constexpr char kReservedSheet[] = "Reserved";

// The order of these headings matches content.device, and that of the next ones matches
// ParameterCells.
constexpr std::array<const char*, 5> kDeviceHeadings = {
    "Device name", "Device type", "Firmware version", "Power capacity", "Device comment"};
constexpr std::array<const char*, 6> kParameterHeadings = {
    "Code", "Parameter name", "Min. value", "Max. value", "Current value", "Default value"};

// A UTF-8 continuation byte has the form 10xxxxxx.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The code point at text[i]; i moves past it. Only used on texts the store gave, which are
// UTF-8; a stray byte counts as one character.
char32_t NextCharacter(std::string_view text, std::size_t& i) {
    // A byte below 0xC0, whether ASCII or a stray continuation, is returned alone. The mask keeps
    // the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three extra bytes.
    // Worked example: E4 B8 AD gives 0x04, then 0x138, then 0x4E2D. A byte that is not a
    // continuation stops the decoding and is left for the next call.
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0xC0) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t c = lead & (0x3F >> extra);
    for (int k = 0; k < extra && i < text.size() && IsContinuation(text[i]); ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    return c;
}

// Code points in these ranges count as two columns in FittedWidth.
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// A text as a workbook's XML can hold it: well-formed UTF-8 (a stray byte becomes U+FFFD)
// without the characters XML forbids (the control characters but tab, line feed and carriage
// return, and U+FFFE and U+FFFF). A text from an older store may hold any of them, and one of
// them makes the whole workbook unreadable.
std::string WorkbookText(std::string_view text) {
    // ValidUtf8 runs first, so NextCharacter sees only whole sequences. A forbidden character is
    // dropped by skipping its whole byte range from start to i.
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const std::size_t start = i;
        const char32_t c = NextCharacter(valid, i);
        const bool forbidden =
            (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || c == 0xFFFE || c == 0xFFFF;
        if (!forbidden) out.append(valid, start, i - start);
    }
    return out;
}

// A sheet name that cleaning leaves empty falls back to SheetNameOf(""), which is "Sheet1".
SpreadsheetContent WorkbookTexts(SpreadsheetContent content) {
    content.stationSheet = WorkbookText(content.stationSheet);
    if (content.stationSheet.empty()) content.stationSheet = SheetNameOf("");
    content.exportTime = WorkbookText(content.exportTime);
    for (std::string& text : content.device)
        text = WorkbookText(text);
    for (ParameterCells& cells : content.parameters)
        for (std::string& text : cells)
            text = WorkbookText(text);
    return content;
}

// What the library writes on standard error while a workbook is made, caught so that it reaches
// neither the terminal nor the window's log but the reason of the failure it belongs to. The
// library has no other way to tell its reasons; one workbook is made at a time.
class LibraryMessages {
  public:
    // The lock is held for the object's whole life, so only one redirection exists at a time.
    // Earlier output is flushed to the real standard error first. If the temporary file, dup or
    // dup2 fails, the descriptor is put back, and the messages simply go where they went before.
    LibraryMessages() : lock_(Mutex()) {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = file_ ? ::dup(STDERR_FILENO) : -1;
        if (saved_ < 0 || ::dup2(::fileno(file_), STDERR_FILENO) < 0) Restore();
    }
    // The descriptor is restored before the file is closed, so standard error is never left on a
    // closed descriptor.
    ~LibraryMessages() {
        Restore();
        if (file_) std::fclose(file_);
    }
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // The lines caught, without the library's "[ERROR]: " marks, joined by "; ".
    std::string Take() {
        Restore();
        if (!file_) return {};
        std::string text, line;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            if (c != '\n') {
                line.push_back(static_cast<char>(c));
                continue;
            }
            Add(text, line);
            line.clear();
        }
        Add(text, line);
        return text;
    }

  private:
    // A single mutex shared by every instance, created on first use.
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    // A line such as "[ERROR]: cannot open" becomes "cannot open". A line without "]: " is only
    // trimmed, and lines left empty are dropped.
    static void Add(std::string& text, std::string line) {
        if (line.size() > 1 && line[0] == '[') {
            const std::size_t mark = line.find("]: ");
            if (mark != std::string::npos) line.erase(0, mark + 3);
        }
        line = Trim(line);
        if (!line.empty()) text += (text.empty() ? "" : "; ") + line;
    }
    // Setting saved_ to -1 makes later calls do nothing, so the constructor, Take and the
    // destructor can all call it.
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    // Declared first, so the lock is taken before the redirection and released only after the
    // destructor body has restored standard error.
    std::lock_guard<std::mutex> lock_;
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// The workbook and the reason of its first failure; every call after a failure does nothing.
class Workbook {
  public:
    // A null book from workbook_new records a failure, and every later call then does nothing.
    explicit Workbook(const std::string& path) : book_(workbook_new(path.c_str())) {
        if (!book_) Fail("cannot create the workbook");
    }
    ~Workbook() {
        // A workbook that was not closed is closed here, only to free it.
        if (book_) workbook_close(book_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Returns nullptr after any failure, and the callers check ok() before using the sheet.
    lxw_worksheet* AddSheet(const std::string& name) {
        if (!ok()) return nullptr;
        lxw_worksheet* sheet = workbook_add_worksheet(book_, name.c_str());
        if (!sheet) Fail("cannot add the sheet \"" + name + "\"");
        return sheet;
    }
    // The "@" number format makes the cells text, so codes and values are not read as numbers.
    lxw_format* Format(bool bold, lxw_format_alignments align, bool text) {
        if (!ok()) return nullptr;
        lxw_format* f = workbook_add_format(book_);
        if (bold) format_set_bold(f);
        format_set_align(f, static_cast<uint8_t>(align));
        if (text) format_set_num_format(f, "@");
        return f;
    }
    // Only the first failure is kept, because ok() is false afterwards.
    void Check(lxw_error e, const char* doing) {
        if (ok() && e != LXW_NO_ERROR) Fail(std::string(doing) + ": " + lxw_strerror(e));
    }
    // The book is closed even after an earlier failure, and that earlier reason is returned.
    // Nulling book_ keeps the destructor from closing it a second time.
    Status Close() {
        if (!book_) return Error{error_};
        lxw_error closed = workbook_close(book_);
        book_ = nullptr;
        Check(closed, "saving the workbook");
        if (!ok()) return Error{error_};
        return Status::Ok();
    }

    bool ok() const { return error_.empty(); }

  private:
    void Fail(std::string why) { error_ = std::move(why); }

    lxw_workbook* book_;
    std::string error_;
};

// Columns whose widths follow their texts.
class ColumnWidths {
  public:
    // The views point into the content and the headings, which must outlive Apply.
    explicit ColumnWidths(std::size_t columns) : plain_(columns), bold_(columns) {}
    void Add(std::size_t column, std::string_view text, bool bold) {
        (bold ? bold_ : plain_)[column].push_back(text);
    }
    // Worked example: a bold heading "Code" fits 4 × 1.2 + 2 = 6.8, and a longest plain cell of 10
    // columns fits 10 × 1.1 + 2 = 13. The column takes the larger value, 13.
    void Apply(Workbook& book, lxw_worksheet* sheet) const {
        for (std::size_t c = 0; c < plain_.size() && sheet; ++c) {
            const double width =
                std::max(FittedWidth(plain_[c], false), FittedWidth(bold_[c], true));
            if (width <= 0) continue;  // an empty column keeps the sheet's width
            book.Check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c),
                                            static_cast<lxw_col_t>(c), width, nullptr),
                       "setting a column width");
        }
    }

  private:
    std::vector<std::vector<std::string_view>> plain_, bold_;
};

// Row 1 is A1:E1 holding the title, and row 2 is B2:E2 holding the time, with A2 left empty. Row 3
// holds the headings and row 4 the device texts, one per column, five in all.
void DeviceSheet(Workbook& book, const SpreadsheetContent& content) {
    lxw_worksheet* sheet = book.AddSheet(content.stationSheet);
    lxw_format* title = book.Format(true, LXW_ALIGN_CENTER, false);
    lxw_format* time = book.Format(false, LXW_ALIGN_RIGHT, false);
    // Stops if the sheet or either format could not be made.
    if (!book.ok()) return;
    book.Check(worksheet_merge_range(sheet, 0, 0, 0, 4, "Device information", title),
               "writing A1:E1");
    book.Check(worksheet_merge_range(sheet, 1, 1, 1, 4, content.exportTime.c_str(), time),
               "writing B2:E2");
    ColumnWidths widths(5);
    for (std::size_t c = 0; c < 5; ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        book.Check(worksheet_write_string(sheet, 2, col, kDeviceHeadings[c], title),
                   "writing a heading");
        book.Check(worksheet_write_string(sheet, 3, col, content.device[c].c_str(), nullptr),
                   "writing the device information");
        widths.Add(c, kDeviceHeadings[c], true);
        widths.Add(c, content.device[c], false);
    }
    widths.Apply(book, sheet);
}

// Row 1 holds the headings, and each record takes one row from row 2 on. The row named in a
// failure is counted from 1, the way the spreadsheet numbers rows. After a failure the rows are
// still counted, but nothing more is written.
void ParameterSheet(Workbook& book, const SpreadsheetContent& content) {
    lxw_worksheet* sheet = book.AddSheet(kParameterSheet);
    lxw_format* heading = book.Format(true, LXW_ALIGN_CENTER, false);
    lxw_format* cell = book.Format(false, LXW_ALIGN_LEFT, true);
    if (!book.ok()) return;
    ColumnWidths widths(kParameterHeadings.size());
    for (std::size_t c = 0; c < kParameterHeadings.size(); ++c) {
        book.Check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                          kParameterHeadings[c], heading),
                   "writing a heading");
        widths.Add(c, kParameterHeadings[c], true);
    }
    lxw_row_t row = 1;
    for (const ParameterCells& cells : content.parameters) {
        for (std::size_t c = 0; c < cells.size() && book.ok(); ++c) {
            book.Check(worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c),
                                              cells[c].c_str(), cell),
                       Format("writing row %u", static_cast<unsigned>(row + 1)).c_str());
            widths.Add(c, cells[c], false);
        }
        ++row;
    }
    widths.Apply(book, sheet);
}

}  // namespace

// Counts characters rather than bytes, up to 31. A single-byte character from ":\/?*[]" becomes
// "_". An apostrophe at either end becomes "_", and a name equal, ignoring case, to the name of
// another sheet gets "_1". Worked examples: "Pump/1" gives "Pump_1", "parameter" gives
// "parameter_1", and "" gives "Sheet1".
std::string SheetNameOf(std::string_view stationName) {
    std::string name;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < stationName.size() && characters < kSheetNameCharacters;) {
        const std::size_t start = i;
        NextCharacter(stationName, i);
        const char c = stationName[start];
        // A step of one byte means an ASCII character, so a byte inside a multi-byte character is
        // never replaced.
        if (i - start == 1 && std::string_view(":\\/?*[]").find(c) != std::string_view::npos)
            name.push_back('_');
        else
            name.append(stationName.substr(start, i - start));
        ++characters;
    }
    if (name.empty()) return "Sheet1";
    if (name.front() == '\'') name.front() = '_';
    if (name.back() == '\'') name.back() = '_';
    for (const char* taken : {kParameterSheet, kReservedSheet, "History"})
        if (EqualsIgnoreCase(name, taken)) return name + "_1";
    return name;
}

// A 12-hour clock: hour 0 is shown as 12 AM and hour 13 as 1 PM. The modulo keeps the day and
// month indexes inside their arrays.
std::string ExportTimeText(std::time_t when) {
    static constexpr std::array<const char*, 7> kDays = {
        "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static constexpr std::array<const char*, 12> kMonths = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    std::tm t{};
    localtime_r(&when, &t);
    const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    return Format("%02d:%02d:%02d %s, %s, %s %02d, %d", hour12, t.tm_min, t.tm_sec,
                  t.tm_hour < 12 ? "AM" : "PM", kDays[static_cast<std::size_t>(t.tm_wday % 7)],
                  kMonths[static_cast<std::size_t>(t.tm_mon % 12)], t.tm_mday, t.tm_year + 1900);
}

// The cells follow the order of kParameterHeadings, using the English name and options.
ParameterCells ParameterCellsOf(const ParameterRecord& record, const OffWords& words,
                                int versionPosition) {
    const ListTexts t = MakeListTexts(record, record.optionsEN, words, versionPosition);
    return {record.code, record.nameEN, t.min, t.max, t.current, t.defaultValue};
}

// The node is cleaned before it is named, so the 31-character cut counts the cleaned text. The
// device texts stay raw here, and WriteSpreadsheet cleans them.
SpreadsheetContent MakeSpreadsheet(const StationRow& station,
                                   const std::vector<ParameterRecord>& rows, const OffWords& words,
                                   int versionPosition, std::time_t when) {
    SpreadsheetContent content;
    content.stationSheet = SheetNameOf(WorkbookText(station.node));
    content.exportTime = ExportTimeText(when);
    content.device = {station.node, kDriveModel, station.version, station.power, station.comment};
    content.parameters.reserve(rows.size());
    for (const ParameterRecord& r : rows)
        content.parameters.push_back(ParameterCellsOf(r, words, versionPosition));
    return content;
}

// Worked example: a text of three wide and two narrow characters takes 8 columns, so its width is
// 8 × 1.1 + 2 = 10.8.
double FittedWidth(const std::vector<std::string_view>& texts, bool bold) {
    std::size_t longest = 0;
    for (std::string_view text : texts) {
        std::size_t columns = 0;
        for (std::size_t i = 0; i < text.size();)
            columns += IsWide(NextCharacter(text, i)) ? 2 : 1;
        longest = std::max(longest, columns);
    }
    if (longest == 0) return 0;  // nothing to fit: the sheet's default width stays
    // A character of the default font is about as wide as the unit; bold runs wider, and the
    // cell keeps a margin on either side.
    return static_cast<double>(longest) * (bold ? 1.2 : 1.1) + 2;
}

// The messages are caught around the whole workbook. The inner lambda's scope ends before Take, so
// whatever the library writes while closing or freeing the book is caught too. Caught text is
// added only to a failure; after a success it is dropped.
Status WriteSpreadsheet(const std::string& path, const SpreadsheetContent& given) {
    const SpreadsheetContent content = WorkbookTexts(given);
    return ReplaceFileWith(path, [&content](const std::string& temporary) -> Status {
        LibraryMessages messages;
        Status closed = [&] {
            Workbook book(temporary);
            DeviceSheet(book, content);
            ParameterSheet(book, content);
            // The third sheet is left empty.
            book.AddSheet(kReservedSheet);
            return book.Close();
        }();
        const std::string said = messages.Take();
        if (!closed && !said.empty()) return Error{closed.error() + " (" + said + ")"};
        return closed;
    });
}

}  // namespace velmora
