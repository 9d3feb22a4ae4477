// SPDX-License-Identifier: GPL-3.0-or-later
// The list of texts a ".kvp" parameter file holds, as bytes: a count, then each text with the
// Unicode tag, its length in UTF-16 code units and the code units themselves. All numbers are
// little-endian.
//   count:  16 bits when below 0xFFFF; else 0xFFFF and 32 bits
//   text:   0xFF, then 0xFFFE (16 bits): the Unicode tag
//           length: 8 bits when below 255; else 0xFF and, when below 0xFFFE, 16 bits; else
//                   0xFF, 0xFFFF (16 bits) and 32 bits
//           the code units, UTF-16LE, without terminator
// A text without the tag (its length right away, then that many 8-bit characters) is read too;
// those characters are taken as GB18030, the code page such files were written in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "filetools/keyed_text.h"

namespace velmora {

// The bytes of a list of UTF-8 texts.
std::string EncodeTextList(const std::vector<std::string>& texts);

// The texts of the bytes, as UTF-8. Anything that is not exactly one such list (a count or a
// length that runs past the end, bytes left after the last text) is refused with a line that
// says where the bytes stop making sense. Nothing larger than the bytes can fill is allocated.
Checked<std::vector<std::string>> DecodeTextList(std::string_view bytes);

}  // namespace velmora
