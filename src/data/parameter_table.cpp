// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/parameter_table.h"

#include "base/text.h"
#include "data/value_text.h"

namespace velmora {

// Numeric fields keep the record's default when the field is empty.
static void ReadWhole(const Cell& cell, int& out) {
    // Integer cells are narrowed to int, Real ones cut toward zero (12.9 gives 12) and texts read
    // by LeadingInt; a NULL cell matches no branch, so out is left as it was.
    if (cell.kind == Cell::Kind::Integer)
        out = static_cast<int>(cell.integer);
    else if (cell.kind == Cell::Kind::Real)
        out = static_cast<int>(cell.real);
    else if (cell.kind == Cell::Kind::Text)
        out = static_cast<int>(LeadingInt(cell.text));
}

Result<std::vector<ParameterRecord>> ReadParameterTable(Database& db, std::string_view table) {
    Result<TableData> data = db.ReadTable(table);
    if (!data) return Error{data.error()};
    // Each fixed column is found by name, case-insensitively (TableData::ColumnIndex), so one
    // missing column refuses the whole table before any row is read.
    int at[kFixedParameterColumnCount];
    for (int i = 0; i < kFixedParameterColumnCount; ++i) {
        at[i] = data->ColumnIndex(kParameterColumns[i]);
        if (at[i] < 0)
            return Error{"In the database file \"" + db.path() + "\", the table \"" +
                         std::string(table) + "\" has no column " + kParameterColumns[i] +
                         ", so it is not a parameter table."};
    }
    const std::size_t columnCount = data->columns.size();
    std::vector<ParameterRecord> records;
    records.reserve(data->rows.size());
    for (const Row& row : data->rows) {
        // text turns a fixed column's cell into its display text; cell hands the raw cell to
        // ReadWhole, which looks at its kind.
        auto text = [&](int field) {
            return DatabaseValueToText(row.cells[static_cast<std::size_t>(at[field])]);
        };
        auto cell = [&](int field) -> const Cell& {
            return row.cells[static_cast<std::size_t>(at[field])];
        };
        ParameterRecord r;
        // kParameterColumnFields says for each fixed column whether it fills a text member or one
        // of the three whole numbers, the same map InsertParameterRecord walks when writing.
        for (int c = 0; c < kFixedParameterColumnCount; ++c) {
            const ParameterColumnField& field = kParameterColumnFields[c];
            if (field.text)
                r.*field.text = text(c);
            else
                ReadWhole(cell(c), r.*field.number);
        }
        // Group columns are taken by position after the fifteenth, each paired with its column
        // name.
        for (std::size_t c = kFixedParameterColumnCount; c < columnCount; ++c)
            r.groups.emplace_back(data->columns[c].name, DatabaseValueToText(row.cells[c]));
        records.push_back(std::move(r));
    }
    return records;
}

Status CreateEmptyParameterTable(Database& db, std::string_view table,
                                 const std::vector<std::string>& textGroupColumns) {
    std::vector<Column> columns = ParameterTableColumns();
    // Each carried-over group becomes a text column of size 1 after the fixed ones, so
    // ReadParameterTable later finds it among the groups.
    for (const std::string& group : textGroupColumns)
        columns.push_back(Column::Text(group, 1));
    return db.CreateTable(table, columns);
}

Result<long long> InsertParameterRecord(Database& db, std::string_view table,
                                        const ParameterRecord& r) {
    std::vector<Field> fields;
    // Fields go in kParameterColumns order, whole numbers as Int cells, so the SmallInt columns
    // refuse a value outside -32768..32767.
    for (int c = 0; c < kFixedParameterColumnCount; ++c) {
        const ParameterColumnField& field = kParameterColumnFields[c];
        fields.emplace_back(kParameterColumns[c],
                            field.text ? Cell::Text(r.*field.text) : Cell::Int(r.*field.number));
    }
    // "NULL" is how an empty group field reads back; it is written back as empty.
    for (const auto& [group, value] : r.groups)
        fields.emplace_back(group, value == "NULL" ? Cell::Null() : Cell::Text(value));
    return db.InsertRow(table, fields);
}

Result<std::string> GetCurrentValue(Database& db, std::string_view table, std::string_view code) {
    Result<long long> rowid = db.FindFirstRow(table, "Code", Cell::Text(std::string(code)));
    if (!rowid) return Error{rowid.error()};
    // FindFirstRow gives 0 when no row has the code; that reads as an empty value, not as an
    // error.
    if (*rowid == 0) return std::string();
    Result<Cell> value = db.ReadCell(table, *rowid, "Current_Value");
    if (!value) return Error{value.error()};
    return DatabaseValueToText(*value);
}

Result<bool> SetCurrentValue(Database& db, std::string_view table, std::string_view code,
                             std::string_view text) {
    Result<long long> rowid = db.FindFirstRow(table, "Code", Cell::Text(std::string(code)));
    if (!rowid) return Error{rowid.error()};
    if (*rowid == 0) return false;
    // The text is stored as a Text cell; in a table made by CreateEmptyParameterTable,
    // Current_Value holds at most 50 characters, so a longer text is refused by UpdateRow.
    if (Status s = db.UpdateRow(table, *rowid, {{"Current_Value", Cell::Text(std::string(text))}});
        !s)
        return Error{s.error()};
    return true;
}

Result<bool> TemplateExists(Database& defaultDb, std::string_view version) {
    Result<std::vector<std::string>> names = defaultDb.TableNames();
    if (!names) return Error{names.error()};
    for (const std::string& name : *names) {
        // rfind from position 0 is a prefix test: a table named "MSysX" is skipped even when
        // version equals it.
        if (name.rfind("MSys", 0) == 0) continue;
        if (name == version) return true;
    }
    return false;
}

Result<std::vector<std::string>> LoadVersionList(Database& defaultDb) {
    Result<std::vector<std::string>> names = defaultDb.TableNames();
    if (!names) return Error{names.error()};
    std::vector<std::string> versions;
    // CharacterCount measures characters, not bytes, so a name of five multi-byte letters counts;
    // every such table name is taken, in TableNames order.
    for (const std::string& name : *names)
        if (CharacterCount(name) == 5) versions.push_back(name);
    return versions;
}

}  // namespace velmora
