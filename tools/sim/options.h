// SPDX-License-Identifier: GPL-3.0-or-later
// Command line of the converter simulator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmora::sim {

// Every N-th answer (counting from 1) is spoilt in one way; 0 = never.
struct FaultCounts {
    int drop = 0;
    int corrupt = 0;
    int truncate = 0;
    int late = 0;
    int wrongAddress = 0;
};

struct SimOptions {
    // The converters on the line, one per address, in the order given; the first is the one a
    // control line without "@ADDR" acts on.
    std::vector<int> addresses = {1};
    int baud = 9600;
    int format = 0;  // 0 8N1, 1 8E1, 2 8O1, 3 8N2
    int model = 440;
    std::string version;  // empty: the first version of the factory database
    int turnaroundMs = 2;
    int latencyMs = 0;  // an adapter's latency timer: each answer's first byte comes this late
    std::string link;
    int tcpPort = -1;  // -1: pseudo-terminal
    FaultCounts faults;
    int lateMs = 300;
    std::string db;          // empty: config/Default Database.db beside the program
    int maxBlock = 125;      // reads of more registers get exception 0x03
    bool blockReads = true;  // false: multi-register reads of parameters get exception 0x02
    std::vector<int> stuck;  // parameter registers whose writes are acknowledged, not kept
    bool quiet = false;
    bool bootNoPacing = false;  // boot-loader answers at once, without wire times (quick tests)
    bool bootSilentRegion2 = false;  // region 2 blocks programmed, never answered
};

// The usage text printed on a usage error.
std::string UsageText();

// "1,2,5-8": addresses 1..247 and ranges of them, each address once.
Result<std::vector<int>> ParseAddressList(std::string_view text);

// Parses argv[1..]; an Error carries the reason of a usage error.
Result<SimOptions> ParseOptions(int argc, const char* const* argv);

}  // namespace velmora::sim
