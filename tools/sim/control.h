// The control protocol on stdin: one command a line, one reply line each, "ok ..." or
// "error ...".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::sim {

class Simulator;

// A register given as decimal, 0x-hexadecimal or a parameter code such as b0.20.
std::optional<unsigned> ParseRegister(std::string_view text);

std::string ExecuteControl(std::string_view line, Simulator& sim);

}  // namespace velmora::sim
