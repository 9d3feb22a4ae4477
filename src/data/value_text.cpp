// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/value_text.h"

#include <cmath>
#include <ctime>

#include "base/text.h"

namespace velmora {

// The value's own text, whatever its column: used where the type gives no rule.
static std::string Plain(const Cell& cell) {
    switch (cell.kind) {
        case Cell::Kind::Null:
            return "NULL";
        case Cell::Kind::Integer:
            return Format("%lld", cell.integer);
        case Cell::Kind::Real:
            return Format("%.15g", cell.real);
        case Cell::Kind::Text:
            return cell.text;
    }
    return "";
}

static bool NumberOf(const Cell& cell, double& out) {
    if (cell.kind == Cell::Kind::Integer)
        out = static_cast<double>(cell.integer);
    else if (cell.kind == Cell::Kind::Real)
        out = cell.real;
    else
        return false;
    return true;
}

// Month, day and two-digit year of a stored date: an ISO text ("2024-03-09 ..."), seconds
// since 1970 or a Julian day number, the three forms the store's date functions use.
static std::string DateText(const Cell& cell) {
    int year = 0, month = 0, day = 0;
    if (cell.kind == Cell::Kind::Text) {
        if (std::sscanf(cell.text.c_str(), "%d-%d-%d", &year, &month, &day) != 3 || month < 1 ||
            month > 12 || day < 1 || day > 31)
            return cell.text;
    } else {
        double seconds = 0;
        if (cell.kind == Cell::Kind::Integer) {
            seconds = static_cast<double>(cell.integer);
        } else {
            seconds = (cell.real - 2440587.5) * 86400.0;
        }
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return Plain(cell);
        std::time_t t = static_cast<std::time_t>(std::floor(seconds));
        std::tm tm{};
        if (!gmtime_r(&t, &tm)) return Plain(cell);
        year = tm.tm_year + 1900;
        month = tm.tm_mon + 1;
        day = tm.tm_mday;
    }
    int yy = ((year % 100) + 100) % 100;
    return Format("%02d %02d %02d", month, day, yy);
}

std::string DatabaseValueToText(const Cell& cell) {
    if (cell.kind == Cell::Kind::Null) return "NULL";
    switch (cell.type) {
        case ColumnType::SmallInt:
        case ColumnType::Long:
            // The store refuses values beyond the column's width, so a value is shown whole and
            // never wrapped to 16 bits.
            return Plain(cell);
        case ColumnType::Real: {
            double v = 0;
            return NumberOf(cell, v) ? Format("%e", v) : Plain(cell);
        }
        case ColumnType::Boolean: {
            double v = 0;
            return NumberOf(cell, v) ? std::string(v != 0 ? "TRUE" : "FALSE") : Plain(cell);
        }
        case ColumnType::Byte:
            if (cell.kind == Cell::Kind::Integer && cell.integer >= 0 && cell.integer <= 0xFFFF)
                return Format("0x%02llX", cell.integer);
            return Plain(cell);
        case ColumnType::DateTime:
            return DateText(cell);
        case ColumnType::Text:
        case ColumnType::Memo:
        case ColumnType::Other:
            break;
    }
    return Plain(cell);
}

}  // namespace velmora
