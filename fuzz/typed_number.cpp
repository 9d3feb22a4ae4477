// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers and registers typed on the command line and on the simulator's control lines: the
// strict readers take a whole decimal or 0x-hexadecimal number, or a parameter code, and
// nothing else.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "comm/modbus.h"
#include "fuzz_support.h"

using namespace velmora;

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The number a text spells: an optional minus and decimal digits, or 0x / 0X and hexadecimal
// digits; nothing for any other text, and nothing beyond the range of long long.
std::optional<long long> Spelled(std::string_view text) {
    int base = 10;
    bool negative = false;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    __int128 value = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0 || d >= base) return std::nullopt;
        value = value * base + d;
        if (value > static_cast<__int128>(LLONG_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > LLONG_MAX || value < LLONG_MIN) return std::nullopt;
    return static_cast<long long>(value);
}

void CheckWholeNumber(std::string_view text, long long lo, long long hi) {
    const std::optional<long long> got = ParseWholeNumber(text, lo, hi);
    std::optional<long long> want = Spelled(text);
    if (want && (*want < lo || *want > hi)) want.reset();
    FUZZ_REQUIRE(got == want, text);
}

void CheckRegister(std::string_view text) {
    const std::optional<int> reg = ParseRegister(text);
    if (IsParameterCode(text)) {
        // Group position in the high byte, the code's two digits in the low byte.
        std::size_t group = 0;
        while (GroupTable[group] != text.substr(0, 2))
            ++group;
        FUZZ_REQUIRE(reg == static_cast<int>(group * 256) + (text[3] - '0') * 10 + (text[4] - '0'),
                     text);
        return;
    }
    std::optional<long long> want = Spelled(text);
    if (want && (*want < 0 || *want > 0xFFFF)) want.reset();
    FUZZ_REQUIRE(reg.has_value() == want.has_value(), text);
    if (reg) FUZZ_REQUIRE(*reg == *want, text);
}

// Every register reads back from each way of writing it.
void CheckRegisterSpellings(int reg) {
    for (const std::string& text :
         {Format("%d", reg), Format("0x%X", reg), Format("0X%04x", reg), Format("%05d", reg)})
        FUZZ_REQUIRE(ParseRegister(text) == reg, text);
    const int group = reg >> 8, number = reg & 0xFF;
    if (group < static_cast<int>(GroupTable.size()) && number < 100) {
        const std::string code = Format("%.*s.%02d", 2, GroupTable[group].data(), number);
        FUZZ_REQUIRE(IsParameterCode(code) && ParseRegister(code) == reg, code);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Input in(data, size);
    const auto lo =
        static_cast<long long>((static_cast<std::uint64_t>(in.Long()) << 32) | in.Long());
    const auto hi =
        static_cast<long long>((static_cast<std::uint64_t>(in.Long()) << 32) | in.Long());
    const int reg = in.Word();
    const std::string_view text = in.Rest();
    // The ranges the programs ask for, and any range at all.
    for (auto [l, h] : {std::pair<long long, long long>{0, 0xFFFF},
                        {1, 247},
                        {1, 4000000},
                        {0, 60000},
                        {LLONG_MIN, LLONG_MAX},
                        {lo, hi}})
        CheckWholeNumber(text, l, h);
    CheckRegister(text);
    CheckRegisterSpellings(reg);
    return 0;
}
