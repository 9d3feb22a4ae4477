// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter list page without its widgets: the group tabs, the rows of a tab, the on-line
// and off-line edit of one parameter (the dialogs in between are the window's business), the
// limit cascade, the fault-record refresh and the page's timer housekeeping.
//
// Every exchange of the page is a foreground exchange: it clears NetworkConnected so that no
// background poll starts, waits for a poll already on the line to end, exchanges, and sets
// NetworkConnected again. A failed exchange shows message 23 and changes nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "comm/modbus.h"
#include "data/param_value.h"
#include "data/parameter_record.h"
#include "data/store.h"
#include "pages/option_choice.h"
#include "stations/station_context.h"

namespace velmora {

// ---- foreground exchanges --------------------------------------------------------------------

// How long a foreground exchange lets a background poll in flight end before it takes the line.
inline constexpr int kParameterSettleMs = 400;    // one parameter read or written
inline constexpr int kFaultRecordSettleMs = 300;  // the fault record
inline constexpr int kTerminalSettleMs = 200;     // the terminal functions E0.01..E0.05
// The part of those waits really slept, in percent; tests lower it to keep the suite quick.
inline std::atomic<int> PollSettlePercent{100};

// Talks to the converter right now: NetworkConnected and StationOnline are both set.
bool OnLine();

// One foreground exchange. The answer is returned when it has exactly `expectedCount` bytes;
// otherwise message 23 is shown and nothing is returned.
std::optional<ModbusAnswer> ForegroundExchange(const ModbusRequest& request, int settleMs,
                                               int expectedCount);

// One parameter read (7-byte answer) or written (8-byte answer) by the page.
std::optional<ModbusAnswer> ExchangeParameter(const ModbusRequest& request);

// The values of E0.01..E0.05 for the terminal-function list: read from the converter as one
// block when on line; from the station's table when off line or when that read failed.
Result<TerminalValues> ReadTerminalValues(const StationContext& station);

// ---- the page --------------------------------------------------------------------------------

// The words of the language in use for values where zero means off.
OffWords LanguageOffWords();

// A numeric row of the list.
struct EditableCell {
    std::string code;
    std::string minText;
    std::string maxText;
    std::string unit;  // "NULL" already cleared
    std::int32_t coefficient = 1;
    std::uint16_t attribute = 0;
};

// An option row of the list.
struct OptionCell {
    std::string code;
    std::uint16_t attribute = 0;
    std::string options;
};

// The seven columns of a list row: Index (never shown), code, name, Min, Max, Current, Default;
// and whether its value was changed off line since the station's last transfer.
struct PageRow {
    std::string index, code, name, min, max, current, defaultValue;
    bool offline = false;
};

// Tabs 0..10 are the standard groups; from this index on the customer groups follow.
inline constexpr int kStandardTabCount = 11;
inline constexpr int kFaultRecordTab = 9;  // "E4"

// What the dialog of an edit needs, and what the page needs back to finish the edit.
struct ParameterEdit {
    enum class Kind { None, Option, Numeric };
    Kind kind = Kind::None;
    int row = -1;
    std::string code;
    std::string caption;  // "<code>: <name>"
    // The row's current text when the dialog opens: on line, the converter's value just read;
    // the dialog's result is compared with it.
    std::string shown;
    bool online = false;
    int attribute = 0;
    std::string options;  // option parameters
    std::string unit;     // numeric parameters
    std::string minText, maxText;
    int coefficient = 1;
    // The value the dialog opens with: the option index (the option text for the three-digit
    // codes) or the numeric value text.
    std::string value;
};

class ParameterList {
  public:
    explicit ParameterList(StationContext station = {});

    void SetStation(StationContext station) { station_ = std::move(station); }
    const StationContext& station() const { return station_; }

    // The eleven standard group tabs and one per group column of the station's table.
    Status BuildTabs();
    const std::vector<std::string>& tabLabels() const { return tabs_; }

    // Fills the rows of a tab (the group's codes, or the group column's members) in table order.
    Status LoadRows(int tab);
    Status Reload() { return LoadRows(currentTab_); }
    int currentTab() const { return currentTab_; }
    const std::string& currentGroup() const { return group_; }

    const std::vector<PageRow>& rows() const { return rows_; }
    const std::vector<EditableCell>& editableCells() const { return editable_; }
    const std::vector<OptionCell>& comboCells() const { return combo_; }

    // Starts the edit of a row: the firmware check (a parameter the connected converter lacks is
    // refused with the system box), then on line the converter's value is read and, when it
    // differs, stored and shown. Kind None: nothing to edit.
    Result<ParameterEdit> BeginEdit(int row);
    // The option dialog closed with OK. Index -1 (nothing chosen) changes nothing; a text equal
    // to the one shown changes nothing; on line the index is written and stored only when the
    // write succeeded.
    Status FinishOptionEdit(const ParameterEdit& edit, int chosenIndex,
                            std::string_view chosenText);
    // The numeric dialog closed with OK: the result is written (on line) and stored, and a new
    // frequency limit clamps the parameters that depend on it.
    Status FinishNumericEdit(const ParameterEdit& edit, std::string_view resultText);

    // Reads E4.20..E4.22 from the converter and stores them; a failed read stores nothing.
    Status RefreshFaultRecord();

  private:
    // Sets the Current column of the rows showing `code`.
    void ShowCurrent(const std::string& code, const std::string& text);
    // Off line: records the code as changed since the last transfer and marks its row.
    Status NoteOfflineEdit(const std::string& code);
    Status RunCascade(std::string_view changedCode, const std::string& v, bool write);
    std::string CurrentText(const std::string& code, const std::string& unit, int coefficient,
                            int attribute, const std::string& value) const;

    StationContext station_;
    std::vector<std::string> tabs_;
    int currentTab_ = 0;
    std::string group_;
    std::vector<PageRow> rows_;
    std::vector<EditableCell> editable_;
    std::vector<OptionCell> combo_;
};

// ---- timer housekeeping ------------------------------------------------------------------------

struct PageButtons {
    bool faultRecord = false;    // on line and the E4 tab shown
    bool groupTransfer = false;  // on line and the converter stopped
};
PageButtons PageButtonStates(int currentTab);

// Consumes the page's notification flags. A changed station selection waits while the root is
// selected.
struct PageWork {
    bool buildTabs = false;
    bool loadRows = false;
};
PageWork TakePageNotifications(bool stationSelected);

}  // namespace velmora
