// SPDX-License-Identifier: GPL-3.0-or-later
// Control lines of the drive: digital inputs, converter faults, and the command words the line
// brought.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::sim {

class Simulator;

// The reply to a drive control line (words split at blanks), or nothing when the line is not
// one of them:
//   input N on|off   digital input XN (1..5) active or inactive
//   trip CODE        converter fault CODE (1..255): the output stops at once
//   commands         the writes to 0x4000 and 0x4001 since the last "commands", oldest first,
//                    as "0x4000=0x0081 0x4001=0x0DDE" (nothing after "ok" when there were none)
std::optional<std::string> ExecuteDriveControl(const std::vector<std::string>& words,
                                               Simulator& sim);

}  // namespace velmora::sim
