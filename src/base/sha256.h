// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-256 of a byte string, for the check sums a backup's manifest keeps of its files.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace velmora
