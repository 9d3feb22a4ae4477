// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a firmware update took: after the reboot, the converter must answer Modbus again at
// its own line settings. The boot loader's answers only say that frames arrived; a converter
// that starts the new firmware and answers is the one proof that the update is good.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "base/result.h"

namespace velmora {

// How long the converter is looked for after its reboot.
inline constexpr std::chrono::seconds kConfirmLimit{15};
// The pause between two looks that got no answer.
inline constexpr std::chrono::milliseconds kConfirmPause{250};

// Where the converter is looked for: its Modbus address and the line settings of its network.
struct ConfirmTarget {
    int address = 0;  // 0: not known (no station selected)
    int baudRate = 9600;
    int format = 0;  // 0 8N1, 1 8E1, 2 8O1, 3 8N2
};

// The station selected in the tree with the baud rate and character format of the converter
// network: those stored in the User Database when it is open (what the Connection command and
// the device search use and keep), else those in force. Address 0 when no station, or one
// without a valid address, is selected.
ConfirmTarget SelectedStationLine();

// "address 5, 19200 bit/s, Even,8,1" for the operator.
std::string DescribeStationLine(const ConfirmTarget& station);

struct ConfirmProgress {
    // Called after each look that got no answer, with the time since the first.
    std::function<void(std::chrono::milliseconds elapsed)> looked;
    // When set (from any thread), no further look is made.
    const std::atomic<bool>* cancel = nullptr;
};

// Brings the open line to the station's baud rate and format and looks for the converter at
// its address for up to `limit`: an echo, then the firmware version register (0x0D11). The
// version's text ("01V05") when both were answered; otherwise why not and what to check. A
// line without an answer delay (one not opened by a connection) gets the connected line's.
Result<std::string> ConfirmUpdate(const ConfirmTarget& station,
                                  std::chrono::milliseconds limit = kConfirmLimit,
                                  const ConfirmProgress& progress = {});

// "The converter answers again with firmware 01V05."
std::string ConfirmedText(const std::string& version);

}  // namespace velmora
