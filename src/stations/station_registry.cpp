// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/station_registry.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "data/identifier.h"
#include "data/parameter_record.h"
#include "data/parameter_table.h"
#include "data/value_text.h"
#include "program/language.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "stations/module_file.h"
#include "stations/offline_edits.h"

namespace velmora {

// The NodePower values a new station may have; IsSinglePhase tells their phase by the "single"
// prefix, and ModuleFile::Value is looked up by them.
const std::vector<std::string> kPowerCapacities = {
    "single phase_0.4kW", "single phase_0.75kW", "single phase_1.5kW",
    "single phase_2.2kW", "three phase_0.4kW",   "three phase_0.75kW",
    "three phase_1.5kW",  "three phase_2.2kW",   "three phase_4.0kW"};

// Codes whose values CreateParameterTable takes from the module file for the station's power
// instead of from the template; every one of them must be found there.
const std::vector<std::string> kPowerDependentCodes = {"b0.20", "S2.01", "S2.02", "S2.03", "S2.04",
                                                       "S2.05", "S2.10", "S2.11", "S2.12", "S2.13",
                                                       "S2.14", "S2.23", "S3.20", "E4.02"};

namespace {

constexpr std::size_t kMaxNameCharacters = 20;
constexpr std::size_t kMaxCommentCharacters = 120;
constexpr int kLowestAddress = 1;
// The address range ValidateNewStation accepts.
constexpr int kHighestAddress = 247;
// "_" and the five-character version that end every station table name.
constexpr std::size_t kVersionSuffixCharacters = 6;

// Byte offset where the last `count` characters of a UTF-8 text begin; npos when the text is
// shorter.
std::size_t OffsetOfLast(const std::string& text, std::size_t count) {
    // Walks back from the end, counting only bytes that are not UTF-8 continuation bytes
    // (10xxxxxx), i.e. the first byte of each character. Trace "Pump_01V03", count 6: the sixth
    // such byte from the end is at index 4, the '_'.
    std::size_t seen = 0;
    for (std::size_t i = text.size(); i > 0; --i) {
        if ((static_cast<unsigned char>(text[i - 1]) & 0xC0) != 0x80 && ++seen == count)
            return i - 1;
    }
    return std::string::npos;
}

bool HasStationParts(const std::string& tableName) {
    // More than six characters guarantees at least one name character before the suffix; the '_'
    // may stand anywhere, since NamePart and VersionPart cut by position only.
    return tableName.find('_') != std::string::npos &&
           CharacterCount(tableName) > kVersionSuffixCharacters;
}

std::string Text(const TableData& data, const Row& row, const char* column) {
    int at = data.ColumnIndex(column);
    // A missing column reads as empty text, not as an error.
    if (at < 0) return std::string();
    return DatabaseValueToText(row.cells[static_cast<std::size_t>(at)]);
}

// Clears the deletion mark however the deletion ends.
class RunningMark {
  public:
    explicit RunningMark(bool& mark) : mark_(mark) { mark_ = true; }
    ~RunningMark() { mark_ = false; }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

  private:
    bool& mark_;
};

}  // namespace

Result<bool> StationLimitReached(Database& userDb, const std::optional<StationLine>& line) {
    // Without a line of its own the station is counted on the settings in force, as AddStation
    // does.
    Result<StationLine> on = line ? Result<StationLine>(*line) : LineInForce(userDb);
    if (!on) return Error{on.error()};
    Result<int> stations = StationsOnPort(userDb, on->port);
    if (!stations) return Error{stations.error()};
    return *stations >= kMaxStations;
}

std::string TrimStationName(std::string_view entered) {
    // The no-break and ideographic spaces are matched as whole UTF-8 sequences, so trimming never
    // cuts a multi-byte character apart.
    static constexpr std::string_view kBlanks[] = {" ", "\t", "\r", "\n", "\u00A0", "\u3000"};
    auto blankAtStart = [&](std::string_view t) -> std::size_t {
        for (std::string_view b : kBlanks)
            if (t.substr(0, b.size()) == b) return b.size();
        return 0;
    };
    auto blankAtEnd = [&](std::string_view t) -> std::size_t {
        for (std::string_view b : kBlanks)
            if (t.size() >= b.size() && t.substr(t.size() - b.size()) == b) return b.size();
        return 0;
    };
    std::string_view t = entered;
    while (std::size_t n = blankAtStart(t))
        t.remove_prefix(n);
    while (std::size_t n = blankAtEnd(t))
        t.remove_suffix(n);
    return std::string(t);
}

std::string StationComment(std::string_view entered) {
    return WithoutControlCharacters(entered);
}

std::string NamePart(const std::string& tableName) {
    if (!HasStationParts(tableName)) return std::string();
    // "Pump_01V03" gives "Pump"; a table without station parts gives an empty name.
    return tableName.substr(0, OffsetOfLast(tableName, kVersionSuffixCharacters));
}

std::string VersionPart(const std::string& tableName) {
    if (!HasStationParts(tableName)) return std::string();
    // The last five characters: "Pump_01V03" gives "01V03".
    return tableName.substr(OffsetOfLast(tableName, kVersionSuffixCharacters - 1));
}

Result<bool> StationNameFreeInAnyVersion(Database& userDb, const std::string& name) {
    Result<std::vector<std::string>> tables = userDb.TableNames();
    if (!tables) return Error{tables.error()};
    for (const std::string& t : *tables)
        if (HasStationParts(t) && EqualsIgnoreCase(TrimStationName(NamePart(t)), name))
            return false;
    return true;
}

bool IsSinglePhase(const std::string& power) {
    // compare with a length past the end of a shorter text stops at its end and only yields "not
    // equal", so short texts are simply not single phase.
    return power.compare(0, 6, "single") == 0;
}

bool FixedPhaseLimits(const std::string& power, const std::string& code, std::string& minValue,
                      std::string& maxValue) {
    struct Limits {
        const char* code;
        const char* singleMin;
        const char* singleMax;
        const char* threeMin;
        const char* threeMax;
    };
    // Only these three power-dependent codes get fixed limits; the others keep the limits of the
    // source row. E.g. "single phase_1.5kW" with E4.02 gives 300..390, any three phase power
    // 600..885.
    static constexpr Limits kLimits[] = {
        {"b0.20", "200", "240", "380", "480"},
        {"E4.02", "300", "390", "600", "885"},
        {"S3.20", "300", "390", "600", "885"},
    };
    for (const Limits& l : kLimits) {
        if (code != l.code) continue;
        bool single = IsSinglePhase(power);
        minValue = single ? l.singleMin : l.threeMin;
        maxValue = single ? l.singleMax : l.threeMax;
        return true;
    }
    return false;
}

bool IsPowerDependentCode(const std::string& code) {
    return std::find(kPowerDependentCodes.begin(), kPowerDependentCodes.end(), code) !=
           kPowerDependentCodes.end();
}

StationRegistry::StationRegistry(Database& userDb, Database& defaultDb)
    : user_(userDb), default_(defaultDb) {}

Result<std::vector<StationRow>> StationRegistry::Stations() {
    Result<TableData> data = user_.ReadTable(kNodeTable);
    if (!data) return Error{data.error()};
    // addressValue keeps its default when NodeAddress is missing; an integer cell is taken as it
    // is, a text cell through LeadingInt.
    int addressAt = data->ColumnIndex("NodeAddress");
    std::vector<StationRow> stations;
    for (const Row& row : data->rows) {
        StationRow s;
        s.nodeName = Text(*data, row, "NodeName");
        s.address = Text(*data, row, "NodeAddress");
        if (addressAt >= 0) {
            const Cell& a = row.cells[static_cast<std::size_t>(addressAt)];
            s.addressValue = a.kind == Cell::Kind::Integer ? static_cast<int>(a.integer)
                                                           : static_cast<int>(LeadingInt(a.text));
        }
        s.version = Text(*data, row, "NodeVersion");
        s.power = Text(*data, row, "NodePower");
        s.parameter = Text(*data, row, "NodeParameter");
        s.comment = Text(*data, row, "NodeComment");
        s.node = Text(*data, row, "Node");
        stations.push_back(std::move(s));
    }
    return stations;
}

bool StationRegistry::CheckStationLimit(const std::optional<StationLine>& line) {
    Result<bool> reached = StationLimitReached(user_, line);
    // Errors are shown here and turned into false, so a caller only needs to stop.
    if (!reached) {
        ShowError(reached.error());
        return false;
    }
    if (*reached) {
        ShowMessage(kMsgStationLimit);
        return false;
    }
    return true;
}

Status StationRegistry::ValidateNewStation(const NewStation& s) {
    // Names and comments come from the command line and from files anybody can write: text
    // that is not UTF-8 would be stored as it is and break every file it is exported to.
    if (!IsValidUtf8(s.name)) return Error{LoadText("ID_SLAVE_NAME_NOT_UTF8", {Visible(s.name)})};
    // Checked before the blanks rule, so a name of blanks only is reported as empty rather than as
    // having blanks at its ends.
    if (TrimStationName(s.name).empty()) return Error{LoadText("ID_SLAVE_NAME_EMPTY")};
    if (HasControlCharacter(s.name))
        return Error{LoadText("ID_SLAVE_NAME_CONTROL", {Visible(s.name)})};
    // Names with blanks at their ends are refused, not trimmed: StationNameInUse and NamePart
    // comparisons trim, so a stored untrimmed name would clash with its trimmed twin.
    if (TrimStationName(s.name) != s.name) return Error{LoadText("ID_SLAVE_NAME_BLANKS", {s.name})};
    if (CharacterCount(s.name) > kMaxNameCharacters)
        return Error{
            LoadText("ID_SLAVE_NAME_TOO_LONG", {s.name, std::to_string(kMaxNameCharacters)})};
    if (Status ok = CheckIdentifier(s.name); !ok) return ok;
    if (!IsValidUtf8(s.comment))
        return Error{LoadText("ID_SLAVE_COMMENT_NOT_UTF8", {Visible(s.comment)})};

    // The version must be in the Default Database's list; CreateParameterTable later reads the
    // template table named by that version.
    Result<std::vector<std::string>> versions = LoadVersionList(default_);
    if (!versions) return Error{versions.error()};
    if (std::find(versions->begin(), versions->end(), s.version) == versions->end()) {
        std::string known;
        for (const std::string& v : *versions)
            known += (known.empty() ? "" : ", ") + v;
        return Error{LoadText("ID_SLAVE_VERSION_UNSUPPORTED", {Visible(s.version), known})};
    }
    if (std::find(kPowerCapacities.begin(), kPowerCapacities.end(), s.power) ==
        kPowerCapacities.end()) {
        std::string known;
        for (const std::string& p : kPowerCapacities)
            known += (known.empty() ? "\"" : ", \"") + p + "\"";
        return Error{LoadText("ID_SLAVE_POWER_UNKNOWN", {Visible(s.power), known})};
    }
    // Only plain digits: "+5", " 5" and "0x10" are refused, while "007" passes as 7.
    bool digits =
        !s.address.empty() && s.address.find_first_not_of("0123456789") == std::string::npos;
    long long address = digits ? LeadingInt(s.address) : 0;
    if (!digits || address < kLowestAddress || address > kHighestAddress)
        return Error{LoadText(
            "ID_SLAVE_ADDRESS_RANGE",
            {Visible(s.address), std::to_string(kLowestAddress), std::to_string(kHighestAddress)})};
    // Length is measured after control characters are removed, i.e. on the text AddStation stores.
    if (CharacterCount(StationComment(s.comment)) > kMaxCommentCharacters)
        return Error{
            LoadText("ID_SLAVE_COMMENT_TOO_LONG", {std::to_string(kMaxCommentCharacters)})};

    Result<bool> inUse = StationNameInUse(s.name);
    if (!inUse) return Error{inUse.error()};
    if (*inUse) return Error{LoadText("ID_MESBOX_6")};
    // The store compares table names without regard to letter case, so "pump" of version 01V03
    // cannot live beside Pump_01V03 even though the names differ.
    const std::string table = s.name + "_" + s.version;
    Result<bool> taken = user_.HasTable(table);
    if (!taken) return Error{taken.error()};
    if (*taken) return Error{LoadText("ID_SLAVE_TABLE_CASE", {table})};

    // The parameter file is named without its version; the table "file_version" of the new
    // station's version must exist in the User Database.
    if (!s.source.parameterFile.empty()) {
        if (Status ok = CheckIdentifier(s.source.parameterFile); !ok) return ok;
        Result<bool> exists = user_.HasTable(s.source.parameterFile + "_" + s.version);
        if (!exists) return Error{exists.error()};
        if (!*exists)
            return Error{
                LoadText("ID_SLAVE_NO_PARAMETER_FILE", {s.source.parameterFile, s.version})};
    }
    if (s.line)
        if (Status ok = ValidateStationLine(*s.line); !ok) return ok;
    return Status::Ok();
}

// The limit is the caller's, not kMaxStations, and it is checked inside the transaction after
// validation.
Status StationRegistry::AddStation(const NewStation& s, ModuleValues module, int limit) {
    // Checked and written as one transaction, which holds the file's write lock from its start:
    // another program adding a station meanwhile cannot take the name or the last place.
    Result<Transaction> tx = Transaction::Begin(user_);
    if (!tx) return Error{LoadText("ID_SLAVE_NOT_CREATED", {Visible(s.name), tx.error()})};
    if (Status ok = ValidateNewStation(s); !ok) return ok;
    Result<StationLine> line = s.line ? Result<StationLine>(*s.line) : LineInForce(user_);
    if (!line) return Error{line.error()};
    Result<int> onLine = StationsOnPort(user_, line->port);
    if (!onLine) return Error{onLine.error()};
    // E.g. with a limit of 3 and 3 stations already on the port, the station is refused.
    if (*onLine >= limit) return Error{OkMessageText(kMsgStationLimit)};
    // Both NodeName and NodeParameter receive the table name "name_version"; Node alone holds the
    // plain name, which SelectStation looks up.
    const std::string table = s.name + "_" + s.version;

    Result<long long> row =
        user_.InsertRow(kNodeTable, {{"NodeName", Cell::Text(table)},
                                     {"NodeAddress", Cell::Text(s.address)},
                                     {"NodeVersion", Cell::Text(s.version)},
                                     {"NodePower", Cell::Text(s.power)},
                                     {"NodeParameter", Cell::Text(table)},
                                     {"NodeComment", Cell::Text(StationComment(s.comment))},
                                     {"Node", Cell::Text(s.name)}});
    if (!row) return Error{LoadText("ID_SLAVE_NOT_CREATED", {s.name, row.error()})};
    // Only a station with a line of its own gets a StationLine row; the others follow the settings
    // in force.
    if (s.line)
        if (Status stored = SetStationLine(user_, table, *s.line); !stored)
            return Error{LoadText("ID_SLAVE_NOT_CREATED", {s.name, stored.error()})};
    if (Status made = CreateParameterTable(table, s.source, s.power, s.address, module); !made)
        return Error{LoadText("ID_SLAVE_NOT_CREATED", {s.name, made.error()})};
    if (Status saved = tx->Commit(); !saved)
        return Error{LoadText("ID_SLAVE_NOT_CREATED", {s.name, saved.error()})};

    // These are set only after the commit succeeded, so a failed add leaves them as they were.
    lastAddedName = s.name;
    lastAddedAddress = static_cast<int>(LeadingInt(s.address));
    StationAdded = true;
    StationListChanged = true;
    return Status::Ok();
}

Status StationRegistry::CreateParameterTable(const std::string& table, const StationSource& source,
                                             const std::string& power, const std::string& address,
                                             ModuleValues module) {
    if (Status ok = CheckIdentifier(table); !ok) return ok;
    // The version comes from the table name, e.g. "01V03" from "Pump_01V03"; it selects the source
    // table.
    const std::string version = VersionPart(table);
    if (version.empty())
        return Error{"\"" + table + "\" is not a station table name (name, \"_\", version)."};
    const bool fromFile = !source.parameterFile.empty();
    // A parameter file is read from the User Database as "file_version"; otherwise the Default
    // Database's template named by the version alone is used.
    Database& sourceDb = fromFile ? user_ : default_;
    const std::string sourceTable = fromFile ? source.parameterFile + "_" + version : version;

    Result<TableData> data = sourceDb.ReadTable(sourceTable);
    if (!data) return Error{data.error()};
    // Maps each fixed column to its position in the source; fields are later built in this same
    // order, so fields[i] is fixed column i (1 the code, 2 and 3 the limits, 4 and 5 the values
    // set below).
    int at[kFixedParameterColumnCount];
    for (int i = 0; i < kFixedParameterColumnCount; ++i) {
        at[i] = data->ColumnIndex(kParameterColumns[i]);
        if (at[i] < 0)
            return Error{"The table \"" + sourceTable + "\" of \"" + sourceDb.path() +
                         "\" has no column " + kParameterColumns[i] +
                         ", so it is not a parameter table."};
    }
    // Customer function groups travel with a parameter file only; a factory template has none.
    std::vector<std::string> groups;
    // The group columns are those after the fixed ones, kept in the source's order.
    if (fromFile)
        for (std::size_t c = kFixedParameterColumnCount; c < data->columns.size(); ++c)
            groups.push_back(data->columns[c].name);

    // Every power-dependent value is looked up before anything is written: a station is never
    // created with an empty one, and the operator learns every missing key at once.
    Result<ModuleFile> moduleFile = ModuleFile::Load(AppState::Get().Paths().moduleFile);
    if (!moduleFile) return Error{moduleFile.error()};
    std::map<std::string, std::string> moduleValues;
    std::string missing;
    for (const std::string& code : kPowerDependentCodes) {
        Result<std::string> value = moduleFile->Value(power, code);
        if (value)
            moduleValues[code] = *value;
        else
            missing += (missing.empty() ? "" : "\n") + value.error();
    }
    if (!missing.empty()) return Error{missing};

    Result<Transaction> tx = Transaction::Begin(user_);
    if (!tx) return Error{tx.error()};
    if (Status made = CreateEmptyParameterTable(user_, table, groups); !made) return made;

    const int codeAt = at[1];
    // Per row the value at position 4 is set in order: module value, then the source's current
    // value, then the address for H0.03, so a later step overrides an earlier one.
    for (const Row& row : data->rows) {
        std::vector<Field> fields;
        fields.reserve(kFixedParameterColumnCount + groups.size());
        for (int i = 0; i < kFixedParameterColumnCount; ++i)
            fields.emplace_back(kParameterColumns[i], row.cells[static_cast<std::size_t>(at[i])]);
        auto set = [&fields](int column, std::string text) {
            fields[static_cast<std::size_t>(column)].second = Cell::Text(std::move(text));
        };
        const std::string code = DatabaseValueToText(row.cells[static_cast<std::size_t>(codeAt)]);
        if (IsPowerDependentCode(code)) {
            std::string minValue, maxValue;
            if (FixedPhaseLimits(power, code, minValue, maxValue)) {
                set(2, minValue);
                set(3, maxValue);
            }
            // Every power-dependent code has an entry here, since any missing one returned above.
            const std::string& value = moduleValues[code];
            set(4, value);
            if (module == ModuleValues::CurrentAndDefault) set(5, value);
        }
        if (auto value = source.currentValues.find(code); value != source.currentValues.end())
            set(4, value->second);
        if (code == "H0.03") set(4, address);
        // Group cells are copied by position, matching the order in which the group names were
        // gathered.
        for (std::size_t g = 0; g < groups.size(); ++g)
            fields.emplace_back(groups[g], row.cells[kFixedParameterColumnCount + g]);
        Result<long long> added = user_.InsertRow(table, fields);
        if (!added) return Error{added.error()};
    }
    return tx->Commit();
}

Result<bool> StationRegistry::DeleteSelectedStation() {
    // A second call while a deletion is running returns false at once, without asking.
    if (deletionRunning_) return false;
    // The question names the station it deletes: question 38's text, the name on its own line.
    AppState::Get().SetSharedMessageText(YesNoMessageText(kAskDeleteSlave) + "\n" +
                                         AppState::Get().Selected().node);
    // Answering no deletes nothing and returns false.
    if (!AskQuestion(kAskSharedText)) return false;
    RunningMark running(deletionRunning_);
    if (Status deleted = DeleteStation(AppState::Get().Selected().table); !deleted)
        return Error{deleted.error()};
    // The deleted station cannot stay selected, so the selection moves to the tree's root.
    SelectRoot(LoadText("ID_LeftView_Slave"));
    return true;
}

Status StationRegistry::DeleteStation(const std::string& table) {
    // Looked up by NodeName, which holds the table name; only the first matching row is deleted.
    Result<long long> rowid = user_.FindFirstRow(kNodeTable, "NodeName", Cell::Text(table));
    if (!rowid) return Error{rowid.error()};
    if (*rowid == 0) return Error{"There is no slave with the parameter table \"" + table + "\"."};
    // The address is read before the row is deleted, so it is still known for lastDeletedAddress.
    Result<Cell> address = user_.ReadCell(kNodeTable, *rowid, "NodeAddress");
    if (!address) return Error{address.error()};

    Result<Transaction> tx = Transaction::Begin(user_);
    if (!tx) return Error{tx.error()};
    if (Status s = user_.DeleteRow(kNodeTable, *rowid); !s) return s;
    // A station row without its table is still deleted, so that a damaged station can be
    // removed; the table goes with the row otherwise.
    Result<bool> hasTable = user_.HasTable(table);
    if (!hasTable) return Error{hasTable.error()};
    if (*hasTable)
        if (Status s = user_.DropTable(table); !s) return s;
    // Offline edits and the line row are removed in the same transaction as the station, keyed by
    // the table name.
    if (Status s = ForgetOfflineEdits(user_, table); !s) return s;
    if (Status s = ForgetStationLine(user_, table); !s) return s;
    if (Status s = tx->Commit(); !s) return s;

    // Set only after the commit; an integer cell is taken as it is, a text cell through
    // LeadingInt.
    lastDeletedAddress = address->kind == Cell::Kind::Integer
                             ? static_cast<int>(address->integer)
                             : static_cast<int>(LeadingInt(address->text));
    StationDeleted = true;
    StationListChanged = true;
    return Status::Ok();
}

// Matches on Node, the plain name; when no row matches or Stations() fails, an empty selection is
// stored, clearing the previous one.
bool StationRegistry::SelectStation(const std::string& node) {
    SelectedStation selected;
    Result<std::vector<StationRow>> stations = Stations();
    if (stations) {
        for (const StationRow& s : *stations) {
            if (s.node != node) continue;
            selected.node = s.node;
            selected.table = s.nodeName;
            selected.address = s.address;
            selected.version = s.version;
            selected.power = s.power;
            selected.comment = s.comment;
            // A negative position from VersionPosition is clamped to 0.
            selected.versionPosition = std::max(0, AppState::Get().VersionPosition(s.version));
            AppState::Get().SetSelected(std::move(selected));
            return true;
        }
    }
    AppState::Get().SetSelected(std::move(selected));
    return false;
}

void StationRegistry::SelectRoot(const std::string& rootText) {
    SelectedStation root;
    // The root is stored with the tree's root text as its table, which StationSelected relies on
    // to tell it from a station.
    root.table = rootText;
    AppState::Get().SetSelected(std::move(root));
}

Result<bool> StationRegistry::StationNameInUse(const std::string& name) {
    Result<std::vector<std::string>> tables = user_.TableNames();
    if (!tables) return Error{tables.error()};
    // Compared exactly after trimming both sides; letter case counts here.
    const std::string wanted = TrimStationName(name);
    for (const std::string& t : *tables)
        if (HasStationParts(t) && TrimStationName(NamePart(t)) == wanted) return true;
    return false;
}

Result<std::vector<std::string>> StationRegistry::ParameterFiles(const std::string& version) {
    Result<std::vector<std::string>> tables = user_.TableNames();
    if (!tables) return Error{tables.error()};
    std::vector<std::string> files;
    for (const std::string& t : *tables)
        if (HasStationParts(t) && VersionPart(t) == version) files.push_back(NamePart(t));
    return files;
}

}  // namespace velmora
