// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "data/value_text.h"

namespace velmora {
namespace {

// Returns a copy with only its declared column type replaced, since DatabaseValueToText formats by
// that type rather than by what the cell holds.
Cell Typed(Cell cell, ColumnType type) {
    cell.type = type;
    return cell;
}

TEST(DatabaseValueToText, FollowsTheDeclaredType) {
    struct Case {
        Cell cell;
        const char* text;
    };
    // The declared type decides the form: any nonzero Boolean is TRUE (-1 too), Byte is 0x with
    // two uppercase hex digits (10 gives 0x0A), Real uses six decimals in exponent form, and
    // DateTime gives month, day and two-digit year from a date text, from the integer 0 (01 01 70)
    // or from the real 2460378.5 (03 09 24), passing other text unchanged.
    const Case cases[] = {
        {Typed(Cell::Null(), ColumnType::Text), "NULL"},
        {Typed(Cell::Null(), ColumnType::SmallInt), "NULL"},
        {Typed(Cell::Int(-5), ColumnType::SmallInt), "-5"},
        {Typed(Cell::Int(-32768), ColumnType::SmallInt), "-32768"},
        {Typed(Cell::Int(70000), ColumnType::Long), "70000"},
        {Typed(Cell::Int(70000), ColumnType::SmallInt), "70000"},  // never wrapped to 16 bits
        {Typed(Cell::Real(1.5), ColumnType::Real), "1.500000e+00"},
        {Typed(Cell::Int(2), ColumnType::Real), "2.000000e+00"},
        {Typed(Cell::Int(1), ColumnType::Boolean), "TRUE"},
        {Typed(Cell::Int(-1), ColumnType::Boolean), "TRUE"},
        {Typed(Cell::Int(0), ColumnType::Boolean), "FALSE"},
        {Typed(Cell::Int(10), ColumnType::Byte), "0x0A"},
        {Typed(Cell::Int(255), ColumnType::Byte), "0xFF"},
        {Typed(Cell::Text("2024-03-09 10:30:00"), ColumnType::DateTime), "03 09 24"},
        {Typed(Cell::Int(0), ColumnType::DateTime), "01 01 70"},
        {Typed(Cell::Real(2460378.5), ColumnType::DateTime), "03 09 24"},
        {Typed(Cell::Text("soon"), ColumnType::DateTime), "soon"},
        {Typed(Cell::Text(""), ColumnType::Text), ""},
        {Typed(Cell::Text("50.00"), ColumnType::Text), "50.00"},
        {Typed(Cell::Text("Off;On"), ColumnType::Memo), "Off;On"},
        {Typed(Cell::Text("abc"), ColumnType::SmallInt), "abc"},  // foreign content as stored
        {Typed(Cell::Int(3), ColumnType::Other), "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatabaseValueToText(c.cell), c.text) << c.text;
}

}  // namespace
}  // namespace velmora
