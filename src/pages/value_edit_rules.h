// SPDX-License-Identifier: GPL-3.0-or-later
// What the numeric parameter edit lets in and what it makes of a value when the operator
// leaves it: the key filter, the filter of pasted or dropped text, the clamping into the
// parameter's limits (or, for the frequency set-point, into b1.07..b1.06) and the limits given
// as parameter codes. Pure functions apart from the two table look-ups at the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "data/store.h"

namespace velmora {

inline constexpr char kBackspace = '\b';

// The selected part of the edit's text; a bare caret is a selection of length 0. Positions
// count bytes of the (ASCII) text.
struct EditSelection {
    std::size_t start = 0;
    std::size_t length = 0;
};

// Whether a typed character goes into an edit holding `text`: digits always, "-" and "." only
// while the text that stays (all but the selection, which the character replaces) has none yet,
// Backspace always, anything else never. "-" is let in at any caret position.
bool AcceptKey(std::string_view text, EditSelection selection, char typed);

// The decimal comma, as German and many other operators type it: the key that stands for the
// decimal point ("," gives ".", every other key is itself).
char DecimalKey(char typed);

// Pasted or dropped text with its decimal separator written as a point. A lone comma is the
// decimal point ("12,5"); where both marks occur the last one is the decimal point and the
// others group thousands ("1.234,5" and "1,234.5" both give "1234.5"); several commas and no
// point group thousands ("1,234,567").
std::string WithDecimalPoint(std::string_view input);

// The edit after text has been pasted or dropped over the selection: each character is let in
// or dropped as if it had been typed, so a paste can never bring letters, a second point or a
// second minus into a number; the decimal comma is read first (WithDecimalPoint). When nothing
// of it gets in, the text stays as it was.
struct EditResult {
    std::string text;
    std::size_t caret = 0;  // after the last character inserted
};
EditResult InsertFiltered(std::string_view text, EditSelection selection, std::string_view input);

// True when text holds nothing but digits, "-" and "." (what the edit can ever hold).
bool IsNumericEditText(std::string_view text);

// The text of a numeric parameter edit when it loses the focus: empty gives back the text it
// had when it gained the focus; otherwise the number read from it (non-numbers read as 0),
// raised to the minimum or lowered to the maximum, with the coefficient's decimals.
std::string ClampOnFocusLoss(std::string_view text, std::string_view savedText, double minimum,
                             double maximum, int coefficient);

// The same for the frequency set-point: limits are the lower (b1.07) and upper (b1.06) frequency
// limits, and the text has two decimals. A text with finer decimals than hundredths stays as it
// is: cut or rounded it would be another frequency than the one typed, so it is left for Set to
// refuse with the reason.
std::string ClampFrequency(std::string_view text, std::string_view savedText, double lower,
                           double upper);

// True when a number's text has a digit other than 0 after its first `decimals` decimals
// ("12.345" with 2; not "12.340").
bool FinerThanDecimals(std::string_view text, int decimals);

// Whether the operator may change a value of this attribute now: never a read-only one (0x01),
// and one locked in operation (0x02) not while the converter runs.
bool ValueChangeAllowed(int attribute);

struct EditLimits {
    double minimum = 0;
    double maximum = 0;
};

// The frequency set-point's limits: the current values of b1.07 and b1.06 in the station's
// table, read at this moment.
Result<EditLimits> FrequencyLimits(Database& db, std::string_view table);

// A parameter's limits for its edit dialog. With attribute 0x04 (0x08) the minimum (maximum)
// text is a parameter code and the limit is that parameter's current value in the table.
Result<EditLimits> ResolveLimits(Database& db, std::string_view table, std::string_view minText,
                                 std::string_view maxText, int attribute);

}  // namespace velmora
