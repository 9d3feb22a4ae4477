// Conversion between the GB18030 bytes of the ini and language files and the UTF-8 texts of
// the core. GB18030 is a superset of GB2312 and GBK, so files written in either read the same.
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

}  // namespace velmora
