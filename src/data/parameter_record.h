// SPDX-License-Identifier: GPL-3.0-or-later
// One row of a parameter table: a version template of the Default Database or a station
// table of the User Database. Values are texts in display units.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Attribute bits of a parameter.
enum AttributeBit : int {
    kAttrReadOnly = 0x01,            // the operator cannot change the value
    kAttrLockedWhileRunning = 0x02,  // cannot be changed while the converter runs
    kAttrMinIsCode = 0x04,           // Min_Value holds a parameter code
    kAttrMaxIsCode = 0x08,           // Max_Value holds a parameter code
    kAttrOption = 0x10,              // the value is an index into the option list
    kAttrZeroIsOff = 0x20,           // a register value of 0 is shown as an off word
};

// The fifteen fixed columns, in table order.
inline constexpr const char* kParameterColumns[15] = {
    "Index",         "Code",        "Min_Value",  "Max_Value", "Current_Value",
    "Default_Value", "Coefficient", "Unit",       "Attribute", "Name_CN",
    "Options_CN",    "Name_EN",     "Options_EN", "Name_DE",   "Options_DE"};
inline constexpr int kFixedParameterColumnCount = 15;

struct ParameterRecord {
    int index = 0;
    std::string code;
    std::string minValue;
    std::string maxValue;
    std::string currentValue;
    std::string defaultValue;
    int coefficient = 1;
    std::string unit;
    int attribute = 0;
    std::string nameCN, optionsCN;
    std::string nameEN, optionsEN;
    std::string nameDE, optionsDE;
    // Customer function group columns after the fifteenth, in column order: name, value text.
    std::vector<std::pair<std::string, std::string>> groups;

    bool IsOption() const { return (attribute & kAttrOption) != 0; }
};

// Where each fixed column lives in a record: a text field, or one of the three whole numbers
// (Index, Coefficient, Attribute). Readers and writers of tables walk this one map.
struct ParameterColumnField {
    std::string ParameterRecord::*text = nullptr;
    int ParameterRecord::*number = nullptr;
};
inline constexpr ParameterColumnField kParameterColumnFields[kFixedParameterColumnCount] = {
    {nullptr, &ParameterRecord::index},        {&ParameterRecord::code, nullptr},
    {&ParameterRecord::minValue, nullptr},     {&ParameterRecord::maxValue, nullptr},
    {&ParameterRecord::currentValue, nullptr}, {&ParameterRecord::defaultValue, nullptr},
    {nullptr, &ParameterRecord::coefficient},  {&ParameterRecord::unit, nullptr},
    {nullptr, &ParameterRecord::attribute},    {&ParameterRecord::nameCN, nullptr},
    {&ParameterRecord::optionsCN, nullptr},    {&ParameterRecord::nameEN, nullptr},
    {&ParameterRecord::optionsEN, nullptr},    {&ParameterRecord::nameDE, nullptr},
    {&ParameterRecord::optionsDE, nullptr}};

// The name or the options of a record from the column the language names ("ID_ParaName",
// "ID_ParaMemo": Name_EN, Options_DE, ...); English for a column name it does not know.
const std::string& ParameterNameIn(const ParameterRecord& r, std::string_view column);
const std::string& ParameterOptionsIn(const ParameterRecord& r, std::string_view column);

}  // namespace velmora
