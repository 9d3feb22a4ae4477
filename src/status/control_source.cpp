// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/control_source.h"

#include <vector>

#include "base/text.h"
#include "data/parameter_table.h"
#include "program/language.h"

namespace velmora {

namespace {

// Every stored, read and default pair is built from these two codes; FactoryDefaults matches them
// exactly against each row's code text.
constexpr const char* kFrequencySourceCode = "b1.00";
constexpr const char* kCommandSourceCode = "b1.02";

// Reads the code's current text in the station's table and keeps only its leading integer; a
// failed read passes its error on unchanged.
Result<int> StoredValue(Database& db, const std::string& table, const char* code) {
    Result<std::string> text = GetCurrentValue(db, table, code);
    if (!text) return Error{text.error()};
    return static_cast<int>(LeadingInt(*text));
}

}  // namespace

ControlSource::ControlSource(Database& user, std::string table, Database& factory,
                             std::string version)
    : user_(user), table_(std::move(table)), factory_(factory), version_(std::move(version)) {}

// Writes the frequency source, then the command source, and skips a value equal to the one last
// stored; before the first store, both are written. lastStored_ changes only after both succeed,
// so after a failed write the next call writes both again.
Status ControlSource::Store(ControlSourcePair pair) {
    const std::pair<const char*, int> values[] = {{kFrequencySourceCode, pair.frequencySource},
                                                  {kCommandSourceCode, pair.commandSource}};
    for (std::size_t k = 0; k < 2; ++k) {
        const int last = !lastStored_ ? -1
                         : k == 0     ? lastStored_->frequencySource
                                      : lastStored_->commandSource;
        if (lastStored_ && last == values[k].second) continue;
        Result<bool> stored =
            SetCurrentValue(user_, table_, values[k].first, Format("%d", values[k].second));
        if (!stored) return Error{stored.error()};
    }
    lastStored_ = pair;
    return {};
}

// Taken at most once. It is not taken at all once a pair other than 5 and 2 was read from the
// converter, because GiveBack then uses that pair and never the table's.
Status ControlSource::KeepTablePair() {
    if (tablePair_ || restore_) return {};
    Result<ControlSourcePair> stored = StoredPair();
    if (!stored) return Error{stored.error()};
    tablePair_ = *stored;
    return {};
}

Result<bool> ControlSource::OnRead(ControlSourcePair read) {
    // Set before anything can fail, so lastRead reports the pair even when storing it fails.
    lastRead_ = read;
    const bool line = IsLineControl(read);
    if (line) {
        // The table's pair must be kept before the Store below puts 5 and 2 over it.
        if (Status kept = KeepTablePair(); !kept) return Error{kept.error()};
    } else {
        restore_ = read;
    }
    if (Status stored = Store(read); !stored) return Error{stored.error()};
    return line;
}

Status ControlSource::TakeControl() {
    if (Status kept = KeepTablePair(); !kept) return kept;
    return Store(kLineControl);
}

Result<ControlSourcePair> ControlSource::FactoryDefaults() {
    Result<std::vector<ParameterRecord>> rows = ReadParameterTable(factory_, version_);
    if (!rows) return Error{rows.error()};
    std::optional<int> frequency, command;
    // The first row carrying each code supplies its default. A version lacking either code yields
    // the language text with its first "%s" replaced by the version.
    for (const ParameterRecord& r : *rows) {
        if (!frequency && r.code == kFrequencySourceCode)
            frequency = static_cast<int>(LeadingInt(r.defaultValue));
        if (!command && r.code == kCommandSourceCode)
            command = static_cast<int>(LeadingInt(r.defaultValue));
    }
    if (!frequency || !command) {
        std::string text = LoadText("ID_STATUS_NO_DEFAULTS");
        if (const std::size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, version_);
        return Error{text};
    }
    return ControlSourcePair{*frequency, *command};
}

Result<ControlRestore> ControlSource::GiveBack() {
    ControlRestore restore;
    // Priority: the last non-line pair read; else the table's earlier pair unless it is 5 and 2;
    // else the factory defaults. For example, a table already holding 5 and 2 when it was kept,
    // with no other pair read since, leads to the factory defaults.
    if (restore_) {
        restore = {*restore_, RestoreOrigin::Converter};
    } else if (tablePair_ && !IsLineControl(*tablePair_)) {
        restore = {*tablePair_, RestoreOrigin::StationTable};
    } else {
        Result<ControlSourcePair> defaults = FactoryDefaults();
        if (!defaults) return Error{defaults.error()};
        restore = {*defaults, RestoreOrigin::FactoryDefaults};
    }
    return restore;
}

Status ControlSource::Written(ControlSourcePair pair) {
    return Store(pair);
}

Result<ControlSourcePair> ControlSource::StoredPair() {
    Result<int> frequency = StoredValue(user_, table_, kFrequencySourceCode);
    if (!frequency) return Error{frequency.error()};
    Result<int> command = StoredValue(user_, table_, kCommandSourceCode);
    if (!command) return Error{command.error()};
    return ControlSourcePair{*frequency, *command};
}

}  // namespace velmora
