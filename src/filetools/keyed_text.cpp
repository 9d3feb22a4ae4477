// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/keyed_text.h"

#include "program/language.h"

namespace velmora {

namespace {

// Lines are separated by "\n" only once some text has been added. A first line that yields an
// empty text is therefore not followed by a break. A line without a key contributes its first
// argument, or nothing when it has none.
template <class Load>
std::string Joined(const std::vector<KeyedText>& lines, Load load) {
    std::string out;
    for (const KeyedText& line : lines) {
        if (!out.empty()) out += "\n";
        if (line.key.empty())
            out += line.args.empty() ? std::string() : line.args.front();
        else
            out += FillPlaces(load(line.key), line.args);
    }
    return out;
}

}  // namespace

// The text becomes the single argument of a line with no key, which Joined copies as it stands.
KeyedText Verbatim(std::string text) {
    return {{}, {std::move(text)}};
}

std::string InLanguage(const std::vector<KeyedText>& lines) {
    return Joined(lines, [](const std::string& key) { return LoadText(key); });
}

std::string InEnglish(const std::vector<KeyedText>& lines) {
    return Joined(lines, [](const std::string& key) { return BuiltinEnglishText(key); });
}

}  // namespace velmora
