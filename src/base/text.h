// SPDX-License-Identifier: GPL-3.0-or-later
// Small text helpers shared by every subsystem. Texts are UTF-8 std::string in the core.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Cuts text at every delimiter; empty pieces are dropped ("Off;On;;Auto" -> Off, On, Auto).
std::vector<std::string> SplitSkipEmpty(std::string_view text, char delimiter);

// Leading spaces and tabs (and CR/LF) removed from both ends.
std::string Trim(std::string_view text);

// ASCII letters changed case; every other byte (UTF-8 sequences included) stays as it is.
char LowerAscii(char c);
char UpperAscii(char c);
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

// '0' to '9', whatever the locale.
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// ASCII case-insensitive equality, as the ini files and the file system compare names.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// ASCII case-insensitive ordering (a < b).
bool LessIgnoreCase(std::string_view a, std::string_view b);

// Reads the leading decimal integer of text like C's atoi (sign, digits; anything else stops it;
// no digits gives 0). Saturates instead of overflowing.
long long LeadingInt(std::string_view text);

// Reads the leading decimal number of text like C's atof restricted to plain decimals
// ("12.5x" -> 12.5, "abc" -> 0).
double LeadingDouble(std::string_view text);

// A whole decimal or 0x-hexadecimal number filling all of text, within [lo, hi]; nothing for
// anything else (the strict reading of numbers typed on a command line or control line).
std::optional<long long> ParseWholeNumber(std::string_view text, long long lo, long long hi);

// The UTF-8 byte-order mark some editors put at the start of a text file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points
// beyond U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// The bytes as UTF-8 text: every byte that does not start a well-formed sequence becomes U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// True when the text holds a control character: U+0000..U+001F, U+007F or U+0080..U+009F. A
// byte that starts no well-formed UTF-8 sequence is none.
bool HasControlCharacter(std::string_view text);
// The text without its control characters and without the bytes that start no well-formed UTF-8
// sequence (which, left in place, could join what follows a dropped character into a new one);
// every other character stays as it is.
std::string WithoutControlCharacters(std::string_view text);
// The text as a message may quote it: every control character and every byte that starts no
// well-formed UTF-8 sequence written as \xNN (U+0080..U+009F as \u0080..\u009F), so that a
// NUL cannot end the message, an escape sequence cannot reach the terminal, and the result is
// always well-formed UTF-8.
std::string Visible(std::string_view text);
// A field of a CSV line: quoted (its quotes doubled) when it holds a comma, a quote or a line
// end, else as it is.
std::string CsvField(std::string_view text);

// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The local time of `time` as strftime writes it by `format`, then "." and its milliseconds.
std::string LocalTimeWithMilliseconds(std::chrono::system_clock::time_point time,
                                      const char* format);

}  // namespace velmora
