// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a table or column name reaches SQL. Station names become table names and come
// from dialogs and from parameter files that anybody can write, so a name is checked before
// any SQL is built from it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora {

// True for a character no name can hold: "[", "]", ".", "!", "`" and the control characters.
// The station-name edit lets none of them in.
bool IsRefusedNameCharacter(char32_t c);

// The name without the characters no name can hold, as the station-name edit cleans a pasted
// or programmatically set text. UTF-8 in, UTF-8 out.
std::string WithoutRefusedCharacters(std::string_view name);

// Refuses an empty name and a name holding "[", "]", ".", "!", "`" or a control character,
// with a message that shows the name and says what is wrong.
Status CheckIdentifier(std::string_view name);

// The name in double quotes, any double quote in it doubled; refused as CheckIdentifier does.
Result<std::string> QuoteIdentifier(std::string_view name);

}  // namespace velmora
