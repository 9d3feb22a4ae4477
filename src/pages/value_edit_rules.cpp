// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/value_edit_rules.h"

#include <algorithm>

#include "base/text.h"
#include "data/param_value.h"
#include "data/parameter_record.h"
#include "data/parameter_table.h"
#include "program/shared_flags.h"

namespace velmora {

namespace {

// Clamps a selection into the text so the substr calls below never start past the end and throw:
// with text "12.5" (size 4), {6,3} becomes {4,0} and {2,9} becomes {2,2}.
EditSelection Bounded(std::string_view text, EditSelection s) {
    s.start = std::min(s.start, text.size());
    // Cannot underflow, because start was already limited to the size on the line before.
    s.length = std::min(s.length, text.size() - s.start);
    return s;
}

// Empty text restores the saved one; otherwise the number clamped into [lower, upper].
std::string Clamped(std::string_view text, std::string_view savedText, double lower, double upper,
                    int coefficient) {
    if (text.empty()) return std::string(savedText);
    double value = LeadingDouble(text);
    if (value < lower)
        value = lower;
    else if (value > upper)
        value = upper;
    // -0.0 compares equal to 0, so this assignment turns a negative zero into a positive one
    // before it is formatted.
    if (value == 0) value = 0;  // "-0" is shown as 0
    return FormatWithDecimals(value, coefficient);
}

// Passes on the look-up's error unchanged; otherwise reads the number at the front of the stored
// text.
Result<double> CurrentValueOf(Database& db, std::string_view table, std::string_view code) {
    Result<std::string> value = GetCurrentValue(db, table, code);
    if (!value) return Error{value.error()};
    return LeadingDouble(*value);
}

}  // namespace

bool AcceptKey(std::string_view text, EditSelection selection, char typed) {
    // These are accepted before the selection is looked at, so an out-of-range selection does not
    // matter for them.
    if (typed == kBackspace || IsDigit(typed)) return true;
    if (typed != '-' && typed != '.') return false;
    // Only the text outside the selection counts, because typing replaces the selection: with
    // "1.5" and the point selected ({1,1}), "." is accepted since before is "1" and after is "5".
    selection = Bounded(text, selection);
    const std::string_view before = text.substr(0, selection.start);
    const std::string_view after = text.substr(selection.start + selection.length);
    return before.find(typed) == std::string_view::npos &&
           after.find(typed) == std::string_view::npos;
}

char DecimalKey(char typed) {
    return typed == ',' ? '.' : typed;
}

// With no comma the input comes back unchanged, even "1.2.3"; InsertFiltered's per-character
// filter then drops the extra points. Trace "1.234,5": one comma and one point, the last mark is
// the comma at index 5 and becomes ".", the point is dropped, giving "1234.5".
std::string WithDecimalPoint(std::string_view input) {
    const std::size_t commas =
        static_cast<std::size_t>(std::count(input.begin(), input.end(), ','));
    if (commas == 0) return std::string(input);
    const std::size_t points =
        static_cast<std::size_t>(std::count(input.begin(), input.end(), '.'));
    const std::size_t decimal = input.find_last_of(",.");
    // A single comma with no point is never read as grouping, so "12,5" keeps it as its decimal
    // point.
    const bool grouping = points == 0 && commas > 1;
    std::string out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c != ',' && c != '.') {
            out.push_back(c);
        } else if (i == decimal && !grouping) {
            out.push_back('.');
        }
        // Any other mark groups thousands and is no part of the number.
    }
    return out;
}

// Each character is tested against the whole text as it would then stand, with the caret after
// head. For example, "3.1" with caret {0,0} and paste "2.5": "2" goes in, "." is refused because
// the tail holds one, and "5" goes in, giving "253.1" with caret 2.
EditResult InsertFiltered(std::string_view text, EditSelection selection, std::string_view pasted) {
    const std::string input = WithDecimalPoint(pasted);
    selection = Bounded(text, selection);
    std::string head(text.substr(0, selection.start));
    const std::string_view tail = text.substr(selection.start + selection.length);
    for (char c : input) {
        // Backspace has no meaning inside pasted text; only characters that make a number go in.
        if (c == kBackspace) continue;
        std::string current = head + std::string(tail);
        if (AcceptKey(current, {head.size(), 0}, c)) head.push_back(c);
    }
    EditResult r;
    // head began with exactly selection.start characters, so an unchanged size means no character
    // was accepted.
    if (head.size() == selection.start) {
        // Nothing got in: like a swallowed key, the text and its selection stay.
        r.text = std::string(text);
        // The caret goes to the end of the selection, and the selected text is kept instead of
        // being deleted.
        r.caret = selection.start + selection.length;
        return r;
    }
    r.caret = head.size();
    r.text = head + std::string(tail);
    return r;
}

// Empty text also gives true.
bool IsNumericEditText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsDigit(c) || c == '-' || c == '.'; });
}

std::string ClampOnFocusLoss(std::string_view text, std::string_view savedText, double minimum,
                             double maximum, int coefficient) {
    return Clamped(text, savedText, minimum, maximum, coefficient);
}

std::string ClampFrequency(std::string_view text, std::string_view savedText, double lower,
                           double upper) {
    // This check runs before clamping, so "50.125" comes back as it is, even outside the limits.
    // Empty text has no point and so goes on to be restored from savedText.
    if (FinerThanDecimals(text, 2)) return std::string(text);
    return Clamped(text, savedText, lower, upper, 100);
}

// Only the first point counts. Trace "12.345" with 2: point is 2, the rest starts at min(6, 5) = 5
// and is "5", so true. For "12.3" the rest starts at min(4, 5) = 4 and is empty, so false. The min
// keeps substr from going past the end.
bool FinerThanDecimals(std::string_view text, int decimals) {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) return false;
    const std::string_view beyond =
        text.substr(std::min(text.size(), point + 1 + static_cast<std::size_t>(decimals)));
    return beyond.find_first_not_of('0') != std::string_view::npos;
}

bool ValueChangeAllowed(int attribute) {
    if (attribute & kAttrReadOnly) return false;
    // ConverterRunning is read at the moment of the call, so the same attribute can give different
    // answers while the converter starts or stops.
    return !((attribute & kAttrLockedWhileRunning) && ConverterRunning);
}

Result<EditLimits> FrequencyLimits(Database& db, std::string_view table) {
    // When the lower limit cannot be read, the error is returned and the upper limit is never
    // looked up.
    Result<double> lower = CurrentValueOf(db, table, "b1.07");
    if (!lower) return Error{lower.error()};
    Result<double> upper = CurrentValueOf(db, table, "b1.06");
    if (!upper) return Error{upper.error()};
    return EditLimits{*lower, *upper};
}

Result<EditLimits> ResolveLimits(Database& db, std::string_view table, std::string_view minText,
                                 std::string_view maxText, int attribute) {
    // Each limit checks its own attribute bit. A code is trimmed before the look-up, while a
    // literal limit is read with LeadingDouble and not trimmed. The minimum is resolved first, and
    // its error stops the call.
    auto resolve = [&](std::string_view text, int bit) -> Result<double> {
        if (attribute & bit) return CurrentValueOf(db, table, Trim(text));
        return LeadingDouble(text);
    };
    Result<double> minimum = resolve(minText, kAttrMinIsCode);
    if (!minimum) return Error{minimum.error()};
    Result<double> maximum = resolve(maxText, kAttrMaxIsCode);
    if (!maximum) return Error{maximum.error()};
    return EditLimits{*minimum, *maximum};
}

}  // namespace velmora
