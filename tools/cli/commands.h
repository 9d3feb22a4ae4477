// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of velmora-cli. A line command runs after the leading options (--port ...);
// a local command works on the program directory only and takes no leading options.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "cli.h"

namespace velmora::cli {

using LineCommandFn = int (*)(const LineOptions& options, const Args& args);
using LocalCommandFn = int (*)(const Args& args);

// echo, read, write (line_commands.cpp)
int RunEcho(const LineOptions& options, const Args& args);
int RunRead(const LineOptions& options, const Args& args);
int RunWrite(const LineOptions& options, const Args& args);

// monitor (monitor_command.cpp)
int RunMonitor(const LineOptions& options, const Args& args);

// upload, download (transfer_commands.cpp)
int RunUpload(const LineOptions& options, const Args& args);
int RunDownload(const LineOptions& options, const Args& args);

// scan (scan_command.cpp)
int RunScan(const LineOptions& options, const Args& args);
// report (report_command.cpp)
int RunReport(const Args& args);

// stats (stats_command.cpp)
int RunStats(const LineOptions& options, const Args& args);

// station add | list | delete (station_commands.cpp)
int RunStation(const Args& args);

// station export | import | compare, files [delete] (file_commands.cpp)
bool IsStationFileCommand(std::string_view op);
int RunStationFile(const Args& args);  // args start with export, import or compare
int RunFiles(const Args& args);

// plant backup | diff, station restore (plant_commands.cpp)
int RunPlant(const Args& args);
int RunStationRestore(const Args& args);  // args start with restore

// flash, hex-crc (firmware_commands.cpp)
int RunFlash(const LineOptions& options, const Args& args);
int RunHexCrc(const Args& args);

}  // namespace velmora::cli
