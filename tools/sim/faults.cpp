// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults.h"

#include "comm/crc16.h"

namespace velmora::sim {

std::optional<Fault> FaultOfName(std::string_view name) {
    if (name == "drop") return Fault::Drop;
    if (name == "corrupt") return Fault::Corrupt;
    if (name == "truncate") return Fault::Truncate;
    if (name == "late") return Fault::Late;
    if (name == "wrong-address") return Fault::WrongAddress;
    return std::nullopt;
}

void FaultPlan::Set(Fault fault, int every) {
    every_[static_cast<int>(fault)] = every < 0 ? 0 : every;
    counted_[static_cast<int>(fault)] = 0;
}

bool FaultPlan::Due(Fault fault) {
    int i = static_cast<int>(fault);
    if (every_[i] == 0) return false;
    return ++counted_[i] % every_[i] == 0;
}

Spoilt FaultPlan::Apply(std::vector<std::uint8_t>& answer) {
    // Every fault counts every answer, whether or not another one spoils it too.
    bool drop = Due(Fault::Drop);
    bool wrongAddress = Due(Fault::WrongAddress);
    bool corrupt = Due(Fault::Corrupt);
    bool truncate = Due(Fault::Truncate);
    bool late = Due(Fault::Late);
    Spoilt s;
    if (drop) {
        s.drop = true;
        return s;
    }
    const std::size_t n = answer.size();
    if (wrongAddress) {
        // Another station's answer, well formed: the neighbouring address.
        answer[0] = static_cast<std::uint8_t>(answer[0] % 247 + 1);
        PutCrc16(answer.data(), n - 2);
    }
    // The last data byte, so that the length a master derives from the header still holds.
    if (corrupt) answer[n - 3] ^= 0x01;
    if (truncate) answer.resize((n + 1) / 2);
    s.late = late;
    return s;
}

}  // namespace velmora::sim
