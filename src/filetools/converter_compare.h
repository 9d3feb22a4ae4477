// SPDX-License-Identifier: GPL-3.0-or-later
// Compare with converter: every parameter of a station is read from its converter, as an upload
// reads it, and nothing is stored. A parameter differs when the register value read is not the
// value a download would send for the stored text, so texts of one number ("10" and "10.0") do
// not differ. A technician sees what was changed on the keypad since the last upload.
//
// The comparison window:
//     Result<std::vector<TransferEntry>> entries = BuildTransferList(user, defaults, upload);
//     on a worker: TransferResults read = ReadConverterValues(*entries, upload, control);
//     Checked<std::vector<Difference>> rows = ConverterDifferences(user, table, *entries, read,
//                                                                 LanguageCompareColumns());
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"
#include "data/parameter_record.h"
#include "data/store.h"
#include "filetools/file_compare.h"
#include "filetools/keyed_text.h"
#include "stations/station_snapshots.h"
#include "workflows/transfer.h"

namespace velmora {

// Reads the entries from the station's converter (upload.address) through the upload's read
// path with its options (block reads), on the calling thread (a worker): progress before each
// parameter, Cancel after the exchange in flight. A parameter that cannot be read is left out
// without a box; the caller tells how many. Nothing is stored.
TransferResults ReadConverterValues(const std::vector<TransferEntry>& entries,
                                    const TransferSettings& upload,
                                    const TransferControl& control = {});

// The parameters read whose register value differs from the stored value as a download would
// send it, in table order: code, name, the stored value and the converter's in display form.
// A stored value that no download could send differs from whatever was read. Parameters not
// read are not listed.
std::vector<Difference> ConverterDifferences(const std::vector<ParameterRecord>& table,
                                             const std::vector<TransferEntry>& entries,
                                             const TransferResults& read,
                                             const CompareColumns& columns);
// The same with the table as the User Database holds it now; refused with
// ID_CONVERTER_COMPARE_CHANGED (the table) when the table no longer has the rows the entries
// were made for.
Checked<std::vector<Difference>> ConverterDifferences(Database& user, const std::string& table,
                                                      const std::vector<TransferEntry>& entries,
                                                      const TransferResults& read,
                                                      const CompareColumns& columns);

// How many entries were read.
std::size_t ReadCount(const TransferResults& read);

// What was read from the converter as a snapshot of the station's values, taken now.
Snapshot ConverterSnapshot(const std::string& table, const std::vector<TransferEntry>& entries,
                           const TransferResults& read, SnapshotKind kind);
// Keeps what was read from the converter as a snapshot of the station's values (compare, or a
// report's read); nothing when nothing was read.
Status KeepConverterSnapshot(Database& user, const std::string& table,
                             const std::vector<TransferEntry>& entries, const TransferResults& read,
                             SnapshotKind kind);

}  // namespace velmora
