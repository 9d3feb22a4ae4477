// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/file_import.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/text.h"
#include "data/identifier.h"
#include "data/param_value.h"
#include "data/parameter_table.h"
#include "program/message_catalogue.h"

namespace velmora {

namespace {

// The sizes of the file information dialog's name and comment edits, in characters.
constexpr std::size_t kNameCharacters = 20;
constexpr std::size_t kCommentCharacters = 120;
// Its value is the address, whatever the file says.
constexpr char kAddressCode[] = "H0.03";

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == count) return text.substr(0, i);
    }
    return text;
}

// The position of the version in the version list; none when the Default Database has no
// parameter table of that name (its other tables are no versions, whatever a file says).
Result<std::optional<int>> VersionPosition(Database& defaultDb, const std::string& version) {
    Result<std::vector<std::string>> versions = LoadVersionList(defaultDb);
    if (!versions) return Error{versions.error()};
    auto at = std::find(versions->begin(), versions->end(), version);
    if (at == versions->end()) return std::optional<int>();
    return std::optional<int>(static_cast<int>(at - versions->begin()));
}

// The values of the file checked against the factory table of its version.
class ValueCheck {
  public:
    ValueCheck(const std::vector<ParameterRecord>& factory, const std::string& power,
               int versionPosition)
        : records_(factory), versionPosition_(versionPosition) {
        for (std::size_t i = 0; i < records_.size(); ++i) {
            row_.emplace(records_[i].code, i);  // the first row of a code counts
            // The phase of the file's power sets the limits of b0.20, E4.02 and S3.20.
            FixedPhaseLimits(power, records_[i].code, records_[i].minValue, records_[i].maxValue);
        }
        given_.assign(records_.size(), nullptr);
        invalid_.assign(records_.size(), false);
    }

    // Assigns the file's pairs by code; returns the codes skipped.
    std::vector<std::string> Assign(const ParameterFile& file) {
        std::vector<std::string> skipped;
        for (const auto& [code, value] : file.values) {
            auto at = row_.find(code);
            if (at == row_.end() || given_[at->second]) {
                skipped.push_back(code);
                continue;
            }
            given_[at->second] = &value;
        }
        return skipped;
    }

    // Checks every given value until no refusal changes a limit another value was checked
    // against: a refused value stands back for its default, which may move a limit.
    std::vector<InvalidValue> Invalid() {
        std::vector<KeyedText> reasons(records_.size());
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t i = 0; i < records_.size(); ++i) {
                if (!given_[i] || invalid_[i] || records_[i].code == kAddressCode) continue;
                std::optional<KeyedText> refused = Check(i, *given_[i]);
                if (!refused) continue;
                invalid_[i] = true;
                reasons[i] = std::move(*refused);
                changed = true;
            }
        }
        std::vector<InvalidValue> invalid;
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (invalid_[i]) invalid.push_back({records_[i].code, *given_[i], reasons[i]});
        return invalid;
    }

    // The defaults that stand in for missing and invalid values, checked against the limits
    // the file's values set (the module file decides the power-dependent ones).
    std::vector<InvalidValue> Conflicts() {
        std::vector<InvalidValue> conflicts;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const ParameterRecord& r = records_[i];
            if (TakesFileValue(i) || r.code == kAddressCode || IsPowerDependentCode(r.code))
                continue;
            if (std::optional<KeyedText> refused = Check(i, r.defaultValue))
                conflicts.push_back({r.code, r.defaultValue, std::move(*refused)});
        }
        return conflicts;
    }

    std::vector<std::string> Missing() const {
        std::vector<std::string> missing;
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (!given_[i] && records_[i].code != kAddressCode) missing.push_back(records_[i].code);
        return missing;
    }

    std::map<std::string, std::string> Values() const {
        std::map<std::string, std::string> values;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const std::string& code = records_[i].code;
            if (TakesFileValue(i))
                values.emplace(code, *given_[i]);
            else if (!IsPowerDependentCode(code))
                values.emplace(code, records_[i].defaultValue);
        }
        return values;
    }

  private:
    bool TakesFileValue(std::size_t i) const { return given_[i] && !invalid_[i]; }

    // The value a row will have: the file's, or the default where the file's cannot stand.
    const std::string& Effective(std::size_t i) const {
        return TakesFileValue(i) ? *given_[i] : records_[i].defaultValue;
    }

    std::string Limit(const std::string& text, bool isCode) const {
        if (!isCode) return text;
        auto at = row_.find(Trim(text));
        return at == row_.end() ? std::string() : Effective(at->second);
    }

    // Why the value cannot be row i's; none when it can.
    std::optional<KeyedText> Check(std::size_t i, const std::string& value) const {
        const ParameterRecord& r = records_[i];
        const ValueLimits limits{Limit(r.minValue, (r.attribute & kAttrMinIsCode) != 0),
                                 Limit(r.maxValue, (r.attribute & kAttrMaxIsCode) != 0)};
        switch (CheckValue(r, value, limits, versionPosition_)) {
            case ValueFault::None:
                return std::nullopt;
            case ValueFault::NotAnOptionText:
                return KeyedText{"ID_VALUE_NOT_OPTION_TEXT", {value, r.code}};
            case ValueFault::NotAnOptionIndex:
                return KeyedText{"ID_VALUE_NOT_OPTION_INDEX", {value, r.code}};
            case ValueFault::NoSuchOption:
                return KeyedText{"ID_VALUE_NO_SUCH_OPTION",
                                 {value, r.code, std::to_string(SplitOptions(r.optionsEN).size())}};
            case ValueFault::NotANumber:
                return KeyedText{"ID_VALUE_NOT_NUMBER", {value, r.code}};
            case ValueFault::BelowMinimum:
                return KeyedText{"ID_VALUE_BELOW_MINIMUM", {value, r.code, limits.minimum}};
            case ValueFault::AboveMaximum:
                return KeyedText{"ID_VALUE_ABOVE_MAXIMUM", {value, r.code, limits.maximum}};
            case ValueFault::RegisterCannotHold:
                break;
        }
        return KeyedText{"ID_VALUE_NOT_SENDABLE", {value, r.code}};
    }

    std::vector<ParameterRecord> records_;  // the factory rows with the phase's limits
    std::unordered_map<std::string, std::size_t> row_;
    std::vector<const std::string*> given_;  // the file's value of each row; null: none
    std::vector<bool> invalid_;
    int versionPosition_;
};

std::vector<KeyedText> Lines(KeyedText first, const std::vector<InvalidValue>& values) {
    std::vector<KeyedText> lines{std::move(first)};
    for (const InvalidValue& v : values)
        lines.push_back(v.reason);
    return lines;
}

std::string CodeList(const std::vector<std::string>& codes) {
    std::string text;
    for (const std::string& c : codes)
        text += (text.empty() ? "" : ", ") + c;
    return text;
}

}  // namespace

Checked<ImportPlan> PrepareImport(Database& defaultDb, const std::string& path) {
    Checked<ParameterFile> file = ReadParameterFile(path);
    if (!file) return file.refusal();
    return PrepareImport(defaultDb, *file);
}

std::string ImportComment(const std::string& comment) {
    return StationComment(comment);
}

std::string ImportAddress(const std::string& address) {
    if (address.empty() || address.find_first_not_of("0123456789") != std::string::npos)
        return address;
    const std::size_t first = std::min(address.find_first_not_of('0'), address.size() - 1);
    return address.substr(first);
}

Checked<ImportPlan> PrepareImport(Database& defaultDb, const ParameterFile& file) {
    Result<std::optional<int>> position = VersionPosition(defaultDb, file.version);
    if (!position) return Error{position.error()};
    if (!*position) return KeyedText{kImportVersionTooLow, {}};
    if (std::find(kPowerCapacities.begin(), kPowerCapacities.end(), file.power) ==
        kPowerCapacities.end()) {
        std::string list;
        for (const std::string& p : kPowerCapacities)
            list += (list.empty() ? "\"" : ", \"") + p + "\"";
        return KeyedText{"ID_IMPORT_BAD_POWER", {file.power, list}};
    }
    Result<std::vector<ParameterRecord>> factory = ReadParameterTable(defaultDb, file.version);
    if (!factory) return Error{factory.error()};

    ImportPlan plan;
    plan.file = file;
    // Blanks at the ends are no part of a name, also where the cut leaves one.
    plan.name = TrimStationName(
        FirstCharacters(WithoutRefusedCharacters(TrimStationName(file.name)), kNameCharacters));
    plan.address = ImportAddress(file.address);
    plan.comment = FirstCharacters(ImportComment(file.comment), kCommentCharacters);
    ValueCheck check(*factory, file.power, **position);
    plan.skipped = check.Assign(file);
    // A file of another converter's codes would make a station of factory defaults alone, as
    // if the file had been imported.
    if (plan.skipped.size() == file.values.size())
        return KeyedText{"ID_IMPORT_NOTHING_KNOWN",
                         {std::to_string(file.values.size()), file.version}};
    plan.invalid = check.Invalid();
    plan.conflicts = check.Conflicts();
    plan.missing = check.Missing();
    plan.values = check.Values();
    return plan;
}

Checked<Done> CheckImportName(StationRegistry& registry, const std::string& name) {
    Result<bool> inUse = registry.StationNameInUse(name);
    if (!inUse) return Error{inUse.error()};
    if (*inUse) return KeyedText{kImportNameOccupied, {}};
    return Done{};
}

std::vector<KeyedText> ImportRefusal(const ImportPlan& plan, InvalidValues choice) {
    if (!plan.conflicts.empty()) return Lines({"ID_IMPORT_CONFLICTS", {}}, plan.conflicts);
    if (!plan.invalid.empty() && choice == InvalidValues::Refuse)
        return Lines({"ID_IMPORT_REFUSED", {std::to_string(plan.invalid.size())}}, plan.invalid);
    return {};
}

std::vector<KeyedText> ImportNotes(const ImportReport& report) {
    std::vector<KeyedText> notes;
    if (!report.replaced.empty())
        notes.push_back({"ID_IMPORT_REPLACED", {CodeList(report.replaced)}});
    if (!report.skipped.empty()) notes.push_back({"ID_IMPORT_SKIPPED", {CodeList(report.skipped)}});
    if (!report.missing.empty()) notes.push_back({"ID_IMPORT_MISSING", {CodeList(report.missing)}});
    return notes;
}

Checked<ImportReport> ImportStation(StationRegistry& registry, const ImportPlan& plan,
                                    const ImportChoices& choices) {
    // An import is a new station like any other: beyond the limit it is refused before anything
    // else is said about it (the registry refuses it again within its transaction).
    Result<bool> full = StationLimitReached(registry.userDb());
    if (!full) return Error{full.error()};
    if (*full) return KeyedText{OkMessage(kMsgStationLimit)->key, {}};
    if (Checked<Done> free = CheckImportName(registry, choices.name); !free) return free.refusal();
    if (std::vector<KeyedText> refusal = ImportRefusal(plan, choices.invalid); !refusal.empty())
        return refusal;

    NewStation station;
    station.name = TrimStationName(choices.name);
    station.version = plan.file.version;
    station.power = plan.file.power;
    station.address = ImportAddress(choices.address);
    // A comment that is not UTF-8 goes to the registry as it is, which refuses it as it refuses
    // one entered with station add, rather than being stored cut without a word.
    station.comment =
        IsValidUtf8(choices.comment) ? ImportComment(choices.comment) : choices.comment;
    station.source.currentValues = plan.values;
    if (Status added = registry.AddStation(station); !added) return Error{added.error()};

    ImportReport report;
    report.name = station.name;
    report.skipped = plan.skipped;
    report.missing = plan.missing;
    for (const InvalidValue& v : plan.invalid)
        report.replaced.push_back(v.code);
    return report;
}

}  // namespace velmora
