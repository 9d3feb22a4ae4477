#include "filetools/file_import.h"

#include <algorithm>
#include <unordered_map>

#include "base/text.h"
#include "data/identifier.h"
#include "data/param_value.h"
#include "data/parameter_table.h"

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

Result<int> VersionPosition(Database& defaultDb, const std::string& version) {
    Result<std::vector<std::string>> versions = LoadVersionList(defaultDb);
    if (!versions) return Error{versions.error()};
    auto at = std::find(versions->begin(), versions->end(), version);
    return at == versions->end() ? 0 : static_cast<int>(at - versions->begin());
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
        std::vector<std::string> reasons(records_.size());
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t i = 0; i < records_.size(); ++i) {
                if (!given_[i] || invalid_[i] || records_[i].code == kAddressCode) continue;
                Status ok = Check(i, *given_[i]);
                if (ok) continue;
                invalid_[i] = true;
                reasons[i] = ok.error();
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
            if (Status ok = Check(i, r.defaultValue); !ok)
                conflicts.push_back({r.code, r.defaultValue, "Factory default: " + ok.error()});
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

    Status Check(std::size_t i, const std::string& value) const {
        const ParameterRecord& r = records_[i];
        const ValueLimits limits{Limit(r.minValue, (r.attribute & kAttrMinIsCode) != 0),
                                 Limit(r.maxValue, (r.attribute & kAttrMaxIsCode) != 0)};
        return CheckValueText(r, value, limits, versionPosition_);
    }

    std::vector<ParameterRecord> records_;  // the factory rows with the phase's limits
    std::unordered_map<std::string, std::size_t> row_;
    std::vector<const std::string*> given_;  // the file's value of each row; null: none
    std::vector<bool> invalid_;
    int versionPosition_;
};

std::string Lines(const std::vector<InvalidValue>& values) {
    std::string text;
    for (const InvalidValue& v : values)
        text += "\n" + v.reason;
    return text;
}

std::string CodeList(const std::vector<std::string>& codes) {
    std::string text;
    for (const std::string& c : codes)
        text += (text.empty() ? "" : ", ") + c;
    return text;
}

}  // namespace

Result<ImportPlan> PrepareImport(Database& defaultDb, const std::string& path) {
    Result<ParameterFile> file = ReadParameterFile(path);
    if (!file) return Error{file.error()};
    return PrepareImport(defaultDb, *file);
}

Result<ImportPlan> PrepareImport(Database& defaultDb, const ParameterFile& file) {
    // A version name is only looked up once it could be a table name at all.
    Result<bool> known = CheckIdentifier(file.version).ok()
                             ? TemplateExists(defaultDb, file.version)
                             : Result<bool>(false);
    if (!known) return Error{known.error()};
    if (!*known) return Error{kImportVersionTooLow};
    if (std::find(kPowerCapacities.begin(), kPowerCapacities.end(), file.power) ==
        kPowerCapacities.end()) {
        std::string list;
        for (const std::string& p : kPowerCapacities)
            list += (list.empty() ? "\"" : ", \"") + p + "\"";
        return Error{"The power capacity \"" + file.power +
                     "\" of the parameter file is not one of " + list + "."};
    }
    Result<std::vector<ParameterRecord>> factory = ReadParameterTable(defaultDb, file.version);
    if (!factory) return Error{factory.error()};
    Result<int> position = VersionPosition(defaultDb, file.version);
    if (!position) return Error{position.error()};

    ImportPlan plan;
    plan.file = file;
    plan.name = FirstCharacters(WithoutRefusedCharacters(file.name), kNameCharacters);
    plan.address = file.address;
    plan.comment = FirstCharacters(file.comment, kCommentCharacters);
    ValueCheck check(*factory, file.power, *position);
    plan.skipped = check.Assign(file);
    plan.invalid = check.Invalid();
    plan.conflicts = check.Conflicts();
    plan.missing = check.Missing();
    plan.values = check.Values();
    return plan;
}

Status CheckImportName(StationRegistry& registry, const std::string& name) {
    Result<bool> inUse = registry.StationNameInUse(name);
    if (!inUse) return Error{inUse.error()};
    if (*inUse) return Error{kImportNameOccupied};
    return Status::Ok();
}

std::string ImportRefusal(const ImportPlan& plan, InvalidValues choice) {
    if (!plan.conflicts.empty())
        return "The parameter file cannot be imported: the factory defaults that would stand in "
               "for its missing or invalid values lie outside the limits its own values set." +
               Lines(plan.conflicts);
    if (!plan.invalid.empty() && choice == InvalidValues::Refuse)
        return Format("The parameter file holds %zu invalid value(s); nothing was imported.",
                      plan.invalid.size()) +
               Lines(plan.invalid);
    return {};
}

std::string ImportNotes(const ImportReport& report) {
    std::string notes;
    if (!report.replaced.empty())
        notes += "These parameters took their factory defaults in place of invalid values: " +
                 CodeList(report.replaced) + ".\n";
    if (!report.skipped.empty())
        notes +=
            "These codes of the file were skipped (the firmware version lacks them, or "
            "they came twice): " +
            CodeList(report.skipped) + ".\n";
    if (!report.missing.empty())
        notes += "The file lacks these parameters; they keep their defaults: " +
                 CodeList(report.missing) + ".\n";
    return notes;
}

Result<ImportReport> ImportStation(StationRegistry& registry, const ImportPlan& plan,
                                   const ImportChoices& choices) {
    if (Status free = CheckImportName(registry, choices.name); !free) return Error{free.error()};
    if (std::string refusal = ImportRefusal(plan, choices.invalid); !refusal.empty())
        return Error{refusal};

    NewStation station;
    station.name = choices.name;
    station.version = plan.file.version;
    station.power = plan.file.power;
    station.address = choices.address;
    station.comment = choices.comment;
    station.source.currentValues = plan.values;
    if (Status added = registry.AddStation(station); !added) return Error{added.error()};

    ImportReport report;
    report.skipped = plan.skipped;
    report.missing = plan.missing;
    for (const InvalidValue& v : plan.invalid)
        report.replaced.push_back(v.code);
    return report;
}

}  // namespace velmora
