// SPDX-License-Identifier: GPL-3.0-or-later
// The device search: which converter answers on which port, at which baud rate, format and
// address. A worker runs RunDeviceSearch; the dialog shows each attempt and, once the worker
// has finished and the dialog closed, hands the outcome to FinishSearch.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "data/store.h"

namespace velmora {

inline constexpr int kMaxSlaveAddress = 247;
// The most port numbers the dialog takes.
inline constexpr std::size_t kMaxSearchPorts = 128;

struct SearchPlan {
    std::vector<int> ports;  // port numbers in list order
    int firstPort = 0;       // searched in phase 1, skipped in phase 2; 0: no port at all
    int baudRate = 9600;     // settings of the very first attempt
    int format = 0;
};

// The plan for a list of port names ("COMn", already ordered by number; at most the first 128
// are taken): the stored port is searched first when it is in the list, otherwise the first
// port of the list; the first attempt uses the stored baud rate and format.
SearchPlan MakeSearchPlan(const std::vector<std::string>& portNames, int storedInterface,
                          int storedBaudIndex, int storedFormat);

// Opening the search dialog: the plan from COMOption; BaudRate and CharFormat take the stored
// settings and the timings become those of a connected line (ResponseDelayMs 100 ms).
Result<SearchPlan> PrepareSearch(const std::vector<std::string>& portNames, Database& userDb);

// Baud rates times character formats tried at each address.
inline constexpr int kSearchCombinations = 12;
// The attempts of a search that finds nothing on `portCount` ports that all open: on the first
// port each address with the settings tried last and then every combination, on every other
// port each address with every combination. The dialog counts its progress against it.
inline int SearchAttemptCount(std::size_t portCount) {
    if (portCount == 0) return 0;
    return kMaxSlaveAddress * (1 + kSearchCombinations) +
           kMaxSlaveAddress * kSearchCombinations * static_cast<int>(portCount - 1);
}

enum class SearchResult {
    Found,                // echo, a known model code and a supported version
    NothingFound,         // no echo anywhere
    NotRecognised,        // an echo, but the model code (or the version) could not be read or
                          // is unknown
    VersionNotSupported,  // a known model with a firmware version not in the version list
    Cancelled,            // the stop flag ended it
    LineFailed,           // the port's device or connection went away (lineFailure says which)
};

struct SearchAttempt {
    int port = 0;
    int baudRate = 0;
    int format = 0;
    int address = 0;
};

struct SearchOutcome {
    SearchResult result = SearchResult::NothingFound;
    // Where the converter answered (Found, NotRecognised, VersionNotSupported).
    int port = 0;
    int baudRate = 0;
    int format = 0;
    int address = 0;
    std::string power;        // its power capacity text, once the model code was known
    std::string version;      // its version name (Found)
    long attempts = 0;        // echo tests made
    std::string lineFailure;  // LineFailed: why, naming the port
};

struct SearchCallbacks {
    // After every attempt that was made (not for a port that could not be opened).
    std::function<void(const SearchAttempt&)> attempt;
    // Once, when the search ends, whatever the result.
    std::function<void(const SearchOutcome&)> finished;
};

// What a converter that answered the echo says of itself: its model code and firmware version.
struct ConverterIdentity {
    SearchResult result = SearchResult::NotRecognised;  // Found, NotRecognised or
                                                        // VersionNotSupported
    int modelCode = -1;                                 // -1: not read
    int versionNumber = -1;                             // -1: not read
    std::string power;                                  // once the model code was known
    std::string version;                                // its version name (Found)
};

// Reads the model code and the firmware version of the converter at `address` on the open line,
// at its current settings, under the line lock. A model code not in the table, or no answer,
// is NotRecognised; a version not in `versions` VersionNotSupported.
ConverterIdentity IdentifyConverter(int address, const std::vector<std::string>& versions);

// One converter a scan found.
struct ScannedConverter {
    int address = 0;
    ConverterIdentity identity;
};

struct ScanCallbacks {
    // Before each address is tried.
    std::function<void(int address)> trying;
};

// Every converter that answers the echo at an address from `first` to `last` on the open line,
// at its current settings, each identified as the search identifies the one it finds; in
// address order. The stop flag ends the scan after the current address.
std::vector<ScannedConverter> ScanAddresses(int first, int last,
                                            const std::vector<std::string>& versions,
                                            const std::atomic<bool>& stop,
                                            const ScanCallbacks& callbacks = {});

// The search, on the caller's thread (the dialog's worker). Phase 1: the first port, for each
// address 1..247 once with the settings tried last (the stored ones at first), then with every
// baud rate (9600, 19200, 38400) and format (0..3). Phase 2: every other port, each address with
// those twelve combinations. A port stays open while it is searched; each attempt sets the
// line's baud rate and format under the line lock and starts from a clean input queue. A port
// that cannot be opened is skipped. The stop flag ends the search after the current attempt.
// An echo ends the search: the model code and the firmware version are read at that address.
// A port whose device goes away ends it at once (LineFailed): the other ports are not tried, as
// an adapter pulled out is the operator's business first.
// The port is closed at the end in every case; PortOpen follows it. Nothing else is changed.
SearchOutcome RunDeviceSearch(const SearchPlan& plan, const std::vector<std::string>& versions,
                              const std::atomic<bool>& stop, const SearchCallbacks& callbacks);

// The box text of a search that found nothing usable; empty for Found and Cancelled, and for
// LineFailed, whose box tells the outcome's lineFailure.
std::string SearchFailureText(SearchResult result);

// On the window thread after the dialog closed. Found: PortNumber, BaudRate and CharFormat take
// the found settings, COMOption stores them, and the connected converter (found address, power,
// version) is recorded. A failed search shows its box (LineFailed: why the line failed, which
// is then told). Cancelled changes nothing. Ok only for
// Found with everything stored.
Status FinishSearch(const SearchOutcome& outcome, Database& userDb);

}  // namespace velmora
