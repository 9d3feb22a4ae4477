// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/parameter_record.h"

#include "base/text.h"

namespace velmora {

// Column names compare case-insensitively, so "name_de" picks nameDE; any other column name,
// "Name_EN" included, falls to the English name.
const std::string& ParameterNameIn(const ParameterRecord& r, std::string_view column) {
    if (EqualsIgnoreCase(column, "Name_CN")) return r.nameCN;
    if (EqualsIgnoreCase(column, "Name_DE")) return r.nameDE;
    return r.nameEN;
}

// The same choice for the options texts; the returned reference lives as long as r.
const std::string& ParameterOptionsIn(const ParameterRecord& r, std::string_view column) {
    if (EqualsIgnoreCase(column, "Options_CN")) return r.optionsCN;
    if (EqualsIgnoreCase(column, "Options_DE")) return r.optionsDE;
    return r.optionsEN;
}

}  // namespace velmora
