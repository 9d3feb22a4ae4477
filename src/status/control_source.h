// SPDX-License-Identifier: GPL-3.0-or-later
// Who commands the converter: b1.00 (main frequency source) and b1.02 (run command source), as
// the status page reads them from the converter, stores them in the station's table, takes
// control over the line (5 and 2) and hands it back.
//
// Nothing is made up. A value is stored only after it was read, or once its write to the
// converter was queued by the operator's choice; handing control back writes values that were
// really in use: the pair last read
// from the converter when it was not under line control; else the pair the station's table held
// before the page first stored 5 and 2, when that is not 5 and 2; else the factory defaults of
// the station's version. The last two are reported, so the operator is told what was written.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "data/store.h"
#include "status/converter_words.h"
#include "status/status_poll.h"

namespace velmora {

inline constexpr ControlSourcePair kLineControl{kLineFrequencySource, kLineCommandSource};

inline bool IsLineControl(const ControlSourcePair& pair) {
    return pair == kLineControl;
}

enum class RestoreOrigin { Converter, StationTable, FactoryDefaults };

struct ControlRestore {
    ControlSourcePair pair;
    RestoreOrigin origin = RestoreOrigin::Converter;
};

class ControlSource {
  public:
    // The station's table in the User Database; the Default Database and the station's firmware
    // version give the factory defaults. Neither database is owned.
    ControlSource(Database& user, std::string table, Database& factory, std::string version);

    // A pair read from the converter: each value that differs from the one last stored is stored
    // (written "%d"). Returns whether the converter is under line control (5 and 2), which checks
    // the page's Communication box; any other pair unchecks it.
    Result<bool> OnRead(ControlSourcePair read);

    // The operator checked Communication and the write of 5 and 2 was queued: they are stored.
    Status TakeControl();

    // The operator unchecked Communication: the pair to write back. Nothing is stored until its
    // write was queued (Written).
    Result<ControlRestore> GiveBack();
    // A pair whose write to the converter was queued: stored in the table.
    Status Written(ControlSourcePair pair);

    // Off line: the pair the table holds, as last stored; whether it means line control.
    Result<ControlSourcePair> StoredPair();

    // The last pair read from the converter, if any.
    const std::optional<ControlSourcePair>& lastRead() const { return lastRead_; }

  private:
    Status Store(ControlSourcePair pair);
    Result<ControlSourcePair> FactoryDefaults();
    // The table's pair before the page stores 5 and 2 over it, taken once.
    Status KeepTablePair();

    Database& user_;
    std::string table_;
    Database& factory_;
    std::string version_;
    std::optional<ControlSourcePair> lastRead_;
    std::optional<ControlSourcePair> lastStored_;
    std::optional<ControlSourcePair> restore_;    // read from the converter, not line control
    std::optional<ControlSourcePair> tablePair_;  // the table's before the first 5 and 2
};

}  // namespace velmora
