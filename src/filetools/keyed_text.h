// SPDX-License-Identifier: GPL-3.0-or-later
// What the file tools tell the operator, kept as language keys with the texts for their "%s"
// places, so that a window shows it in the language in use and the command line in English.
// The facts (codes, counts, the file's texts) are the places; the words are the language files'.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace velmora {

struct KeyedText {
    std::string key;                // empty: the one place is shown as it is
    std::vector<std::string> args;  // put into the "%s" places in order, as Visible shows them
};

// A text shown as it is: a reason of the system or of the store, a path.
KeyedText Verbatim(std::string text);

// The lines in the language in use, and in the built-in English (for the command line and
// logs), joined by line breaks.
std::string InLanguage(const std::vector<KeyedText>& lines);
std::string InEnglish(const std::vector<KeyedText>& lines);

// The value of a file tool's step, or the lines that say why there is none. The caller must look
// at it, as at a Result.
template <class T>
class [[nodiscard]] Checked : public ValueOr<T, std::vector<KeyedText>> {
    using Base = ValueOr<T, std::vector<KeyedText>>;

  public:
    using Base::Base;
    Checked(KeyedText refusal) : Base(std::vector<KeyedText>{std::move(refusal)}) {}
    // A refusal of a lower layer, which has no key.
    Checked(Error error) : Checked(Verbatim(std::move(error.message))) {}

    const std::vector<KeyedText>& refusal() const { return this->failure(); }
    // The refusal in English.
    std::string error() const { return InEnglish(refusal()); }
    // The refusal in the language in use.
    std::string shown() const { return InLanguage(refusal()); }
};

// The value of a Checked of a step that gives nothing but may be refused.
struct Done {};

}  // namespace velmora
