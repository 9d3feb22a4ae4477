// SPDX-License-Identifier: GPL-3.0-or-later
// The value rules of a parameter: how a stored display text relates to its 16-bit register
// (coefficient, sign and magnitude, option index), how values and limits are shown in the
// parameter list, and which parameters follow a changed frequency limit. Pure functions: no
// database, no global state; language words and the version position are passed in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "data/parameter_record.h"

namespace velmora {

// Codes whose register holds sign and magnitude (bit 15 the sign, bits 0..14 the magnitude).
inline constexpr std::array<std::string_view, 12> kSignedCodes = {
    "E2.12", "E2.13", "E2.14", "E2.22", "E2.23", "E2.24",
    "E2.32", "E2.33", "E2.34", "E2.42", "E2.43", "E2.44"};

// Option codes whose options are three-digit numbers; the value is the chosen number itself,
// written with "%.3d" (005, 120).
inline constexpr std::array<std::string_view, 8> kThreeDigitCodes = {
    "E2.35", "E2.37", "E2.39", "E2.41", "E2.43", "E2.45", "E2.47", "E2.49"};

bool IsSignedCode(std::string_view code);
bool IsThreeDigitCode(std::string_view code);

// Number of decimals a coefficient implies: 1 -> 0, 10 -> 1, 100 -> 2, 1000 -> 3. Anything
// that is not a positive power of ten (0, 25, negative) gives 0.
int Decimals(int coefficient);

// A value written with the coefficient's decimals ("%.2f" for 100): limits clamped by the
// edit controls, monitoring values divided by their divisor.
std::string FormatWithDecimals(double value, int coefficient);

// Display text times coefficient, truncated toward zero, computed on the decimal digits so that
// "0.29" x 100 is 29 and "1.13" x 100 is 113. The text is read like a leading number
// ("12.5x" is 12.5, "abc" is 0; an exponent is honoured). A coefficient below 1 scales as 1.
// Saturates far outside the 16-bit range instead of overflowing.
long long ScaleToRaw(std::string_view text, int coefficient);

// Raw value divided by the coefficient, with the coefficient's decimals (5000, 100 -> "50.00";
// -5, 10 -> "-0.5"). Exact for powers of ten.
std::string RawToText(long long raw, int coefficient);

// Register value read from the converter as the value text stored in the table: option
// parameters give their index ("%d", or "%.3d" for the three-digit codes), numeric ones the
// scaled value, sign and magnitude for the signed codes.
std::string RegisterToText(std::string_view code, int coefficient, int attribute,
                           std::uint16_t registerValue);

// Value text of a numeric parameter as the register value to write. A raw value the register
// cannot carry is refused: above 65535 or negative for unsigned codes, beyond +-32767 for the
// signed codes (bit 15 is their sign).
Result<std::uint16_t> TextToRegister(std::string_view code, int coefficient, std::string_view text);

// The same for any parameter: an option parameter writes its index (the chosen number for the
// three-digit codes) in the low byte with a high byte of 0, so it must lie in 0..255.
Result<std::uint16_t> TextToRegister(std::string_view code, int coefficient, int attribute,
                                     std::string_view text);

// True for a plain decimal number filling the text but for surrounding blanks: an optional
// "-", digits, and at most one point ("12.5", "-0.50", "005"; not "", "12,5", "1e3", "abc").
bool IsDecimalNumber(std::string_view text);

// The register value a download sends for a record's stored value, or the reason it cannot be
// sent: an empty value or one that is no number, a value outside the record's limits, or one
// the register cannot carry. A limit that names another parameter (attribute 0x04 or 0x08) is
// that parameter's current value in `table`, the station table the record belongs to. An
// option value must name an option by the rules of CheckValueText (`versionPosition` is the
// station's), so that a download sends exactly what may be stored.
Result<std::uint16_t> SendableRegister(const ParameterRecord& record,
                                       const std::vector<ParameterRecord>& table,
                                       int versionPosition);

// Stored text of an option value: "%.3d" for the three-digit codes, "%d" otherwise.
std::string OptionValueText(std::string_view code, long long index);

// Option names of an options text: cut at ";", empty pieces dropped ("Off;On;;Auto" gives
// Off, On, Auto at 0, 1, 2).
std::vector<std::string> SplitOptions(std::string_view options);

// Position of the option shown for a stored index, or none ("---"). An index beyond the list
// shows the last option for b0.30 and b0.31 when the station's version stands at position 2 or
// later of the version list; a negative index never has an option.
std::optional<std::size_t> ShownOptionPosition(std::string_view code, long long index,
                                               std::size_t optionCount, int versionPosition);

// The firmware version form of b0.14: 1205 -> "12V05", 105 -> "01V05". An empty text stays
// empty.
std::string VersionText(std::string_view value);
// True for the parameter that holds the firmware version (b0.14): wherever the operator reads
// one of its values (current or default, page, comparison, spreadsheet) it reads VersionText.
inline bool IsVersionCode(std::string_view code) {
    return code == "b0.14";
}

// True for a plain decimal number as values are stored: an optional "-", digits, and
// optionally a point followed by digits ("50.00", "-0.5", "7"; not "", "5.", ".5", "1e3", "+2").
bool IsDecimalText(std::string_view text);

// The limits a numeric value is checked against, as decimal texts. A limit that names another
// parameter (attribute 0x04, 0x08) must already be replaced by that parameter's value; an empty
// or non-numeric limit bounds nothing.
struct ValueLimits {
    std::string minimum;
    std::string maximum;
};

// Why a text cannot be the value of a parameter (CheckValue); None when it can.
enum class ValueFault {
    None,
    NotAnOptionText,     // a three-digit code's value that is none of its option texts
    NotAnOptionIndex,    // not a whole number from 0 to 255
    NoSuchOption,        // an index that names no option of the list
    NotANumber,          // a numeric parameter's value that is no decimal number
    BelowMinimum,        // below limits.minimum
    AboveMaximum,        // above limits.maximum
    RegisterCannotHold,  // the register cannot carry the raw value (TextToRegister refuses)
};

// The rules of CheckValueText, with the reason as a fact for a caller that words it itself.
ValueFault CheckValue(const ParameterRecord& record, std::string_view text,
                      const ValueLimits& limits, int versionPosition);

// Whether `text` can be the value of the parameter `record` describes, so that it may be stored
// and sent to the converter. A numeric parameter needs a decimal number within the limits whose
// register value can be written. An option parameter needs a whole index that names an option
// (ShownOptionPosition with `versionPosition`, so b0.30 and b0.31 past their list are accepted
// where the list shows them) and fits the register's low byte; for the three-digit codes the
// text must be one of the option texts. The refusal says why, naming the code and the value.
Status CheckValueText(const ParameterRecord& record, std::string_view text,
                      const ValueLimits& limits, int versionPosition);

// Language words the list needs for parameters where zero means off.
struct OffWords {
    std::string inactive;      // ID_MIN, English "Inactive"
    std::string autoIncrease;  // ID_MINS8, English "Auto-increase", used by S0.08
};

// The four texts of a row of the parameter list.
struct ListTexts {
    std::string min, max, current, defaultValue;
};

// List texts of a record. `options` is the options column of the chosen language (the record
// carries all three); `versionPosition` is the station's version position in the version list.
ListTexts MakeListTexts(const ParameterRecord& record, std::string_view options,
                        const OffWords& words, int versionPosition);

// Limit cascade: after b1.05, b1.06 or b1.07 changed to v, each dependent in this order is
// clamped toward v.
enum class Clamp { Down, Up };
struct CascadeStep {
    std::string_view code;
    Clamp direction;
};
// The ordered dependents of a changed code; empty for codes that drive no cascade.
std::vector<CascadeStep> LimitCascade(std::string_view changedCode);
// Whether a dependent whose current value is `current` must take the new value v: down when it
// lies above v, up when it lies below; equal values are left alone.
bool ClampApplies(Clamp direction, std::string_view current, std::string_view v);

}  // namespace velmora
