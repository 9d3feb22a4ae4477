// SPDX-License-Identifier: GPL-3.0-or-later
// The stations of the program directory's User Database: add, list, delete (export, import and
// compare in file_commands.cpp).
#include <cstdio>
#include <map>
#include <optional>

#include "base/text.h"
#include "commands.h"
#include "program/databases.h"
#include "stations/station_line.h"
#include "stations/station_registry.h"

namespace velmora::cli {

namespace {

// station add's --line, taken out of its arguments wherever it stands; an empty text when
// there is none. False when --line has no value or is given twice.
bool TakeLineOption(Args& args, std::string& line) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--line") continue;
        if (i + 1 >= args.size() || !line.empty()) return false;
        line = args[i + 1];
        if (line.empty()) return false;
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        --i;
    }
    return true;
}

}  // namespace

int RunStation(const Args& given) {
    const std::string_view op = given.empty() ? std::string_view() : given[0];
    if (IsStationFileCommand(op)) return RunStationFile(given);
    if (op == "restore") return RunStationRestore(given);
    Args args = given;
    std::string lineText;
    if (op == "add" && !TakeLineOption(args, lineText))
        return UsageError("station add wants one --line PORT[,BAUD[,FORMAT]]");
    const std::size_t rest = args.empty() ? 0 : args.size() - 1;
    std::string problem;
    if (op == "add") {
        if (rest < 4 || rest > 5)
            problem =
                "station add wants NAME VERSION POWER ADDRESS [COMMENT] "
                "[--line PORT[,BAUD[,FORMAT]]]";
    } else if (op == "list") {
        if (rest != 0) problem = "station list takes no arguments";
    } else if (op == "delete") {
        if (rest != 1) problem = "station delete wants NAME";
    } else {
        problem = op.empty() ? "a station command is required"
                             : "unknown station command '" + std::string(op) + "'";
    }
    std::optional<StationLine> line;
    if (problem.empty() && !lineText.empty()) {
        Result<StationLine> parsed = ParseStationLine(lineText);
        if (!parsed)
            problem = "station add --line: " + parsed.error();
        else
            line = *parsed;
    }
    if (!problem.empty()) return UsageError(problem);

    ProgramDatabases databases;
    if (!databases.ok()) return kExitFailed;
    StationRegistry registry(UserDb(), DefaultDb());
    if (op == "add") {
        NewStation station;
        station.name = TrimStationName(args[1]);
        station.version = args[2];
        station.power = args[3];
        station.address = args[4];
        if (rest == 5) station.comment = args[5];
        station.line = line;
        if (!registry.CheckStationLimit(line)) return kExitFailed;  // the message has been shown
        if (Status added = registry.AddStation(station); !added)
            return Failure("station add " + Visible(station.name) + ": " + added.error());
        return kExitOk;
    }
    if (op == "list") {
        Result<std::vector<StationRow>> stations = registry.Stations();
        if (!stations) return Failure(stations.error());
        Result<std::map<std::string, StationLine>> lines = StationLines(UserDb());
        if (!lines) return Failure(lines.error());
        // A store written by an older version may hold any bytes: shown, they could not break
        // a line or the columns, nor send the terminal an escape sequence.
        for (const StationRow& s : *stations) {
            auto on = lines->find(s.nodeName);
            const std::string lineShown = on == lines->end() ? "" : StationLineText(on->second);
            std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", Visible(s.node).c_str(),
                        Visible(s.address).c_str(), Visible(s.version).c_str(),
                        Visible(s.power).c_str(), Visible(s.comment).c_str(),
                        Visible(lineShown).c_str());
        }
        return kExitOk;
    }
    const std::string name(args[1]);
    if (!registry.SelectStation(name))
        return Failure("station delete: there is no slave named \"" + Visible(name) + "\".");
    if (Status deleted = registry.DeleteStation(AppState::Get().Selected().table); !deleted)
        return Failure("station delete " + Visible(name) + ": " + deleted.error());
    return kExitOk;
}

}  // namespace velmora::cli
