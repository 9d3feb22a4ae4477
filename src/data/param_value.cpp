// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/param_value.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"

namespace velmora {

namespace {

bool Contains(const auto& list, std::string_view code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

// A coefficient below 1 carries no scale: it counts as 1 in both directions, so a value read
// back is the value written.
int EffectiveCoefficient(int coefficient) {
    return coefficient < 1 ? 1 : coefficient;
}

// Large enough that any value beyond it is refused by every register check.
constexpr long long kSaturated = 1'000'000'000'000LL;
// What a value too large to scale becomes: above every product that is computed, so limits
// still compare in the right order, and far from overflowing whatever the coefficient.
constexpr long long kSaturatedRaw = 1'000'000'000'000'000'000LL;

// A leading decimal number as its digits and the position of the point among them:
// "-12.5e1" -> negative, digits "125", point after 3 digits.
struct DecimalText {
    bool negative = false;
    std::string digits;
    long long point = 0;  // number of digits before the decimal point; may be <0 or >size
};

DecimalText ReadDecimal(std::string_view text) {
    DecimalText d;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
    for (; i < text.size() && IsDigit(text[i]); ++i)
        d.digits.push_back(text[i]);
    d.point = static_cast<long long>(d.digits.size());
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i)
            d.digits.push_back(text[i]);
    }
    if (d.digits.empty()) return {};  // no number: reads as 0
    // An exponent counts only when digits follow it, as with the C library's reading.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) expNegative = text[j++] == '-';
        if (j < text.size() && IsDigit(text[j])) {
            long long exponent = 0;
            for (; j < text.size() && IsDigit(text[j]); ++j)
                exponent = std::min(exponent * 10 + (text[j] - '0'), 100'000LL);
            d.point += expNegative ? -exponent : exponent;
        }
    }
    return d;
}

// Why `text` names no option of an option record; None when it names one: a whole index of a
// listed option (ShownOptionPosition), or for the three-digit codes one of the option texts.
ValueFault OptionFault(const ParameterRecord& record, std::string_view text, int versionPosition) {
    const std::vector<std::string> options = SplitOptions(record.optionsEN);
    if (IsThreeDigitCode(record.code))
        return std::find(options.begin(), options.end(), text) == options.end()
                   ? ValueFault::NotAnOptionText
                   : ValueFault::None;
    const std::optional<long long> index =
        !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos
            ? ParseWholeNumber(text, 0, 255)
            : std::nullopt;
    if (!index) return ValueFault::NotAnOptionIndex;
    if (!ShownOptionPosition(record.code, *index, options.size(), versionPosition))
        return ValueFault::NoSuchOption;
    return ValueFault::None;
}

// The same in words, as "<the value> <reason>" goes on; empty when `text` names an option.
std::string OptionRefusal(const ParameterRecord& record, std::string_view text,
                          int versionPosition) {
    switch (OptionFault(record, text, versionPosition)) {
        case ValueFault::NotAnOptionText:
            return "is not one of its options";
        case ValueFault::NotAnOptionIndex:
            return "is not an option number from 0 to 255";
        case ValueFault::NoSuchOption:
            return Format("names no option: the parameter has %zu",
                          SplitOptions(record.optionsEN).size());
        default:
            return "";
    }
}

bool IsZeroOffCode(std::string_view code) {
    return code == "S0.08";
}

std::string WithUnit(const std::string& value, const std::string& unit) {
    return value + " " + unit;
}

// Limits get the unit only when they start with a digit: a negative number or a parameter code
// is shown alone.
std::string LimitText(const std::string& value, const std::string& unit) {
    if (!value.empty() && IsDigit(value[0])) return WithUnit(value, unit);
    return value;
}

}  // namespace

bool IsSignedCode(std::string_view code) {
    return Contains(kSignedCodes, code);
}

bool IsThreeDigitCode(std::string_view code) {
    return Contains(kThreeDigitCodes, code);
}

int Decimals(int coefficient) {
    if (coefficient < 1) return 0;
    int decimals = 0;
    while (coefficient % 10 == 0) {
        coefficient /= 10;
        ++decimals;
    }
    return coefficient == 1 ? decimals : 0;
}

std::string FormatWithDecimals(double value, int coefficient) {
    return Format("%.*f", Decimals(coefficient), value);
}

long long ScaleToRaw(std::string_view text, int coefficient) {
    const long long c = EffectiveCoefficient(coefficient);
    const DecimalText d = ReadDecimal(text);
    const long long size = static_cast<long long>(d.digits.size());

    // Integer part: the digits before the point (zeros past the end when the point lies beyond).
    long long whole = 0;
    for (long long k = 0; k < d.point && whole < kSaturated; ++k) {
        int digit = k < size ? d.digits[static_cast<std::size_t>(k)] - '0' : 0;
        whole = whole * 10 + digit;
    }
    if (whole >= kSaturated || whole >= kSaturatedRaw / c)
        return d.negative ? -kSaturatedRaw : kSaturatedRaw;

    // Fraction times c, kept exact: multiply the fraction's digits by c from the last one and keep
    // the carry that passes the point, which is the truncated product.
    long long carry = 0;
    for (long long k = size - 1; k >= std::max(d.point, 0LL); --k)
        carry = ((d.digits[static_cast<std::size_t>(k)] - '0') * c + carry) / 10;
    // Zeros between the point and the first digit (point < 0) each divide the carry by ten.
    for (long long k = d.point; k < 0 && carry > 0; ++k)
        carry /= 10;

    long long raw = whole * c + carry;
    return d.negative ? -raw : raw;
}

std::string RawToText(long long raw, int coefficient) {
    const long long c = EffectiveCoefficient(coefficient);
    const int decimals = Decimals(static_cast<int>(c));
    if (decimals == 0 && c != 1) return Format("%.0f", static_cast<double>(raw) / c);
    const char* sign = raw < 0 ? "-" : "";
    unsigned long long magnitude = raw < 0 ? 0ULL - static_cast<unsigned long long>(raw)
                                           : static_cast<unsigned long long>(raw);
    if (decimals == 0) return Format("%s%llu", sign, magnitude);
    const auto scale = static_cast<unsigned long long>(c);
    return Format("%s%llu.%0*llu", sign, magnitude / scale, decimals, magnitude % scale);
}

std::string RegisterToText(std::string_view code, int coefficient, int attribute,
                           std::uint16_t registerValue) {
    if (attribute & kAttrOption) return OptionValueText(code, registerValue);
    long long raw = registerValue;
    if (IsSignedCode(code) && (registerValue & 0x8000))
        raw = -static_cast<long long>(registerValue & 0x7FFF);
    return RawToText(raw, coefficient);
}

Result<std::uint16_t> TextToRegister(std::string_view code, int coefficient,
                                     std::string_view text) {
    const long long raw = ScaleToRaw(text, coefficient);
    const std::string what = Format("The value %.*s of %.*s", static_cast<int>(text.size()),
                                    text.data(), static_cast<int>(code.size()), code.data());
    if (IsSignedCode(code)) {
        if (raw < -32767 || raw > 32767)
            return Error{what + " is outside -32767..32767 in register units and cannot be sent."};
        if (raw < 0) return static_cast<std::uint16_t>(0x8000 | static_cast<unsigned>(-raw));
        return static_cast<std::uint16_t>(raw);
    }
    if (raw < 0) return Error{what + " is negative and cannot be sent to an unsigned register."};
    if (raw > 65535) return Error{what + " is above 65535 in register units and cannot be sent."};
    return static_cast<std::uint16_t>(raw);
}

Result<std::uint16_t> TextToRegister(std::string_view code, int coefficient, int attribute,
                                     std::string_view text) {
    if (!(attribute & kAttrOption)) return TextToRegister(code, coefficient, text);
    const long long index = LeadingInt(text);
    if (index < 0 || index > 255)
        return Error{Format("The option value %.*s of %.*s is outside 0..255 and cannot be sent.",
                            static_cast<int>(text.size()), text.data(),
                            static_cast<int>(code.size()), code.data())};
    return static_cast<std::uint16_t>(index);
}

bool IsDecimalNumber(std::string_view text) {
    const std::string t = Trim(text);
    std::size_t at = t.size() > 0 && t[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; at < t.size(); ++at) {
        if (IsDigit(t[at])) {
            digits = true;
        } else if (t[at] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

Result<std::uint16_t> SendableRegister(const ParameterRecord& record,
                                       const std::vector<ParameterRecord>& table,
                                       int versionPosition) {
    const std::string& value = record.currentValue;
    if (Trim(value).empty()) return Error{"the value is empty"};
    // An option is judged by its list, as when it is stored: the limits of an option row say
    // nothing of the gaps in the three-digit lists, nor of a fractional index.
    if (record.IsOption()) {
        const std::string index = Trim(value);
        if (std::string refusal = OptionRefusal(record, index, versionPosition); !refusal.empty())
            return Error{"the value " + refusal};
        return TextToRegister(record.code, record.coefficient, record.attribute, index);
    }
    if (!IsDecimalNumber(value)) return Error{"the value is no number"};
    // A limit as a number in display units, or the current value of the parameter it names.
    auto limit = [&](const std::string& text, int codeBit, const char* which) -> Result<long long> {
        std::string limitText = Trim(text);
        if (record.attribute & codeBit) {
            auto named = std::find_if(table.begin(), table.end(), [&](const ParameterRecord& r) {
                return r.code == limitText;
            });
            if (named == table.end())
                return Error{Format("its %s names %s, which the table does not hold", which,
                                    limitText.c_str())};
            if (!IsDecimalNumber(named->currentValue))
                return Error{
                    Format("its %s, the value of %s, is no number", which, limitText.c_str())};
            limitText = Trim(named->currentValue);
        } else if (!IsDecimalNumber(limitText)) {
            return Error{Format("its %s \"%s\" is no number", which, limitText.c_str())};
        }
        return ScaleToRaw(limitText, record.coefficient);
    };
    Result<long long> minimum = limit(record.minValue, kAttrMinIsCode, "minimum");
    if (!minimum) return Error{minimum.error()};
    Result<long long> maximum = limit(record.maxValue, kAttrMaxIsCode, "maximum");
    if (!maximum) return Error{maximum.error()};
    const long long raw = ScaleToRaw(value, record.coefficient);
    if (raw < *minimum)
        return Error{"below its minimum " + RawToText(*minimum, record.coefficient)};
    if (raw > *maximum)
        return Error{"above its maximum " + RawToText(*maximum, record.coefficient)};
    return TextToRegister(record.code, record.coefficient, record.attribute, value);
}

std::string OptionValueText(std::string_view code, long long index) {
    return Format(IsThreeDigitCode(code) ? "%.3lld" : "%lld", index);
}

std::vector<std::string> SplitOptions(std::string_view options) {
    return SplitSkipEmpty(options, ';');
}

std::optional<std::size_t> ShownOptionPosition(std::string_view code, long long index,
                                               std::size_t optionCount, int versionPosition) {
    if (index < 0 || optionCount == 0) return std::nullopt;
    const std::size_t last = optionCount - 1;
    if (static_cast<unsigned long long>(index) <= last) return static_cast<std::size_t>(index);
    // Later firmware reports values past the end of these lists; they mean the last entry.
    if ((code == "b0.30" || code == "b0.31") && versionPosition >= 2) return last;
    return std::nullopt;
}

std::string VersionText(std::string_view value) {
    if (value.empty()) return {};
    std::string_view lastTwo = value.size() >= 2 ? value.substr(value.size() - 2) : value;
    if (value.size() >= 4) return std::string(value.substr(0, 2)) + "V" + std::string(lastTwo);
    return "0" + std::string(value.substr(0, 1)) + "V" + std::string(lastTwo);
}

bool IsDecimalText(std::string_view text) {
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t wholeStart = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i == wholeStart) return false;
    if (i == text.size()) return true;
    if (text[i] != '.') return false;
    const std::size_t fractionStart = ++i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i > fractionStart && i == text.size();
}

ValueFault CheckValue(const ParameterRecord& record, std::string_view text,
                      const ValueLimits& limits, int versionPosition) {
    if (record.IsOption()) {
        return OptionFault(record, text, versionPosition);
    }
    if (!IsDecimalText(text)) return ValueFault::NotANumber;
    // Compared on the decimal digits (to a millionth), not through binary fractions.
    constexpr int kExact = 1'000'000;
    const long long value = ScaleToRaw(text, kExact);
    if (IsDecimalText(limits.minimum) && value < ScaleToRaw(limits.minimum, kExact))
        return ValueFault::BelowMinimum;
    if (IsDecimalText(limits.maximum) && value > ScaleToRaw(limits.maximum, kExact))
        return ValueFault::AboveMaximum;
    if (!TextToRegister(record.code, record.coefficient, text))
        return ValueFault::RegisterCannotHold;
    return ValueFault::None;
}

Status CheckValueText(const ParameterRecord& record, std::string_view text,
                      const ValueLimits& limits, int versionPosition) {
    const std::string what = Format("The value \"%.*s\" of %s", static_cast<int>(text.size()),
                                    text.data(), record.code.c_str());
    switch (CheckValue(record, text, limits, versionPosition)) {
        case ValueFault::None:
            return Status::Ok();
        case ValueFault::NotAnOptionText:
        case ValueFault::NotAnOptionIndex:
        case ValueFault::NoSuchOption:
            return Error{what + " " + OptionRefusal(record, text, versionPosition) + "."};
        case ValueFault::NotANumber:
            return Error{what + " is not a number."};
        case ValueFault::BelowMinimum:
            return Error{what + " is below its minimum " + limits.minimum + "."};
        case ValueFault::AboveMaximum:
            return Error{what + " is above its maximum " + limits.maximum + "."};
        case ValueFault::RegisterCannotHold:
            break;
    }
    return Error{TextToRegister(record.code, record.coefficient, text).error()};
}

ListTexts MakeListTexts(const ParameterRecord& record, std::string_view options,
                        const OffWords& words, int versionPosition) {
    const std::string unit = record.unit == "NULL" ? std::string() : record.unit;
    ListTexts t;

    if (record.IsOption()) {
        t.min = t.max = "-";
        if (IsThreeDigitCode(record.code)) {
            t.current = record.currentValue;
            t.defaultValue = record.defaultValue;
            return t;
        }
        const std::vector<std::string> names = SplitOptions(options);
        auto nameAt = [&](std::optional<std::size_t> position) {
            return position ? names[*position] : std::string("---");
        };
        t.current = nameAt(ShownOptionPosition(record.code, LeadingInt(record.currentValue),
                                               names.size(), versionPosition));
        // The default has no version exception: only an index inside the list has a name.
        t.defaultValue =
            nameAt(ShownOptionPosition(record.code, LeadingInt(record.defaultValue), names.size(),
                                       /*versionPosition=*/-1));
        return t;
    }

    t.max = LimitText(record.maxValue, unit);
    if (record.attribute & kAttrZeroIsOff) {
        const std::string& off = IsZeroOffCode(record.code) ? words.autoIncrease : words.inactive;
        auto shown = [&](const std::string& value) {
            return ScaleToRaw(value, record.coefficient) == 0 ? off : WithUnit(value, unit);
        };
        t.min = off;
        t.current = shown(record.currentValue);
        t.defaultValue = shown(record.defaultValue);
        return t;
    }
    t.min = LimitText(record.minValue, unit);
    auto shown = [&](const std::string& value) {
        return IsVersionCode(record.code) ? VersionText(value) : WithUnit(value, unit);
    };
    t.current = shown(record.currentValue);
    t.defaultValue = shown(record.defaultValue);
    return t;
}

std::vector<CascadeStep> LimitCascade(std::string_view changedCode) {
    static constexpr std::array<std::string_view, 5> kBelowMaximum = {"b1.06", "S3.00", "S0.05",
                                                                      "S0.03", "S0.01"};
    static constexpr std::array<std::string_view, 5> kWithinLimits = {"b1.04", "b1.07", "S3.03",
                                                                      "S3.04", "S3.05"};
    std::vector<CascadeStep> steps;
    auto all = [&](const auto& list, Clamp direction) {
        for (std::string_view code : list)
            steps.push_back({code, direction});
    };
    if (changedCode == "b1.05") {
        // The upper limit goes first, so that the frequencies held under it follow right away.
        steps.push_back({kBelowMaximum[0], Clamp::Down});
        all(kWithinLimits, Clamp::Down);
        for (std::size_t k = 1; k < kBelowMaximum.size(); ++k)
            steps.push_back({kBelowMaximum[k], Clamp::Down});
    } else if (changedCode == "b1.06") {
        all(kWithinLimits, Clamp::Down);
    } else if (changedCode == "b1.07") {
        all(kWithinLimits, Clamp::Up);
    }
    return steps;
}

bool ClampApplies(Clamp direction, std::string_view current, std::string_view v) {
    // Compared exactly on the decimal digits (to a millionth), not through binary fractions.
    const long long now = ScaleToRaw(current, 1'000'000);
    const long long limit = ScaleToRaw(v, 1'000'000);
    return direction == Clamp::Down ? now > limit : now < limit;
}

}  // namespace velmora
