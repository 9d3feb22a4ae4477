// SPDX-License-Identifier: GPL-3.0-or-later
// The station registry: the stations of the User Database (one NodeTable row plus one
// parameter table each), the current station, and the change flags the views consume.
// Runs on the window thread only. Nothing is cached: every operation reads NodeTable afresh.
//
// The Add Slave command of the main window:
//     if (!doc.CheckStationLimit()) return;
//     AddStationDialog dlg(doc, this);
//     if (dlg.exec() == QDialog::Accepted)
//         if (Status s = doc.AddStation(dlg.station()); !s) ShowError(s.error());
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "data/store.h"
#include "program/app_state.h"
#include "stations/station_line.h"

namespace velmora {

// The nine power-capacity texts in the order of the Add Slave list.
extern const std::vector<std::string> kPowerCapacities;
// The fourteen codes whose start values depend on the power capacity, in this order.
extern const std::vector<std::string> kPowerDependentCodes;
// The most stations on one line: an RS-485 segment carries 32 unit loads, one of them the
// master.
inline constexpr int kMaxStations = 31;

// True when the line (none: the line settings in force) already holds kMaxStations stations.
Result<bool> StationLimitReached(Database& userDb,
                                 const std::optional<StationLine>& line = std::nullopt);

// A station name as the operator entered it, with the blanks at both ends removed: ASCII
// spaces, tabs and line ends, the no-break space and the ideographic (full-width) space. Every
// place a name is entered (Add Slave, the import, the command line) passes it through here, so
// that "Pump " never stands beside "Pump" and a name of blanks is an empty name.
std::string TrimStationName(std::string_view entered);

// A comment as a station keeps it, however it was entered: without control characters, which
// the comment edit never lets in and the station list could not show.
std::string StationComment(std::string_view entered);

// Name part (all but the last six characters) and version part (the last five) of a station
// table name such as "Pump_01V03"; both empty for a name without "_" or shorter than seven.
// Characters, not bytes, are counted, so station names in any script split correctly.
std::string NamePart(const std::string& tableName);
std::string VersionPart(const std::string& tableName);

// True when no table of the User Database has this name part in any letter case, so that a
// station of this name can be added whatever its version turns out to be (AddStation refuses a
// name part in use and a table name that differs from the new one only in letter case).
Result<bool> StationNameFreeInAnyVersion(Database& userDb, const std::string& name);

// A power text starting with "single" is a single-phase unit, every other a three-phase unit.
bool IsSinglePhase(const std::string& power);

// The fixed Min_Value and Max_Value of "b0.20", "E4.02" and "S3.20" for the phase of `power`;
// false (and nothing written) for every other code.
bool FixedPhaseLimits(const std::string& power, const std::string& code, std::string& minValue,
                      std::string& maxValue);
bool IsPowerDependentCode(const std::string& code);

// One NodeTable row as the views show it (every field through the value-to-text routine).
struct StationRow {
    std::string nodeName;   // NodeName, also the parameter table's name
    std::string address;    // NodeAddress as text
    int addressValue = 0;   // NodeAddress as a number (the tree's key)
    std::string version;    // NodeVersion
    std::string power;      // NodePower
    std::string parameter;  // NodeParameter
    std::string comment;    // NodeComment
    std::string node;       // Node: the name shown in the tree
};

// Where a new station's parameter values come from.
struct StationSource {
    // Empty: the factory template of the version (Default Database); otherwise the name part of
    // a parameter file of the same version in the User Database (table name + "_" + version).
    std::string parameterFile;
    // Current values that replace those of the source, by code (an imported file's values).
    // They are put in after the power-dependent start values; H0.03 takes the address all the
    // same.
    std::map<std::string, std::string> currentValues;
};

// How the module file's power-dependent values are used when a table is created.
enum class ModuleValues {
    CurrentAndDefault,  // Add Slave: into Current_Value and Default_Value
    CurrentOnly,        // Connect and Upload: Current_Value only, Default_Value keeps the factory
};

struct NewStation {
    std::string name;     // Node, at most 20 characters
    std::string version;  // five-character version name
    std::string power;    // one of kPowerCapacities
    std::string address;  // decimal text 1..247
    std::string comment;  // at most 120 characters
    StationSource source;
    // The line the station is reached on; none: the line settings in force, whatever they are
    // when the station is used (no StationLine row is written).
    std::optional<StationLine> line;
};

class StationRegistry {
  public:
    StationRegistry(Database& userDb, Database& defaultDb);

    // NodeTable in table order.
    Result<std::vector<StationRow>> Stations();

    // True when another station may be added on the line (none: the line settings in force);
    // otherwise shows message 39 (or the error that kept the stations from being read) and
    // returns false.
    bool CheckStationLimit(const std::optional<StationLine>& line = std::nullopt);

    // Everything AddStation would refuse but the station limit, checked without writing: a name
    // or a comment that is not valid UTF-8, an empty or too long name, a name holding a control
    // character, a name with blanks at its ends (callers trim with TrimStationName), a name the
    // identifier helper refuses, a name in use (the text of "ID_MESBOX_6"), a table
    // of the same name in another letter case, an unsupported version, an unknown power text,
    // an address that is not a number from 1 to 247, a comment over 120 characters (control
    // characters, which are dropped, not counted), a missing parameter file, a line that
    // ValidateStationLine refuses. Entered texts are
    // quoted with their control characters made visible (Visible).
    Status ValidateNewStation(const NewStation& station);

    // Validates, refuses a station beyond `limit` stations on its line with the text of message
    // 39, then writes the NodeTable row (the comment as StationComment keeps it), the station's
    // line when it has one, and creates and fills the station's parameter table, all as one
    // transaction (a failure leaves none of them); sets StationAdded and StationListChanged and
    // remembers the new name and address. Every way a station is made keeps kMaxStations.
    Status AddStation(const NewStation& station,
                      ModuleValues module = ModuleValues::CurrentAndDefault,
                      int limit = kMaxStations);

    // Creates the User Database table `table` (name + "_" + five-character version) with the
    // fifteen parameter columns and fills it from the source, in the source's row order: the
    // factory template of the version, or the parameter file source.parameterFile + "_" +
    // version with its customer-group columns (text of size 1, values copied). The fourteen
    // power-dependent codes take the module file's values for `power` (and b0.20, E4.02, S3.20
    // the fixed limits of the phase); source.currentValues replace the current values of their
    // codes; "H0.03" takes `address` as its Current_Value. One
    // transaction (nested when the caller holds one). Connect and Upload passes CurrentOnly.
    Status CreateParameterTable(const std::string& table, const StationSource& source,
                                const std::string& power, const std::string& address,
                                ModuleValues module = ModuleValues::CurrentAndDefault);

    // Asks question 38 with the station's name below its text (the shared message text) and,
    // on Yes, deletes the current station's row and table as one
    // transaction, sets StationDeleted and StationListChanged and selects the root.
    // Returns true when the station was deleted.
    Result<bool> DeleteSelectedStation();
    // The deletion itself, without a question: the first NodeTable row whose NodeName equals
    // `table`, the table of that name and the station's line go together in one transaction.
    // Refused when no station row has that NodeName (a stored parameter file is not a station).
    // Sets StationDeleted, StationListChanged and lastDeletedAddress.
    Status DeleteStation(const std::string& table);

    // Makes the first station whose Node equals the text the current station (AppState), with
    // the position of its version in the version list (0 for a version not in the list, as
    // the version comparison counts it). False, with an empty table name, when there is none.
    bool SelectStation(const std::string& node);
    // The root is selected: the current table name becomes the root text.
    void SelectRoot(const std::string& rootText);

    // True when a table of the User Database has this name part (case-sensitive; blanks at the
    // ends of a stored name do not count, so "Pump " occupies "Pump").
    Result<bool> StationNameInUse(const std::string& name);
    // Name parts of the User Database tables whose version part is `version`, in the order of
    // the table definitions (the Add Slave parameter-file list after "Factory default").
    Result<std::vector<std::string>> ParameterFiles(const std::string& version);

    bool deletionRunning() const { return deletionRunning_; }
    Database& userDb() { return user_; }

    // Change flags, set here and consumed by the views.
    std::atomic<bool> StationAdded{false};
    std::atomic<bool> StationDeleted{false};
    std::atomic<bool> StationListChanged{false};
    // The Node of the station added last, and the address of the station deleted last.
    std::string lastAddedName;
    int lastAddedAddress = 0;
    int lastDeletedAddress = 0;

  private:
    Database& user_;
    Database& default_;
    bool deletionRunning_ = false;
};

}  // namespace velmora
