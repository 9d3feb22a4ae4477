// SPDX-License-Identifier: GPL-3.0-or-later
// scan: every converter that answers on the line at its settings, one line each, with the
// station registered there; --add registers those that are not yet, under automatic names.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>

#include "base/text.h"
#include "commands.h"
#include "data/parameter_table.h"
#include "program/databases.h"
#include "stations/station_line.h"
#include "stations/station_registry.h"
#include "workflows/connect_upload.h"
#include "workflows/device_search.h"

namespace velmora::cli {
namespace {

// By default the scan covers every address from 1 to kMaxSlaveAddress and registers nothing.
struct ScanArgs {
    int from = 1;
    int to = kMaxSlaveAddress;
    bool add = false;
};

std::string ParseScanArgs(const Args& args, ScanArgs& out) {
    // Unlike the plant commands, there is no subcommand word, so parsing starts at 0. A repeated
    // --from or --to overrides the earlier one. A bound with no value after it falls through to
    // the general usage message.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--add") {
            out.add = true;
            continue;
        }
        if ((args[i] == "--from" || args[i] == "--to") && i + 1 < args.size()) {
            int& bound = args[i] == "--from" ? out.from : out.to;
            if (!ParseNumber(args[i + 1], 1, kMaxSlaveAddress, bound))
                return std::string(args[i]) + " wants an address from 1 to 247";
            ++i;
            continue;
        }
        return "scan wants [--from A] [--to B] [--add]";
    }
    // Equal bounds scan one address; --from 10 --to 5 is refused.
    if (out.from > out.to) return "scan wants --from no higher than --to";
    return {};
}

// "01V05" for a version number the version list does not know.
std::string VersionText(const ConverterIdentity& identity) {
    if (!identity.version.empty()) return identity.version;
    // The version text from the version list is preferred. A negative number means there is
    // nothing to show. Otherwise 105 becomes 105/100 = 1 and 105%100 = 5, giving "01V05".
    if (identity.versionNumber < 0) return "-";
    return Format("%02dV%02d", identity.versionNumber / 100, identity.versionNumber % 100);
}

// The Node of the station registered at the address on the scanned port.
std::string StationAt(const std::vector<StationRow>& stations,
                      const std::map<std::string, StationLine>& lines, const std::string& port,
                      int address) {
    for (const StationRow& s : stations) {
        // The first station with this address whose own line is on the same port wins. A station
        // that has no line entry never matches.
        if (s.addressValue != address) continue;
        auto on = lines.find(s.nodeName);
        if (on != lines.end() && SamePort(on->second.port, port)) return s.node;
    }
    return {};
}

}  // namespace

int RunScan(const LineOptions& options, const Args& args) {
    ScanArgs scan;
    if (std::string problem = ParseScanArgs(args, scan); !problem.empty())
        return UsageError(problem);
    ProgramDatabases databases;
    if (!databases.ok()) return kExitFailed;
    Result<std::vector<std::string>> versions = LoadVersionList(DefaultDb());
    if (!versions) return Failure(versions.error());
    // This line comes from the global line options. It is what --add registers new stations with,
    // so it is validated only when --add is given.
    StationLine line{options.port, options.baud, options.format};
    if (scan.add)
        if (Status usable = ValidateStationLine(line); !usable)
            return UsageError("scan --add: " + usable.error());
    OpenLine open(options);
    if (!open.ok()) return kExitFailed;

    // A scan of many addresses takes a while: where a person watches, it shows how far it is.
    const bool showProgress = isatty(STDERR_FILENO) == 1;
    ScanCallbacks callbacks;
    if (showProgress)
        callbacks.trying = [&](int address) {
            std::fprintf(stderr, "\rscan: address %d of %d..%d", address, scan.from, scan.to);
            std::fflush(stderr);
        };
    // The flag is never set, so the scan always runs over the whole range.
    const std::atomic<bool> never{false};
    std::vector<ScannedConverter> found =
        ScanAddresses(scan.from, scan.to, *versions, never, callbacks);
    // Forty spaces between carriage returns clear the progress text before the result rows go to
    // stdout.
    if (showProgress) std::fprintf(stderr, "\r%*s\r", 40, "");

    StationRegistry registry(UserDb(), DefaultDb());
    Result<std::vector<StationRow>> stations = registry.Stations();
    if (!stations) return Failure(stations.error());
    Result<std::map<std::string, StationLine>> lines = StationLines(UserDb());
    if (!lines) return Failure(lines.error());

    int exit = kExitOk;
    for (const ScannedConverter& c : found) {
        const ConverterIdentity& id = c.identity;
        std::string station = StationAt(*stations, *lines, options.port, c.address);
        // Only converters that no station claims are added. A converter that was not cleanly found
        // is reported, marks the exit as failed, and is still listed below.
        if (station.empty() && scan.add) {
            if (id.result != SearchResult::Found) {
                std::fprintf(stderr, "velmora-cli: the converter at address %d is not added: %s\n",
                             c.address, SearchFailureText(id.result).c_str());
                exit = kExitFailed;
            } else if (Result<std::string> name = NextAutoStationName(UserDb(), line); !name) {
                // NextAutoStationName has already shown its reason, so nothing more is printed
                // here.
                exit = kExitFailed;  // the reason has been shown
            } else {
                ConnectedConverter converter;
                converter.version = id.version;
                converter.power = id.power;
                converter.foundAddress = c.address;
                if (Result<std::string> added =
                        CreateConnectedStation(registry, *name, converter, line);
                    !added) {
                    Failure(Format("the converter at address %d is not added: ", c.address) +
                            added.error());
                    exit = kExitFailed;
                } else {
                    // The new name goes into the row, so the listing shows the station just
                    // created.
                    station = *name;
                }
            }
        }
        // One tab-separated row per converter: address, model code, power, version and station,
        // with "-" where a value is unknown.
        std::printf("%d\t%s\t%s\t%s\t%s\n", c.address,
                    id.modelCode < 0 ? "-" : std::to_string(id.modelCode).c_str(),
                    id.power.empty() ? "-" : id.power.c_str(), VersionText(id).c_str(),
                    station.empty() ? "-" : Visible(station).c_str());
    }
    // A failed --add on any converter makes the exit kExitFailed, but every found converter has
    // still been printed.
    return exit;
}

}  // namespace velmora::cli
