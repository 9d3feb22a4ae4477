// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/converter_compare.h"

#include "data/param_value.h"
#include "data/parameter_table.h"

namespace velmora {

TransferResults ReadConverterValues(const std::vector<TransferEntry>& entries,
                                    const TransferSettings& upload,
                                    const TransferControl& control) {
    // Only the block-read choice and the table are taken from the upload's options. With failures
    // unreported, an unreadable parameter just stays false in read.done.
    ReadOptions options;
    options.blockReads = upload.options.blockReads;
    options.station = upload.table;
    options.reportFailures = false;
    return ReadParameters(entries, upload.address, options, control);
}

std::vector<Difference> ConverterDifferences(const std::vector<ParameterRecord>& table,
                                             const std::vector<TransferEntry>& entries,
                                             const TransferResults& read,
                                             const CompareColumns& columns) {
    std::vector<Difference> rows;
    // Bounded by both sizes, so entries without a read result are ignored.
    for (std::size_t i = 0; i < entries.size() && i < read.done.size(); ++i) {
        if (!read.done[i]) continue;
        const TransferEntry& e = entries[i];
        // An entry whose row no longer holds its code is skipped here; the Database overload
        // refuses such a table outright.
        if (e.row >= table.size() || table[e.row].code != e.code) continue;
        const ParameterRecord& r = table[e.row];
        const std::uint16_t value = read.values[i];
        // Register values are compared, not texts, so "10" and "10.0" give no row when both encode
        // the same register. If the stored text cannot be converted, stored fails and the
        // parameter is always listed.
        Result<std::uint16_t> stored =
            TextToRegister(r.code, r.coefficient, r.attribute, r.currentValue);
        if (stored && *stored == value) continue;
        const std::string& options = ParameterOptionsIn(r, columns.options);
        rows.push_back(
            {r.code, ParameterNameIn(r, columns.name),
             CompareDisplayText(r, r.currentValue, options),
             CompareDisplayText(r, RegisterToText(r.code, r.coefficient, r.attribute, value),
                                options)});
    }
    return rows;
}

Checked<std::vector<Difference>> ConverterDifferences(Database& user, const std::string& table,
                                                      const std::vector<TransferEntry>& entries,
                                                      const TransferResults& read,
                                                      const CompareColumns& columns) {
    Result<std::vector<ParameterRecord>> rows = ReadParameterTable(user, table);
    if (!rows) return Error{rows.error()};
    // Every entry is checked against the table as it is now. Without this, the skip in the inner
    // overload would quietly hide a table that changed after the entries were built.
    for (const TransferEntry& e : entries)
        if (e.row >= rows->size() || (*rows)[e.row].code != e.code)
            return KeyedText{"ID_CONVERTER_COMPARE_CHANGED", {table}};
    return ConverterDifferences(*rows, entries, read, columns);
}

std::size_t ReadCount(const TransferResults& read) {
    // Counts the true flags; for example, done {true, false, true} gives 2.
    std::size_t n = 0;
    for (bool d : read.done)
        n += d ? 1 : 0;
    return n;
}

Snapshot ConverterSnapshot(const std::string& table, const std::vector<TransferEntry>& entries,
                           const TransferResults& read, SnapshotKind kind) {
    Snapshot snapshot;
    snapshot.station = table;
    snapshot.taken = SnapshotTimeNow();
    snapshot.kind = kind;
    // The text is built from each entry's own code, coefficient and attribute, not from the table,
    // so no table read is needed.
    for (std::size_t i = 0; i < entries.size() && i < read.done.size(); ++i) {
        if (!read.done[i]) continue;
        const TransferEntry& e = entries[i];
        snapshot.values.push_back(
            {e.code, RegisterToText(e.code, e.coefficient, e.attribute, read.values[i])});
    }
    return snapshot;
}

Status KeepConverterSnapshot(Database& user, const std::string& table,
                             const std::vector<TransferEntry>& entries, const TransferResults& read,
                             SnapshotKind kind) {
    Snapshot snapshot = ConverterSnapshot(table, entries, read, kind);
    // A read that got nothing writes no snapshot and still reports success.
    if (snapshot.values.empty()) return Status::Ok();
    return KeepSnapshot(user, std::move(snapshot));
}

}  // namespace velmora
