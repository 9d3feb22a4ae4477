// SPDX-License-Identifier: GPL-3.0-or-later
// A plant: the registered stations grouped by the line they are on, and the work that runs on
// every line at once, one worker per line, the stations of a line one after the other.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "comm/line_port.h"
#include "data/store.h"
#include "stations/station_line.h"
#include "stations/station_registry.h"

namespace velmora {

struct PlantLine {
    StationLine line;
    std::string folder;                // the line's folder in a backup (LineFolderName)
    std::vector<StationRow> stations;  // in table order
    // Each station's own line, beside `stations`. The line is read at the settings most of its
    // stations are registered at; a station registered at others is reported, not read.
    std::vector<StationLine> stationLines;
};

// The registered stations by line, lines in the order of their first station. With `only`
// non-empty, the stations of those ports alone; a port of `only` that no station is on is
// refused (a typing error would otherwise back up nothing and succeed).
Result<std::vector<PlantLine>> PlantLines(Database& user, Database& defaultDb,
                                          const std::vector<std::string>& only);

// A name for a line's folder that is safe as one part of a path: "COM3" as it is,
// "tcp://10.0.0.5:4001" as "tcp_10.0.0.5_4001", "/dev/serial/by-id/usb-X-if00-port0" as
// "usb-X-if00-port0", "/dev/ttyUSB0" as "ttyUSB0", "/dev/pts/5" as "pts_5". A run of other
// characters than letters, digits, '.', '-' and '_' becomes one '_'; never empty, "." or "..".
std::string LineFolderName(const std::string& port);
// The same rule for one part of a file name (a station's name).
std::string SafeFileNamePart(const std::string& text);

// Opens the line's port on `port` at its baud rate and format: COMn through the port map, any
// other port as its device string. The reason (the system's message and why) when it fails.
Status OpenPlantLine(LinePort& port, const StationLine& line);

// Runs `work` for every line at once, each on its own worker thread with the line open on its
// own LinePort bound to that thread (so every engine of the program runs on it), and waits for
// all of them. `work` gets the line's index and the open port; a line that cannot be opened
// goes to `failed` with the reason instead. Each line waits answerWaitMs for an answer.
void ForEachLineAtOnce(const std::vector<PlantLine>& lines, int answerWaitMs,
                       const std::function<void(std::size_t line, LinePort& port)>& work,
                       const std::function<void(std::size_t line, const std::string& why)>& failed);

}  // namespace velmora
