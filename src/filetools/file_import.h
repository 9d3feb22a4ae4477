// SPDX-License-Identifier: GPL-3.0-or-later
// The import of a ".kvp" parameter file as a new station: the file is read and checked, every
// value is checked against the parameter value rules of the file's firmware version, and the
// station is created through the station registry in one transaction.
//
// The import command:
//     Checked<ImportPlan> plan = PrepareImport(DefaultDb(), path);
//     if (!plan) { error box plan.shown(); return; }
//     file information dialog with plan->name, plan->address, plan->comment; on its OK:
//         if (Checked<Done> s = CheckImportName(doc, typedName); !s) { error box; keep it open; }
//     if (!plan->conflicts.empty()) { error box InLanguage(ImportRefusal(*plan)); return; }
//     if (!plan->invalid.empty()) ask: import with the factory defaults of those rows, or stop
//     Checked<ImportReport> done = ImportStation(doc, *plan, choices);
//     on success the registry has set StationAdded and StationListChanged; show the report's
//     skipped and missing codes (ImportNotes) when there are any.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/result.h"
#include "data/parameter_record.h"
#include "data/store.h"
#include "filetools/keyed_text.h"
#include "filetools/parameter_file.h"
#include "stations/station_registry.h"

namespace velmora {

// "Software version is too low, please update firstly!" and "The name is occupied! Enter a new
// name." in English.
inline constexpr char kImportVersionTooLow[] = "ID_IMPORT_VERSION_TOO_LOW";
inline constexpr char kImportNameOccupied[] = "ID_IMPORT_NAME_OCCUPIED";

// A value of the file that the parameter value rules refuse.
struct InvalidValue {
    std::string code;
    std::string value;
    KeyedText reason;  // names the value and the code
};

struct ImportPlan {
    ParameterFile file;
    // What the file information dialog proposes: the file's station name without the characters
    // a name cannot hold and blanks at its ends, cut to 20 characters; the address as
    // ImportAddress gives it; the comment as ImportComment gives it, cut to 120 characters.
    std::string name;
    std::string address;
    std::string comment;
    // Values the rules refuse, in the order of the factory table. A limit that names another
    // parameter is that parameter's value in the file (its factory default where the file has
    // none or an invalid one).
    std::vector<InvalidValue> invalid;
    // Factory defaults that would stand in for a missing or invalid value but lie outside the
    // limits the file's own values set: such a file cannot be imported at all.
    std::vector<InvalidValue> conflicts;
    // Codes of the file that the version does not have, or that came before in the file.
    std::vector<std::string> skipped;
    // Codes of the version that the file lacks; those rows keep their defaults.
    std::vector<std::string> missing;
    // The current value of each code for the new table, when the invalid values are replaced by
    // the factory defaults (the power-dependent codes left out take the module file's values).
    std::map<std::string, std::string> values;
};

// A comment as a station keeps it (StationComment): without control characters, which a file may
// hold.
std::string ImportComment(const std::string& comment);

// An address as a station keeps it: a text of digits alone as its number's plain text ("010"
// is "10", so H0.03 and NodeAddress hold what any other station would); any other text as it is,
// for the range check to refuse.
std::string ImportAddress(const std::string& address);

// Reads and checks a file. Refused with kParameterFileEmpty or kParameterFileBroken (see
// parameter_file.h), kImportVersionTooLow when the Default Database has no table of the file's
// version (or the version names another of its tables), ID_IMPORT_BAD_POWER (the file's
// power, the nine) when the power capacity is not one of the nine, and ID_IMPORT_NOTHING_KNOWN
// (the number of the file's parameters, the version) when none of its codes is one of the
// version's (a file of no parameters included).
Checked<ImportPlan> PrepareImport(Database& defaultDb, const std::string& path);
Checked<ImportPlan> PrepareImport(Database& defaultDb, const ParameterFile& file);

// kImportNameOccupied when a table of the User Database has this name part (blanks at the ends
// of either do not count).
Checked<Done> CheckImportName(StationRegistry& registry, const std::string& name);

enum class InvalidValues {
    Refuse,              // nothing is imported while any value is invalid
    UseFactoryDefaults,  // those rows take their factory defaults
};

// What the operator confirmed or typed.
struct ImportChoices {
    std::string name;  // blanks at its ends are dropped (TrimStationName)
    std::string address;
    std::string comment;
    InvalidValues invalid = InvalidValues::Refuse;
};

// What the operator is told after an import.
struct ImportReport {
    std::string name;  // the station's name as created (the chosen one without blanks at its ends)
    std::vector<std::string> skipped;
    std::vector<std::string> missing;
    std::vector<std::string> replaced;  // codes that took their factory default
};

// The refusal of a plan that cannot be imported with these choices: the conflicts, or the
// invalid values when they are to be refused, one a line after the first; empty when the plan
// can be imported.
std::vector<KeyedText> ImportRefusal(const ImportPlan& plan, InvalidValues choice);

// The lines that tell the operator which codes took their factory defaults, which were skipped
// and which kept their defaults; empty when none.
std::vector<KeyedText> ImportNotes(const ImportReport& report);

// Creates the station: the NodeTable row (address and comment as chosen, the file's version and
// power) and its table from the factory table of the version, each value assigned by code; the
// fourteen power-dependent rows take their limits and defaults for the file's power; H0.03
// takes the address. The address and the comment are kept as ImportAddress and ImportComment
// give them. One transaction: a refusal (the name in use, a name the identifier helper
// refuses, an address outside 1..247, invalid values to be refused, ...) creates nothing.
Checked<ImportReport> ImportStation(StationRegistry& registry, const ImportPlan& plan,
                                    const ImportChoices& choices);

}  // namespace velmora
