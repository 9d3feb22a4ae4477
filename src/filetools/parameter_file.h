// SPDX-License-Identifier: GPL-3.0-or-later
// A ".kvp" parameter file: one station's description and the value of each of its parameters,
// as the list of texts of kvp_codec.h, laid out as
//   0        N, the number of code and value texts, in decimal (always even)
//   1 .. 5   station name, firmware version, Modbus address, power capacity, comment
//   6 + 2k   Code of the k-th row of the station's table, in table order
//   7 + 2k   Current_Value of that row, as stored
//   N + 6    N again
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/parameter_record.h"
#include "filetools/keyed_text.h"

namespace velmora {

// The first line of the import's refusal of a file: "The parameter file is empty!" and "The
// parameter file is broke!" in English.
inline constexpr char kParameterFileEmpty[] = "ID_KVP_EMPTY";
inline constexpr char kParameterFileBroken[] = "ID_KVP_BROKEN";

struct ParameterFile {
    std::string name;
    std::string version;
    std::string address;
    std::string power;
    std::string comment;
    // (Code, Current_Value) in the file's order.
    std::vector<std::pair<std::string, std::string>> values;
};

// The file of a station's table rows (Code and Current_Value of every row, in table order).
ParameterFile ParameterFileOf(const std::string& name, const std::string& version,
                              const std::string& address, const std::string& power,
                              const std::string& comment, const std::vector<ParameterRecord>& rows);

// The list of texts of a file, and its bytes.
std::vector<std::string> ParameterFileTexts(const ParameterFile& file);
std::string ParameterFileBytes(const ParameterFile& file);

// The file a list of texts describes. An empty list is refused with kParameterFileEmpty; a list
// that is not laid out as above (fewer than seven texts, first and last text differing, N not
// the count of texts minus seven, N odd) with kParameterFileBroken and, on a second line, what
// is wrong.
Checked<ParameterFile> ParameterFileFromTexts(const std::vector<std::string>& texts);

// A parameter file of a few hundred parameters takes a few kilobytes; a larger file than this is
// none and is not read at all.
inline constexpr std::uintmax_t kMaxParameterFileBytes = 4 << 20;

// The file a path holds. A file that cannot be read (anything but a regular file included), or
// holds no texts, is refused with kParameterFileEmpty; one larger than kMaxParameterFileBytes,
// one whose bytes are no list of texts, or whose list is not laid out as above, with
// kParameterFileBroken; the second line names the file, the third says why.
Checked<ParameterFile> ReadParameterFile(const std::string& path);

// Writes the file beside `path` and renames it into place, so that a failure never leaves a
// half-written file at `path`.
Status WriteParameterFile(const std::string& path, const ParameterFile& file);

}  // namespace velmora
