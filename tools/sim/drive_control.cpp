// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_control.h"

#include "base/text.h"
#include "simulator.h"

namespace velmora::sim {

// words must not be empty. An unknown command or a wrong argument count returns nothing rather
// than an error.
std::optional<std::string> ExecuteDriveControl(const std::vector<std::string>& words,
                                               Simulator& sim) {
    const std::string& cmd = words[0];
    const std::size_t args = words.size() - 1;
    if (cmd == "input" && args == 2) {
        // The bounds are inclusive, so 0 or 6 gives the error reply.
        std::optional<long long> n = ParseWholeNumber(words[1], 1, 5);
        if (!n) return "error bad input '" + words[1] + "' (1..5)";
        if (words[2] != "on" && words[2] != "off")
            return "error input " + words[1] + " wants on or off";
        sim.drive().SetInput(static_cast<int>(*n), words[2] == "on", Clock::now());
        return "ok";
    }
    // The optional third word must be exactly 'ramp'; its presence becomes the rampDown argument.
    if (cmd == "trip" && (args == 1 || (args == 2 && words[2] == "ramp"))) {
        std::optional<long long> code = ParseWholeNumber(words[1], 1, 255);
        if (!code) return "error bad fault code '" + words[1] + "' (1..255)";
        sim.drive().Trip(static_cast<int>(*code), Clock::now(), args == 2);
        return "ok";
    }
    if (cmd == "commands" && args == 0) {
        std::string reply = "ok";
        // TakeWrites empties the list, so each write appears in only one reply, in the order
        // received.
        for (const auto& [reg, value] : sim.drive().TakeWrites())
            reply += Format(" 0x%04X=0x%04X", reg, value);
        return reply;
    }
    return std::nullopt;
}

}  // namespace velmora::sim
