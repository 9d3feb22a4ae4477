// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter value texts as stored in tables and parameter files, with any coefficient: text to
// register and back, compared with exact decimal arithmetic.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "data/param_value.h"
#include "fuzz_support.h"

using namespace velmora;

namespace {

// Values at least this far out are only required to stay that far out, with their sign.
constexpr __int128 kFar = 1'000'000'000'000LL;

// The leading decimal number of a text (blanks, sign, digits, point, digits, an exponent when
// digits follow it) times c, truncated toward zero; nothing when it has too many significant
// digits to compute here.
std::optional<__int128> ExactScaled(std::string_view text, long long c) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    __int128 mantissa = 0;
    int significant = 0;
    long long power = 0;  // value = mantissa * 10^power
    bool any = false;
    auto digit = [&](char d) {
        any = true;
        if (significant > 0 || d != '0') ++significant;
        if (significant <= 25) mantissa = mantissa * 10 + (d - '0');
    };
    for (; i < text.size() && IsDigit(text[i]); ++i)
        digit(text[i]);
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            digit(text[i]);
            --power;
        }
    }
    if (!any) return 0;
    if (significant > 25) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool down = false;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) down = text[j++] == '-';
        long long exponent = 0;
        for (; j < text.size() && IsDigit(text[j]); ++j)
            exponent = std::min(exponent * 10 + (text[j] - '0'), 1'000'000LL);
        power += down ? -exponent : exponent;
    }
    __int128 scaled = 0;
    if (mantissa != 0) {
        if (power >= 0) {
            // Far out as soon as the value itself is: no need to multiply further.
            scaled = mantissa;
            for (long long k = 0; k < power && scaled < kFar; ++k)
                scaled *= 10;
            scaled = scaled < kFar ? scaled * c : kFar * c;
        } else {
            scaled = mantissa * c;
            for (long long k = 0; k < -power && scaled > 0; ++k)
                scaled /= 10;
        }
    }
    return negative ? -scaled : scaled;
}

std::string Show(std::string_view text, long long c, long long raw) {
    return std::string(text) + " x " + std::to_string(c) + " -> " + std::to_string(raw);
}

void CheckScale(std::string_view text, int coefficient) {
    const long long raw = ScaleToRaw(text, coefficient);
    const long long c = coefficient < 1 ? 1 : coefficient;
    const std::optional<__int128> exact = ExactScaled(text, c);
    if (!exact) return;
    if (*exact >= kFar)
        FUZZ_REQUIRE(raw >= kFar, Show(text, c, raw));
    else if (*exact <= -kFar)
        FUZZ_REQUIRE(raw <= -kFar, Show(text, c, raw));
    else
        FUZZ_REQUIRE(raw == *exact, Show(text, c, raw));
}

// Two texts keep their order through the scaling (limits are compared this way).
void CheckOrder(std::string_view a, std::string_view b, int coefficient) {
    const long long c = coefficient < 1 ? 1 : coefficient;
    const std::optional<__int128> ea = ExactScaled(a, c), eb = ExactScaled(b, c);
    if (!ea || !eb || *ea >= *eb) return;
    const long long ra = ScaleToRaw(a, coefficient), rb = ScaleToRaw(b, coefficient);
    FUZZ_REQUIRE(ra <= rb, Show(a, c, ra) + " but " + Show(b, c, rb));
}

// A dependent is clamped exactly when its value lies beyond the new limit, compared to a
// millionth; two values both beyond 10^12 on the same side need only never be clamped the wrong
// way.
void CheckClamp(std::string_view current, std::string_view v) {
    const std::optional<__int128> now = ExactScaled(current, 1'000'000);
    const std::optional<__int128> limit = ExactScaled(v, 1'000'000);
    if (!now || !limit) return;
    const bool down = ClampApplies(Clamp::Down, current, v);
    const bool up = ClampApplies(Clamp::Up, current, v);
    const __int128 far = kFar * 1'000'000;
    const bool bothFar = (*now >= far && *limit >= far) || (*now <= -far && *limit <= -far);
    const std::string what = std::string(current) + " / " + std::string(v);
    if (bothFar) {
        FUZZ_REQUIRE(!down || *now > *limit, what);
        FUZZ_REQUIRE(!up || *now < *limit, what);
    } else {
        FUZZ_REQUIRE(down == (*now > *limit), what);
        FUZZ_REQUIRE(up == (*now < *limit), what);
    }
}

bool IsPowerOfTen(long long c) {
    while (c >= 10 && c % 10 == 0)
        c /= 10;
    return c == 1;
}

void CheckRegister(std::string_view code, int coefficient, int attribute, std::uint16_t reg) {
    const std::string text = RegisterToText(code, coefficient, attribute, reg);
    const Result<std::uint16_t> back = TextToRegister(code, coefficient, attribute, text);
    const std::string what = std::string(code) + " " + std::to_string(reg) + " -> " + text;
    if (attribute & kAttrOption) {
        // An option index goes out in the low byte.
        FUZZ_REQUIRE(back.ok() == (reg <= 255), what);
        if (back.ok()) FUZZ_REQUIRE(*back == reg, what);
        return;
    }
    if (coefficient >= 1 && !IsPowerOfTen(coefficient)) return;  // shown rounded
    FUZZ_REQUIRE(back.ok(), what + ": " + back.error());
    // Sign and magnitude have two zeros; the one written is the plain one.
    const std::uint16_t expected = IsSignedCode(code) && reg == 0x8000 ? 0 : reg;
    FUZZ_REQUIRE(*back == expected, what);
}

void CheckTextToRegister(std::string_view code, int coefficient, int attribute,
                         std::string_view text) {
    const Result<std::uint16_t> reg = TextToRegister(code, coefficient, attribute, text);
    if (attribute & kAttrOption) {
        const long long index = LeadingInt(text);
        FUZZ_REQUIRE(reg.ok() == (index >= 0 && index <= 255), text);
        if (reg.ok()) FUZZ_REQUIRE(*reg == index, text);
        return;
    }
    const long long raw = ScaleToRaw(text, coefficient);
    const bool fits = IsSignedCode(code) ? raw >= -32767 && raw <= 32767 : raw >= 0 && raw <= 65535;
    FUZZ_REQUIRE(reg.ok() == fits, Show(text, coefficient, raw));
    if (!reg.ok()) return;
    // What is sent reads back as the same raw value.
    const std::string shown = RegisterToText(code, coefficient, attribute, *reg);
    if (coefficient < 1 || IsPowerOfTen(coefficient))
        FUZZ_REQUIRE(ScaleToRaw(shown, coefficient) == raw,
                     Show(text, coefficient, raw) + " " + shown);
}

void CheckRawToText(long long raw, int coefficient) {
    const std::string text = RawToText(raw, coefficient);
    if (coefficient >= 1 && !IsPowerOfTen(coefficient)) return;
    if (raw >= kFar || raw <= -kFar) return;  // far out: only the order counts
    FUZZ_REQUIRE(ScaleToRaw(text, coefficient) == raw, Show(text, coefficient, raw));
}

std::string_view PickCode(velmora::fuzz::Input& in) {
    const int k = in.Byte() % 24;
    if (k < 12) return kSignedCodes[static_cast<std::size_t>(k)];
    if (k < 20) return kThreeDigitCodes[static_cast<std::size_t>(k - 12)];
    if (k == 20) return "S0.08";
    if (k == 21) return "b0.30";
    if (k == 22) return "b0.14";
    return in.Text(5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Input in(data, size);
    // Mostly the coefficients tables hold (powers of ten), sometimes any number at all.
    const std::uint8_t pick = in.Byte();
    const std::uint32_t any = in.Long();
    static constexpr int kPowers[] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};
    const int coefficient = pick < 160 ? kPowers[pick % 10] : static_cast<int>(any);
    const int attribute = in.Byte();
    const std::uint16_t reg = in.Word();
    const long long raw =
        static_cast<long long>((static_cast<std::uint64_t>(in.Long()) << 32) | in.Long());
    const std::string_view code = PickCode(in);
    const std::string_view rest = in.Rest();
    const std::size_t cut = rest.find('\0');
    const std::string_view text = rest.substr(0, cut);
    const std::string_view other = cut == std::string_view::npos ? "" : rest.substr(cut + 1);

    CheckScale(text, coefficient);
    CheckScale(other, coefficient);
    CheckOrder(text, other, coefficient);
    CheckOrder(other, text, coefficient);
    CheckRegister(code, coefficient, attribute, reg);
    CheckTextToRegister(code, coefficient, attribute, text);
    CheckRawToText(raw, coefficient);
    CheckRawToText(static_cast<std::int16_t>(reg), coefficient);

    // The list texts and the limit cascade take the same texts from tables and files.
    ParameterRecord record;
    record.code = std::string(code);
    record.coefficient = coefficient;
    record.attribute = attribute;
    record.minValue = record.currentValue = std::string(text);
    record.maxValue = record.defaultValue = std::string(other);
    const ListTexts shown =
        MakeListTexts(record, text, {"Inactive", "Auto-increase"}, attribute % 4);
    if (record.IsOption() && !IsThreeDigitCode(code)) {
        bool named = shown.current == "---";
        for (const std::string& name : SplitOptions(text))
            named = named || name == shown.current;
        FUZZ_REQUIRE(named, shown.current);
    }
    CheckClamp(text, other);
    (void)FormatWithDecimals(static_cast<double>(raw), coefficient);
    return 0;
}
