// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion between the GB18030 bytes of the ini and language files (and the UTF-16 texts of
// parameter files) and the UTF-8 texts of the core. GB18030 is a superset of GB2312 and GBK, so
// files written in either read the same.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Decodes GB18030 bytes. Never fails: every byte that does not start a valid sequence
// (and an incomplete sequence at the end) becomes U+FFFD, and decoding goes on after it.
std::string Gb18030ToUtf8(std::string_view bytes);

// Encodes UTF-8 text as GB18030 (which covers all of Unicode). Bytes that are not valid
// UTF-8 are written as '?'.
std::string Utf8ToGb18030(std::string_view text);

// Decodes UTF-16 code units in little-endian byte order (two bytes each; an odd last byte is
// ignored). Never fails: a surrogate without its partner becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

// Encodes UTF-8 text as UTF-16 code units in little-endian byte order. Bytes that are not valid
// UTF-8 (overlong forms, surrogates, code points past U+10FFFF, cut sequences) become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text);

// Number of UTF-16 code units the encoding of the text has (its length in a UTF-16 file).
std::size_t Utf16Length(std::string_view text);

}  // namespace velmora
