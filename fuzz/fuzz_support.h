// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: typed values read off the fuzzer's bytes, a strict UTF-8 check,
// and a stop with a message when an invariant does not hold (libFuzzer keeps the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace velmora::fuzz {

// Values from the front of the input; past its end every value reads as 0.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t Word() {
        unsigned hi = Byte();
        return static_cast<std::uint16_t>((hi << 8) | Byte());
    }
    std::uint32_t Long() { return (static_cast<std::uint32_t>(Word()) << 16) | Word(); }
    // Up to n bytes as text.
    std::string_view Text(std::size_t n) {
        std::size_t take = n < size_ - pos_ ? n : size_ - pos_;
        std::string_view text(reinterpret_cast<const char*>(data_) + pos_, take);
        pos_ += take;
        return text;
    }
    std::string_view Rest() { return Text(size_ - pos_); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

[[noreturn]] inline void Violated(const char* what, const char* file, int line,
                                  std::string_view detail) {
    std::fprintf(stderr, "%s:%d: invariant violated: %s\n  detail: ", file, line, what);
    for (unsigned char c : detail) {
        if (c >= 0x20 && c < 0x7F)
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02X", c);
    }
    std::fputc('\n', stderr);
    std::abort();
}

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
inline bool IsStrictUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (s.size() - i - 1 < extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char b = static_cast<unsigned char>(s[i + k]);
            if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace velmora::fuzz

// Stops the run when cond is false; detail is shown with unprintable bytes escaped.
#define FUZZ_REQUIRE(cond, detail) \
    ((cond) ? (void)0 : ::velmora::fuzz::Violated(#cond, __FILE__, __LINE__, (detail)))
