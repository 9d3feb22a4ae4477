// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/identifier.h"

#include "base/text.h"

namespace velmora {

bool IsRefusedNameCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'[' || c == U']' || c == U'.' ||
           c == U'!' || c == U'`';
}

std::string WithoutRefusedCharacters(std::string_view name) {
    // The other refused characters are ASCII, and no byte of a UTF-8 sequence is, so bytes will
    // do once the control characters are gone.
    std::string out;
    for (char c : WithoutControlCharacters(name))
        if (static_cast<unsigned char>(c) >= 0x80 ||
            !IsRefusedNameCharacter(static_cast<unsigned char>(c)))
            out.push_back(c);
    return out;
}

Status CheckIdentifier(std::string_view name) {
    if (name.empty()) return Error{"A table or column name cannot be empty."};
    if (HasControlCharacter(name))
        return Error{"The name \"" + Visible(name) +
                     "\" cannot be used for a table or column: it holds a control character."};
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && IsRefusedNameCharacter(u))
            return Error{"The name \"" + Visible(name) +
                         "\" cannot be used for a table or column: it holds the character \"" +
                         std::string(1, c) + "\"."};
    }
    // The database keeps these names for its own tables and refuses to create one.
    constexpr std::string_view kReserved = "sqlite_";
    if (name.size() >= kReserved.size() &&
        EqualsIgnoreCase(name.substr(0, kReserved.size()), kReserved))
        return Error{"The name \"" + Visible(name) +
                     "\" cannot be used for a table or column: names beginning with \"sqlite_\" "
                     "are reserved by the database."};
    return Status::Ok();
}

Result<std::string> QuoteIdentifier(std::string_view name) {
    if (Status s = CheckIdentifier(name); !s) return Error{s.error()};
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace velmora
