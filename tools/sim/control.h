// SPDX-License-Identifier: GPL-3.0-or-later
// The control protocol on stdin: one command a line, one reply line each, "ok ..." or
// "error ...".
#pragma once

#include <string>
#include <string_view>

namespace velmora::sim {

class Simulator;

std::string ExecuteControl(std::string_view line, Simulator& sim);

}  // namespace velmora::sim
