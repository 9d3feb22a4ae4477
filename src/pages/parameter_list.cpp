// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/parameter_list.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/text.h"
#include "comm/connection.h"
#include "data/param_value.h"
#include "data/parameter_table.h"
#include "data/version_gap.h"
#include "program/app_state.h"
#include "program/databases.h"
#include "program/language.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "stations/offline_edits.h"
#include "stations/station_snapshots.h"
#include "workflows/customer_groups.h"

namespace velmora {

namespace {

// Shown in the system error box when BeginEdit finds the code among the version differences.
constexpr char kUnsupportedParameterText[] =
    "The firmware version of the connected device did not support this parameter.";

// The eleven standard tabs: every group but S1, which the converter keeps to itself.
constexpr std::string_view kStandardGroups[kStandardTabCount] = {"b0", "b1", "S0", "S2", "S3", "E0",
                                                                 "E1", "E2", "E3", "E4", "H0"};

// Stored in this order from registers 0, 1, 2 of the fault-record block read.
constexpr const char* kFaultRecordCodes[kFaultRecordCount] = {"E4.20", "E4.21", "E4.22"};

// H0.10..H0.17 are set over the link; the converter's value is not read before editing them.
bool IsLinkCode(std::string_view code) {
    // Example: "H0.15" is true. "H0.18" and "H0.1" are false: the last character must be 0..7 and
    // the length exactly 5.
    return code.size() == 5 && code.substr(0, 4) == "H0.1" && code[4] >= '0' && code[4] <= '7';
}

void WaitForPollToEnd(int ms) {
    // The percent is clamped to 0..100 and integer division truncates. For example, 400 ms at 50
    // percent sleeps 200 ms, and at 0 percent nothing is slept.
    const int scaled = ms * std::clamp(PollSettlePercent.load(), 0, 100) / 100;
    if (scaled > 0) std::this_thread::sleep_for(std::chrono::milliseconds(scaled));
}

// The first group column with this name decides, through IsGroupMember on its value. A record
// without that column is not a member.
bool InGroupColumn(const ParameterRecord& r, std::string_view group) {
    for (const auto& [name, value] : r.groups)
        if (name == group) return IsGroupMember(value);
    return false;
}

// Only the error of the write result matters. The bool it carries is dropped, so a false result
// still counts as Ok.
Status Stored(Result<bool> r) {
    if (!r) return Error{r.error()};
    return Status::Ok();
}

// A value the converter acknowledged on line is part of the visit's record, as an upload's are.
Status KeepOnlineValue(Database& user, const std::string& table, std::string_view code,
                       const std::string& value) {
    // One snapshot per acknowledged value: keyed by the station's table name and holding only this
    // code and value.
    Snapshot edit;
    edit.station = table;
    edit.kind = SnapshotKind::OnlineEdit;
    edit.values = {{std::string(code), value}};
    return KeepSnapshot(user, std::move(edit));
}

}  // namespace

// The pair is handed to MakeListTexts, both for building rows and for formatting a single Current
// text.
OffWords LanguageOffWords() {
    return {LoadText("ID_MIN"), LoadText("ID_MINS8")};
}

// ---- foreground exchanges --------------------------------------------------------------------

bool OnLine() {
    return NetworkConnected && StationOnline;
}

std::optional<ModbusAnswer> ForegroundExchange(const ModbusRequest& request, int settleMs,
                                               int expectedCount) {
    // The flag is cleared before the wait, so the wait only has to outlast a poll already running
    // and no new one starts during it.
    NetworkConnected = false;
    WaitForPollToEnd(settleMs);
    const ModbusAnswer answer = Exchange(request);
    // Only an answer of exactly the expected byte count is accepted. A shorter or longer one is
    // treated as a failed exchange.
    const bool ok = answer.count == expectedCount;
    if (!ok) ShowMessage(kMsgTransmissionError);
    // Only a line still open is connected again: the online check may have dropped it
    // meanwhile, and a closed port shown as connected would stay so with no check running.
    ReconnectIfOpen();
    if (!ok) return std::nullopt;
    return answer;
}

std::optional<ModbusAnswer> ExchangeParameter(const ModbusRequest& request) {
    // Every function other than kFunctionWrite is taken as a one-register read, which answers in 7
    // bytes.
    const int expected = request.function() == kFunctionWrite ? 8 : 7;
    return ForegroundExchange(request, kParameterSettleMs, expected);
}

Result<TerminalValues> ReadTerminalValues(const StationContext& station) {
    TerminalValues values{};
    // When on line, one block read covers all terminals. The answer must carry two bytes per
    // register plus five framing bytes. Only the first five registers are copied, one per terminal
    // in E0.01..E0.05 order.
    if (OnLine()) {
        const ModbusRequest request =
            ModbusRequest::Read(station.address, kRegE0Block, kE0BlockCount);
        if (std::optional<ModbusAnswer> answer =
                ForegroundExchange(request, kTerminalSettleMs, 5 + 2 * kE0BlockCount)) {
            for (std::size_t k = 0; k < values.size(); ++k)
                values[k] = answer->Register(static_cast<int>(k));
            return values;
        }
        // A failed read has no values: the table's stand in.
    }
    // Without a valid station all values stay 0. With all zeros every function counts as free, so
    // BuildOptionList hides no option.
    if (!station.valid()) return values;
    for (std::size_t k = 0; k < values.size(); ++k) {
        Result<std::string> value =
            GetCurrentValue(*station.user, station.table, kTerminalCodes[k]);
        if (!value) return Error{value.error()};
        // The table keeps values as text, and the leading integer is the function number.
        values[k] = LeadingInt(*value);
    }
    return values;
}

// ---- the page --------------------------------------------------------------------------------

ParameterList::ParameterList(StationContext station) : station_(std::move(station)) {}

// The standard labels come first, so tab indexes 0..10 always mean the groups of kStandardGroups.
// Customer group labels are appended from index kStandardTabCount on. A station that is not valid
// gets only the standard ones.
Status ParameterList::BuildTabs() {
    tabs_.clear();
    const std::string word = LoadText("ID_Group");
    for (std::string_view group : kStandardGroups)
        tabs_.push_back(std::string(group) + " " + word);
    if (!station_.valid()) return Status::Ok();
    Result<std::vector<std::string>> groups = GroupColumns(*station_.user, station_.table);
    if (!groups) return Error{groups.error()};
    for (const std::string& group : *groups)
        tabs_.push_back(GroupListItem(group));
    return Status::Ok();
}

Status ParameterList::LoadRows(int tab) {
    rows_.clear();
    editable_.clear();
    combo_.clear();
    // The tab is remembered before any check, so Reload returns to it even when this load produced
    // no rows.
    currentTab_ = tab;
    const bool known = tab >= 0 && static_cast<std::size_t>(tab) < tabs_.size();
    group_ = known ? GroupNameOfItem(tabs_[static_cast<std::size_t>(tab)]) : std::string();
    // A tab index outside tabs_ leaves group_ empty and the page empty.
    if (!known || !station_.valid()) return Status::Ok();

    Result<std::vector<ParameterRecord>> records =
        ReadParameterTable(*station_.user, station_.table);
    if (!records) return Error{records.error()};
    const std::string nameColumn = LoadText("ID_ParaName");
    const std::string optionsColumn = LoadText("ID_ParaMemo");
    const OffWords words = LanguageOffWords();
    // The codes changed off line since the last transfer. A row is flagged when its code is in
    // this list.
    Result<std::vector<std::string>> offline = OfflineEdits(*station_.user, station_.table);
    if (!offline) return Error{offline.error()};

    for (const ParameterRecord& r : *records) {
        // On a standard tab a record belongs when the first two characters of its code equal the
        // group, so "E0.01" is on the "E0" tab. On a customer tab, membership comes from the group
        // column.
        const bool belongs =
            tab < kStandardTabCount ? r.code.substr(0, 2) == group_ : InGroupColumn(r, group_);
        if (!belongs) continue;
        const std::string& options = ParameterOptionsIn(r, optionsColumn);
        const ListTexts t = MakeListTexts(r, options, words, station_.versionPosition);
        rows_.push_back({std::to_string(r.index), r.code, ParameterNameIn(r, nameColumn), t.min,
                         t.max, t.current, t.defaultValue,
                         std::find(offline->begin(), offline->end(), r.code) != offline->end()});
        // Option records go to combo_ and all others to editable_. BeginEdit later finds a row's
        // cell by code, not by position.
        const auto attribute = static_cast<std::uint16_t>(r.attribute);
        if (r.IsOption()) {
            combo_.push_back({r.code, attribute, options});
        } else {
            editable_.push_back({r.code, r.minValue, r.maxValue,
                                 r.unit == "NULL" ? std::string() : r.unit, r.coefficient,
                                 attribute});
        }
    }
    return Status::Ok();
}

// A throwaway record carrying only the given fields and no options text is passed to
// MakeListTexts, so a single value is formatted as in the Current column without rereading the
// table.
std::string ParameterList::CurrentText(const std::string& code, const std::string& unit,
                                       int coefficient, int attribute,
                                       const std::string& value) const {
    ParameterRecord r;
    r.code = code;
    r.unit = unit;
    r.coefficient = coefficient;
    r.attribute = attribute;
    r.currentValue = value;
    return MakeListTexts(r, "", LanguageOffWords(), station_.versionPosition).current;
}

// The code is recorded in the database first. Rows are marked only after that succeeds, and every
// row with the code is marked.
Status ParameterList::NoteOfflineEdit(const std::string& code) {
    if (Status s = RecordOfflineEdits(*station_.user, station_.table, {code}); !s) return s;
    for (PageRow& row : rows_)
        if (row.code == code) row.offline = true;
    return Status::Ok();
}

void ParameterList::ShowCurrent(const std::string& code, const std::string& text) {
    // The rows may have been reloaded while a dialog was open: rows are found by their code.
    for (PageRow& row : rows_)
        if (row.code == code) row.current = text;
}

Result<ParameterEdit> ParameterList::BeginEdit(int row) {
    ParameterEdit edit;
    // An out-of-range row or a station that is not valid yields an edit of Kind None with row -1.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || !station_.valid()) return edit;
    const PageRow& shown = rows_[static_cast<std::size_t>(row)];
    edit.row = row;
    edit.code = shown.code;
    edit.caption = shown.code + ": " + shown.name;
    edit.shown = shown.current;

    // The version check runs only when the converter's firmware is later and a factory database is
    // present. A listed code is refused with an edit of Kind None.
    if (ConverterVersionIsLater() && station_.factory) {
        Result<bool> gap = IsParameterGap(*station_.factory, station_.versions.stationVersion,
                                          station_.versions.converterVersion,
                                          station_.versions.versionList, edit.code);
        if (!gap) return Error{gap.error()};
        if (*gap) {
            ShowError(kUnsupportedParameterText);
            return ParameterEdit{};
        }
    }
    // Taken once here. The finish methods use this flag, so a line lost in between still leads to
    // a write attempt that fails with message 23.
    edit.online = OnLine();

    Database& db = *station_.user;
    Result<std::string> stored = GetCurrentValue(db, station_.table, edit.code);
    if (!stored) return Error{stored.error()};
    // Built once and used by both the option and the numeric path.
    const ModbusRequest read = ModbusRequest::Read(station_.address, RegisterOfCode(edit.code), 1);

    auto combo = std::find_if(combo_.begin(), combo_.end(),
                              [&](const OptionCell& c) { return c.code == edit.code; });
    if (combo != combo_.end()) {
        edit.kind = ParameterEdit::Kind::Option;
        edit.attribute = combo->attribute;
        edit.options = combo->options;
        edit.value = *stored;
        if (!edit.online) return edit;
        std::optional<ModbusAnswer> answer = ExchangeParameter(read);
        if (!answer) return edit;  // message 23 shown; the dialog opens with the stored value
        // The register holds the option index. OptionValueText turns it into the form kept in the
        // table, which is text for three-digit codes.
        const int index = answer->Register(0);
        const std::string text = OptionValueText(edit.code, index);
        edit.value = text;
        std::optional<std::string> display;
        if (IsThreeDigitCode(edit.code)) {
            // The value is the option's own number, shown as it is stored.
            display = text;
        } else {
            const std::vector<std::string> names = SplitOptions(edit.options);
            if (std::optional<std::size_t> position =
                    ShownOptionPosition(edit.code, index, names.size(), station_.versionPosition))
                display = names[*position];
        }
        // The converter's value is the one in force: the operator's choice is compared with it.
        edit.shown = display.value_or("---");
        // When the converter agrees with the table nothing is stored. The row keeps its text and
        // only the edit carries the fresh display.
        if (text == *stored) return edit;
        // An index with no shown position displays "---". The table keeps its old value, so that
        // index is never written there.
        if (!display) {
            // An index the list does not know is shown, never stored.
            ShowCurrent(edit.code, edit.shown);
            return edit;
        }
        // The converter's value replaces the stored one, and the row follows only after the store
        // succeeded.
        if (Status s = Stored(SetCurrentValue(db, station_.table, edit.code, text)); !s)
            return Error{s.error()};
        ShowCurrent(edit.code, *display);
        return edit;
    }

    auto numeric = std::find_if(editable_.begin(), editable_.end(),
                                [&](const EditableCell& c) { return c.code == edit.code; });
    // A code in neither cell list has nothing to edit.
    if (numeric == editable_.end()) return ParameterEdit{};
    edit.kind = ParameterEdit::Kind::Numeric;
    edit.attribute = numeric->attribute;
    edit.unit = numeric->unit;
    edit.minText = numeric->minText;
    edit.maxText = numeric->maxText;
    edit.coefficient = numeric->coefficient;
    // Version codes open in VersionText form, for both the stored and the read value.
    auto opening = [&](const std::string& value) {
        return IsVersionCode(edit.code) ? VersionText(value) : value;
    };
    edit.value = opening(*stored);
    if (!edit.online) return edit;
    // Link codes on line skip the read and open with "0".
    if (IsLinkCode(edit.code)) {
        // Nothing is read: the dialog opens with its own initial value.
        edit.value = std::string(1, '0');
        return edit;
    }
    std::optional<ModbusAnswer> answer = ExchangeParameter(read);
    if (!answer) return edit;  // message 23 shown; the dialog opens with the stored value
    // The raw register is turned into text using the parameter's coefficient and attribute. Only a
    // value that differs from the stored one is stored, and the row updated.
    const std::string text = RegisterToText(edit.code, edit.coefficient, edit.attribute,
                                            static_cast<std::uint16_t>(answer->Register(0)));
    edit.value = opening(text);
    edit.shown = CurrentText(edit.code, edit.unit, edit.coefficient, edit.attribute, text);
    if (text != *stored) {
        if (Status s = Stored(SetCurrentValue(db, station_.table, edit.code, text)); !s)
            return Error{s.error()};
        ShowCurrent(edit.code, edit.shown);
    }
    return edit;
}

Status ParameterList::FinishOptionEdit(const ParameterEdit& edit, int chosenIndex,
                                       std::string_view chosenText) {
    if (edit.kind != ParameterEdit::Kind::Option || !station_.valid()) return Status::Ok();
    // Nothing chosen: there is no value to send or keep.
    if (chosenIndex < 0 || chosenText == edit.shown) return Status::Ok();
    const std::string text = OptionValueText(edit.code, chosenIndex);
    if (edit.online) {
        // Option values are converted with coefficient 1 and the option bit added to the
        // attribute.
        Result<std::uint16_t> value =
            TextToRegister(edit.code, 1, edit.attribute | kAttrOption, text);
        if (!value) return Error{value.error()};
        const ModbusRequest write =
            ModbusRequest::Write(station_.address, RegisterOfCode(edit.code), *value);
        // The exchange already showed message 23. Returning Ok here keeps the table and row
        // unchanged.
        if (!ExchangeParameter(write)) return Status::Ok();  // message 23 shown, nothing stored
    }
    if (Status s = Stored(SetCurrentValue(*station_.user, station_.table, edit.code, text)); !s)
        return s;
    ShowCurrent(edit.code, std::string(chosenText));
    // An off-line change is marked for the next transfer. An on-line one is kept as an online-edit
    // snapshot.
    if (!edit.online) return NoteOfflineEdit(edit.code);
    return KeepOnlineValue(*station_.user, station_.table, edit.code, text);
}

Status ParameterList::FinishNumericEdit(const ParameterEdit& edit, std::string_view resultText) {
    if (edit.kind != ParameterEdit::Kind::Numeric || !station_.valid()) return Status::Ok();
    // A result equal to the opening text sends and stores nothing, and runs no cascade.
    if (resultText == edit.shown) return Status::Ok();
    const std::string result(resultText);
    if (edit.online) {
        Result<std::uint16_t> value = TextToRegister(edit.code, edit.coefficient, result);
        if (!value) return Error{value.error()};
        const ModbusRequest write =
            ModbusRequest::Write(station_.address, RegisterOfCode(edit.code), *value);
        // A failed write keeps the stored value and runs no cascade.
        if (!ExchangeParameter(write)) return Status::Ok();
    }
    if (Status s = Stored(SetCurrentValue(*station_.user, station_.table, edit.code, result)); !s)
        return s;
    ShowCurrent(edit.code,
                CurrentText(edit.code, edit.unit, edit.coefficient, edit.attribute, result));
    if (Status s = edit.online ? KeepOnlineValue(*station_.user, station_.table, edit.code, result)
                               : NoteOfflineEdit(edit.code);
        !s)
        return s;
    // Runs after the changed value itself is stored, with the same on-line flag. Off line, every
    // clamped dependent is marked as an off-line edit too.
    return RunCascade(edit.code, result, edit.online);
}

Status ParameterList::RunCascade(std::string_view changedCode, const std::string& v, bool write) {
    // LimitCascade names the dependents of the changed code. A code with none returns at once,
    // without reading the table.
    const std::vector<CascadeStep> steps = LimitCascade(changedCode);
    if (steps.empty()) return Status::Ok();
    Database& db = *station_.user;
    // The table is read once, for each dependent's coefficient, attribute and unit.
    Result<std::vector<ParameterRecord>> records = ReadParameterTable(db, station_.table);
    if (!records) return Error{records.error()};
    std::string notWritten, notTaken;
    for (const CascadeStep& step : steps) {
        auto record = std::find_if(records->begin(), records->end(),
                                   [&](const ParameterRecord& r) { return r.code == step.code; });
        // A dependent missing from this station's table is skipped.
        if (record == records->end()) continue;
        Result<std::string> current = GetCurrentValue(db, station_.table, step.code);
        if (!current) return Error{current.error()};
        // ClampApplies compares the dependent's stored value with v in the step's direction.
        // Dependents it rejects keep their value and are neither written nor marked.
        if (!ClampApplies(step.direction, *current, v)) continue;

        // The dependent takes v in its own scale: its coefficient's decimals, its unit.
        const int coefficient = record->coefficient;
        const std::string text = RawToText(ScaleToRaw(v, coefficient), coefficient);
        // On line the table follows the converter: a dependent is stored only once the
        // converter has taken its new value (a failed write has shown message 23).
        std::string stored = text;
        if (write) {
            Result<std::uint16_t> value =
                TextToRegister(record->code, coefficient, record->attribute, text);
            // A conversion failure is collected with its message, and the loop goes on with the
            // next dependent.
            if (!value) {
                notWritten += "\n" + record->code + ": " + value.error();
                continue;
            }
            const int reg = RegisterOfCode(record->code);
            // Each failed exchange shows message 23 itself, so one dependent can show it twice:
            // once for the write and once for the read-back.
            if (!ExchangeParameter(ModbusRequest::Write(station_.address, reg, *value))) {
                // A spoilt or lost answer does not say the write was refused: what the
                // converter holds now is asked once, and that is stored.
                std::optional<ModbusAnswer> held =
                    ExchangeParameter(ModbusRequest::Read(station_.address, reg, 1));
                if (!held) {
                    notWritten += "\n" + record->code;
                    continue;
                }
                stored = RegisterToText(record->code, coefficient, record->attribute,
                                        static_cast<std::uint16_t>(held->Register(0)));
                // The held value is stored either way. Only a value differing from the clamped one
                // is reported.
                if (stored != text) notTaken += "\n" + record->code + ": " + stored;
            }
        }
        // A database error ends the cascade here; dependents handled earlier stay stored.
        if (Status s = Stored(SetCurrentValue(db, station_.table, step.code, stored)); !s) return s;
        if (Status s = write ? KeepOnlineValue(db, station_.table, step.code, stored)
                             : NoteOfflineEdit(std::string(step.code));
            !s)
            return s;
        const std::string unit = record->unit == "NULL" ? std::string() : record->unit;
        ShowCurrent(record->code,
                    CurrentText(record->code, unit, coefficient, record->attribute, stored));
    }
    // Problems are gathered over all steps and shown in at most two boxes after the loop. The
    // method still returns Ok.
    if (!notWritten.empty())
        ShowError("These parameters depend on " + std::string(changedCode) +
                  ", but the converter did not confirm their new values, so the table keeps "
                  "their old ones:" +
                  notWritten);
    if (!notTaken.empty())
        ShowError("These parameters depend on " + std::string(changedCode) +
                  ", but the converter kept another value, which the table now holds:" + notTaken);
    return Status::Ok();
}

Status ParameterList::RefreshFaultRecord() {
    // Nothing here checks OnLine. PageButtonStates enables the fault-record button only on line.
    if (!station_.valid()) return Status::Ok();
    const ModbusRequest request =
        ModbusRequest::Read(station_.address, kRegFaultRecord, kFaultRecordCount);
    std::optional<ModbusAnswer> answer =
        ForegroundExchange(request, kFaultRecordSettleMs, 5 + 2 * kFaultRecordCount);
    if (!answer) return Status::Ok();  // message 23 shown; the stored record stays
    // The three values describe one fault: they are stored together or not at all.
    Result<Transaction> transaction = Transaction::Begin(*station_.user);
    if (!transaction) return Error{transaction.error()};
    Snapshot record;
    record.station = station_.table;
    record.kind = SnapshotKind::FaultRecord;
    for (int k = 0; k < kFaultRecordCount; ++k) {
        // Each register is stored as its decimal text.
        const std::string value = Format("%d", answer->Register(k));
        if (Status s = Stored(
                SetCurrentValue(*station_.user, station_.table, kFaultRecordCodes[k], value));
            !s)
            return s;
        record.values.push_back({kFaultRecordCodes[k], value});
    }
    // The snapshot is written in the same transaction as the three values.
    if (Status s = KeepSnapshot(*station_.user, std::move(record)); !s) return s;
    if (Status s = transaction->Commit(); !s) return s;
    // Rows are reloaded after the commit so the E4 tab shows the new record.
    return Reload();
}

// ---- timer housekeeping ------------------------------------------------------------------------

PageButtons PageButtonStates(int currentTab) {
    PageButtons b;
    const bool online = OnLine();
    // kFaultRecordTab is 9, the "E4" tab, where E4.20..E4.22 are listed.
    b.faultRecord = online && currentTab == kFaultRecordTab;
    b.groupTransfer = online && !ConverterRunning;
    return b;
}

PageWork TakePageNotifications(bool stationSelected) {
    PageWork work;
    // exchange(false) reads and clears a flag in one step, so each notification is handled once.
    // With no station selected, the selection flag is left set and is handled after a station is
    // selected.
    if (stationSelected && StationSelectionChanged.exchange(false)) {
        work.buildTabs = true;
        work.loadRows = true;
    }
    // Several flags set at once merge into a single reload.
    if (UploadFinished.exchange(false)) work.loadRows = true;
    if (ParameterPageShown.exchange(false)) work.loadRows = true;
    return work;
}

}  // namespace velmora
