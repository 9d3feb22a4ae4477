// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/identifier.h"

#include "base/text.h"

namespace velmora {

// The name as it can be shown in a message: control characters written as \xNN.
static std::string Printable(std::string_view name) {
    std::string out;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            out += Format("\\x%02X", u);
        else
            out.push_back(c);
    }
    return out;
}

bool IsRefusedNameCharacter(char32_t c) {
    return c < 0x20 || c == 0x7F || c == U'[' || c == U']' || c == U'.' || c == U'!' || c == U'`';
}

std::string WithoutRefusedCharacters(std::string_view name) {
    // Every refused character is ASCII, and no byte of a UTF-8 sequence is, so bytes will do.
    std::string out;
    for (char c : name)
        if (!IsRefusedNameCharacter(static_cast<unsigned char>(c))) out.push_back(c);
    return out;
}

Status CheckIdentifier(std::string_view name) {
    if (name.empty()) return Error{"A table or column name cannot be empty."};
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return Error{"The name \"" + Printable(name) +
                         "\" cannot be used for a table or column: it holds a control character."};
        if (IsRefusedNameCharacter(u))
            return Error{"The name \"" + std::string(name) +
                         "\" cannot be used for a table or column: it holds the character \"" +
                         std::string(1, c) + "\"."};
    }
    // The database keeps these names for its own tables and refuses to create one.
    constexpr std::string_view kReserved = "sqlite_";
    if (name.size() >= kReserved.size() &&
        EqualsIgnoreCase(name.substr(0, kReserved.size()), kReserved))
        return Error{"The name \"" + std::string(name) +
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
