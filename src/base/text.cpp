// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace velmora {

// Walks from one delimiter to the next and keeps a piece only when end > start, so neighbouring
// delimiters and delimiters at either end add nothing. Looping while start <= size lets the piece
// after the last delimiter be taken, and start = end + 1 then passes the size and ends the loop.
// An empty text gives no pieces.
std::vector<std::string> SplitSkipEmpty(std::string_view text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string Trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0, e = text.size();
    // The window [b, e) shrinks from both sides, so an all-blank text ends with b == e and gives
    // an empty string.
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool LessIgnoreCase(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The lowered bytes are compared unsigned, so a UTF-8 byte (0x80 and up) sorts after every
        // ASCII letter; when one text is a prefix of the other, the shorter one is less.
        unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

long long LeadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Checks before multiplying whether value * 10 + digit would pass LLONG_MAX. For
        // "-9223372036854775808" the last digit 8 meets value 922337203685477580, which is above
        // (LLONG_MAX - 8) / 10 = 922337203685477579, so the result saturates to LLONG_MIN.
        if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    // A lone sign, or no digits at all, leaves value at 0.
    return negative ? -value : value;
}

namespace {

// Length of the well-formed UTF-8 sequence at text[i], 0 when none starts there.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // Callers pass i < text.size(), so reading byte i is always in range.
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 could only start overlong two-byte forms, so the two-byte range begins at C2; the
    // lead bytes 80..C1 and F5..FF start nothing.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong form
        if (c == 0xED) high = 0x9F;  // no surrogate
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as ill-formed, and this check comes before
    // any later byte is read.
    if (text.size() - i < length) return 0;
    // Only the second byte has a range that depends on the lead byte: E0 9F 80 is rejected because
    // 9F is below A0, while E0 A0 80 (U+0800) is accepted.
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8SequenceAt(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string CsvField(std::string_view text) {
    // Text without a comma, quote, CR or LF goes out unquoted; otherwise a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8SequenceAt(bytes, i);
        if (n == 0) {
            // Only the first byte of a bad sequence is replaced and scanning resumes at the next
            // byte, so two stray continuation bytes give two U+FFFD.
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

namespace {

// True for a control character: U+0000..U+001F, U+007F and U+0080..U+009F (C2 80..C2 9F in
// UTF-8), given the well-formed sequence at text[i] of length n.
bool IsControlSequence(std::string_view text, std::size_t i, std::size_t n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A well-formed one-byte sequence is below 0x80, so only ASCII controls are tested here.
    if (n == 1) return c < 0x20 || c == 0x7F;
    // U+0080..U+009F are exactly C2 80..C2 9F, and the caller's length n makes text[i + 1]
    // readable.
    return n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // A byte that starts no sequence is stepped over one at a time; with n = 1 and a lead byte
        // of 0x80 or above, it never counts as a control character.
        const std::size_t n = std::max<std::size_t>(Utf8SequenceAt(text, i), 1);
        if (IsControlSequence(text, i, n)) return true;
        i += n;
    }
    return false;
}

std::string WithoutControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceAt(text, i);
        // Ill-formed bytes (n == 0) are dropped too, and the step is at least one byte, so the
        // loop always advances.
        if (n > 0 && !IsControlSequence(text, i, n)) out.append(text.substr(i, n));
        i += std::max<std::size_t>(n, 1);
    }
    return out;
}

std::string Visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceAt(text, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Ill-formed bytes and ASCII controls are written one byte each, e.g. ESC as \x1B and a
        // stray FF as \xFF.
        if (n == 0 || (n == 1 && IsControlSequence(text, i, 1))) {
            out += Format("\\x%02X", c);
            ++i;
        } else if (IsControlSequence(text, i, n)) {
            out += Format("\\u%04X", static_cast<unsigned char>(text[i + 1]));
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

double LeadingDouble(std::string_view text) {
    // strtod on a bounded copy: the view need not be NUL-terminated.
    std::string copy(text);
    const char* p = copy.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    // Only plain decimals count: no hex, inf or nan spellings.
    const char* q = p;
    // The sign is only looked past here; p still points at it, so strtod reads it.
    if (*q == '-' || *q == '+') ++q;
    // A digit, or a dot followed by a digit, must come first, so ".5" reads as 0.5 while "." or
    // "-x" give 0.
    if (!(std::isdigit(static_cast<unsigned char>(*q)) ||
          (*q == '.' && std::isdigit(static_cast<unsigned char>(q[1])))))
        return 0.0;
    std::string plain;
    // Copies the run of characters a decimal can hold and stops at any other, so hex markers and
    // letters end it. strtod then reads the longest number at its start: "12.5e" gives 12.5.
    for (const char* r = p; *r; ++r) {
        if (std::isdigit(static_cast<unsigned char>(*r)) || *r == '.' || *r == '-' || *r == '+' ||
            *r == 'e' || *r == 'E')
            plain.push_back(*r);
        else
            break;
    }
    return std::strtod(plain.c_str(), nullptr);
}

std::optional<long long> ParseWholeNumber(std::string_view text, long long lo, long long hi) {
    int base = 10;
    // Hex needs at least one digit after the prefix. A bare "0x" stays base 10, parses only its 0,
    // and fails the full-length check.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // from_chars takes a minus sign in any base; a hexadecimal number has none.
    if (text.empty() || (base == 16 && text[0] == '-')) return std::nullopt;
    long long v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v, base);
    // The whole text must be consumed and the value must lie in [lo, hi]. With [0, 255], "0x1F"
    // gives 31 and "12a" gives nothing; a value beyond long long comes back as an error code.
    if (ec != std::errc() || ptr != end || v < lo || v > hi) return std::nullopt;
    return v;
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The first vsnprintf consumes its va_list, so the length is measured on a copy and the second
    // call formats from the untouched args.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    // A zero length (empty result) or a negative one (formatting failure) gives an empty string.
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        // The size passed counts the terminating NUL that vsnprintf writes at out[n].
        std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    }
    va_end(args);
    return out;
}

std::string LocalTimeWithMilliseconds(std::chrono::system_clock::time_point time,
                                      const char* format) {
    using namespace std::chrono;
    // Flooring keeps the remainder non-negative, so the milliseconds stay within 0..999 even
    // before the epoch. For 12:34:56.789 strftime writes "12:34:56" and ".789" follows.
    const auto whole = floor<seconds>(time);
    const std::time_t t = system_clock::to_time_t(whole);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    // strftime returns 0 when the text does not fit in 64 bytes, and then only ".mmm" remains,
    // since %.*s prints just n characters.
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return Format("%.*s.%03d", static_cast<int>(n), text,
                  static_cast<int>(duration_cast<milliseconds>(time - whole).count()));
}

}  // namespace velmora
