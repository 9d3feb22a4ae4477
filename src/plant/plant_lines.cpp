// SPDX-License-Identifier: GPL-3.0-or-later
#include "plant/plant_lines.h"

#include <algorithm>
#include <set>
#include <thread>

#include "base/text.h"
#include "comm/connection.h"
#include "comm/port_map.h"

namespace velmora {

namespace {

// Letters, digits, '.', '-' and '_' pass; every other byte, including each byte of a non-ASCII
// UTF-8 character since they fall outside these ranges, is marked unsafe.
bool SafeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

}  // namespace

// Each unsafe byte becomes '_', but one that follows a '_' already in the output is dropped. A
// real '_' is always kept, so "a/_b" gives "a__b" ('/' becomes '_', then the literal '_' is
// copied).
std::string SafeFileNamePart(const std::string& text) {
    std::string out;
    for (char c : text) {
        char safe = SafeCharacter(c) ? c : '_';
        // One mark for a run of unsafe characters ("tcp://" is "tcp_", not "tcp___").
        if (safe == '_' && !out.empty() && out.back() == '_' && !SafeCharacter(c)) continue;
        out += safe;
    }
    // Only empty input gives an empty result, since any unsafe run leaves one '_'. "." and ".."
    // would name the current or the parent folder, so they are replaced as well.
    if (out.empty() || out == "." || out == "..") out = "line";
    return out;
}

std::string LineFolderName(const std::string& port) {
    std::string name = port;
    // A stable link names its adapter in its last part; any other device keeps its path below
    // /dev, so that /dev/pts/5 is not just "5".
    for (const char* folder : {"/dev/serial/by-id/", "/dev/serial/by-path/", "/dev/"}) {
        // rfind with position 0 is a prefix test. The by-id and by-path prefixes are listed before
        // "/dev/", which they also start with, and the break keeps only the first match.
        if (name.rfind(folder, 0) == 0) {
            name = name.substr(std::string(folder).size());
            break;
        }
    }
    // What was left of "tcp://" or a path's slashes at the ends says nothing.
    const std::size_t first = name.find_first_not_of("/:");
    const std::size_t last = name.find_last_not_of("/:");
    // first is npos when nothing but '/' and ':' is left, and the empty name then becomes "line".
    // For "/dev/pts/5" the prefix step leaves "pts/5", nothing is trimmed, and SafeFileNamePart
    // gives "pts_5".
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    return SafeFileNamePart(name);
}

Result<std::vector<PlantLine>> PlantLines(Database& user, Database& defaultDb,
                                          const std::vector<std::string>& only) {
    // Stations come in registry order, which fixes both the order of the lines and the order of
    // the stations within each line.
    StationRegistry registry(user, defaultDb);
    Result<std::vector<StationRow>> stations = registry.Stations();
    if (!stations) return Error{stations.error()};
    Result<std::map<std::string, StationLine>> lines = StationLines(user);
    if (!lines) return Error{lines.error()};
    Result<StationLine> inForce = LineInForce(user);

    auto wanted = [&only](const std::string& port) {
        return only.empty() || std::any_of(only.begin(), only.end(),
                                           [&](const std::string& p) { return SamePort(p, port); });
    };
    std::vector<PlantLine> plant;
    std::set<std::string> folders;
    for (const StationRow& s : *stations) {
        auto found = lines->find(s.nodeName);
        // The line in force is needed only by a station with no line of its own. Its read failure
        // fails the whole call only when such a station exists.
        if (found == lines->end() && !inForce) return Error{inForce.error()};
        const StationLine& line = found != lines->end() ? found->second : *inForce;
        if (!wanted(line.port)) continue;
        // SamePort decides which stations share a PlantLine. The line's settings are those of its
        // first station until they are chosen again below.
        auto same = std::find_if(plant.begin(), plant.end(), [&](const PlantLine& p) {
            return SamePort(p.line.port, line.port);
        });
        if (same == plant.end()) {
            PlantLine p;
            p.line = line;
            // Two ports whose names make the same folder (a/b and a_b) keep apart.
            std::string folder = LineFolderName(line.port);
            // "a/b" and "a_b" both give "a_b", so the second port gets "a_b_2", or "a_b_3" if that
            // is taken too.
            for (int n = 2; folders.count(folder); ++n)
                folder = LineFolderName(line.port) + "_" + std::to_string(n);
            folders.insert(folder);
            p.folder = folder;
            plant.push_back(std::move(p));
            same = plant.end() - 1;
        }
        same->stations.push_back(s);
        same->stationLines.push_back(line);
    }
    // A port is read at the settings most of its stations are registered at (the first of them
    // on a tie): one station registered wrongly must not leave the others unread.
    for (PlantLine& p : plant) {
        // For each station the loop counts the stations with its baud rate and format. Because the
        // test is a strict '>', the earliest station wins a tie. For 9600, 19200, 9600 the result
        // is best 0 with count 2.
        std::size_t best = 0, bestCount = 0;
        for (std::size_t i = 0; i < p.stationLines.size(); ++i) {
            const std::size_t count = static_cast<std::size_t>(std::count_if(
                p.stationLines.begin(), p.stationLines.end(), [&](const StationLine& l) {
                    return l.baudRate == p.stationLines[i].baudRate &&
                           l.format == p.stationLines[i].format;
                }));
            if (count > bestCount) {
                best = i;
                bestCount = count;
            }
        }
        if (!p.stationLines.empty()) {
            p.line.baudRate = p.stationLines[best].baudRate;
            p.line.format = p.stationLines[best].format;
        }
    }
    // This runs after grouping, so a port in `only` that matches no station's line, for example a
    // misspelt one, fails the call.
    for (const std::string& port : only) {
        bool used = std::any_of(plant.begin(), plant.end(),
                                [&](const PlantLine& p) { return SamePort(p.line.port, port); });
        if (!used) return Error{"No station is on the line " + Visible(port) + "."};
    }
    return plant;
}

Status OpenPlantLine(LinePort& port, const StationLine& line) {
    Result<std::string> device = ResolvePort(line.port);
    if (!device) return Error{OpenFailureText({PortOpenFailure::kNotFound, device.error()})};
    if (!port.Open(*device, line.baudRate, line.format, line.port))
        return Error{OpenFailureText(port.LastOpenError())};
    return Status::Ok();
}

void ForEachLineAtOnce(const std::vector<PlantLine>& lines, int answerWaitMs,
                       const std::function<void(std::size_t, LinePort&)>& work,
                       const std::function<void(std::size_t, const std::string&)>& failed) {
    std::vector<std::thread> workers;
    workers.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The thread captures lines, work, failed and answerWaitMs by reference. These stay valid
        // because every thread is joined before the function returns. `failed` and `work` run on
        // the workers, several at once.
        workers.emplace_back([&, i] {
            LinePort port;
            port.SetAnswerWaitMs(answerWaitMs);
            if (Status opened = OpenPlantLine(port, lines[i].line); !opened) {
                failed(i, opened.error());
                return;
            }
            // The binding lives until the lambda returns, so all of `work` runs with this port
            // bound. The port closes with the thread's LinePort.
            LineBinding bound(port);
            work(i, port);
        });
    }
    for (std::thread& t : workers)
        t.join();
}

}  // namespace velmora
