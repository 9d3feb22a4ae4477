// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and closing the converter network: the Connection and Disconnection commands, and
// the line drop of a station check that gave up.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/result.h"
#include "comm/line.h"

namespace velmora {

// How long Disconnection waits after clearing NetworkConnected, so that a background exchange
// in flight ends before the line is closed.
inline constexpr std::chrono::milliseconds kDisconnectSettle{500};
// Answer delay and poll periods once the line is open.
inline constexpr int kConnectedDelayMs = 100;

// ResponseDelayMs and the station-list and status-page poll interval values become 100 ms.
void UseConnectedTimings();

// The text of the box shown when the port cannot be opened: the system's message, and on a
// second line the reason (unknown port, no such device, in use, connection refused; for a
// permission problem the group the user must join), since "wrong or occupied" alone misleads.
std::string OpenFailureText(const PortOpenError& error);

// Opens COM<portNumber> at baudRate with the format in CharFormat: PortNumber and BaudRate are
// set, the timings become those of a connected line, and on success PortOpen and
// NetworkConnected are set. On failure PortOpen is cleared, the error box is shown and its
// text returned.
Status Connection(int portNumber, int baudRate);

// Clears NetworkConnected, waits `settle` for a poll in flight, clears PortOpen, closes the
// line (an exchange still on it ends first) and clears StationOnline, ConverterRunning,
// StationConfirmed and StatusPageMonitoring. The line-closing hook runs first, while the line
// still works.
void Disconnection(std::chrono::milliseconds settle = kDisconnectSettle);

// What must reach the converter before the line is closed (the status page releases a held
// jog): run by Disconnection on its own thread before anything else. One hook at a time; an
// empty function removes it.
void SetLineClosingHook(std::function<void()> hook);

// The station check giving up: clears StationOnline, ConverterRunning, NetworkConnected and
// PortOpen and closes the line, without waiting (the check itself was the line's user).
void DropConnection();

// Work in the foreground (a transfer, a comparison with the converter, the device search,
// flashing) that tells the operator of a failed line in its own report. While one lives, the
// window leaves the line's failure notice to it rather than raising a box of its own. Made and
// ended on the window thread.
class ForegroundLineUse {
  public:
    ForegroundLineUse();
    ~ForegroundLineUse();
    ForegroundLineUse(const ForegroundLineUse&) = delete;
    ForegroundLineUse& operator=(const ForegroundLineUse&) = delete;

    static bool Active();
};

// NetworkConnected again after a foreground exchange or a transfer, so that background polling
// resumes, but only while the line is open. Looking at the line and setting the flag are one
// step with respect to closing it, so a line that DropConnection or Disconnection closes
// meanwhile is never left shown as connected. True when the flag was set.
bool ReconnectIfOpen();

}  // namespace velmora
