// SPDX-License-Identifier: GPL-3.0-or-later
// The station online check: one pass at a time, on a worker, for the current station's address
// while the network is connected; and the comparison of the station's firmware version with the
// connected converter's.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmora {

// After this many failed exchanges an established station is identified again, and an
// unanswered identification gives up.
inline constexpr int kOnlineCheckFailureLimit = 5;

// The box texts of the three ways the check gives up (each also drops the line).
inline constexpr const char* kTargetNotFoundText =
    "Can't find target frequency converter, please check the connection and setting.";
inline constexpr const char* kWrongTargetText =
    "The connected device is not the configured target, please check the model type.";
inline constexpr const char* kVersionNotSupportedText = "The firmware version is not supported.";

enum class OnlineCheckResult {
    NotConnected,         // NetworkConnected was clear (or got cleared): nothing counted
    StatusRead,           // established station: ConverterRunning from its status word
    StatusFailed,         // established station did not answer; counted
    EchoFailed,           // identification unanswered; counted
    ModelUnread,          // echo, but no model code: try again next time
    VersionUnread,        // model right, but no version: try again next time
    Identified,           // StationOnline and StationConfirmed set
    TargetNotFound,       // echo failed at the limit: line dropped, box shown
    WrongTarget,          // model code not the station's power: line dropped, box shown
    VersionNotSupported,  // line dropped, box shown
};

// One register of the converter at `address`, read alone; nothing when it was not answered in
// full.
std::optional<int> ReadConverterRegister(int address, int reg);
// The same, tried as often as the online check tries before it gives up: a lost answer on a
// poor line is no verdict.
std::optional<int> ReadConverterRegisterPatiently(int address, int reg);

// Identifies the converter at `address` on the thread's line as a station of `power`, each step
// tried as ReadConverterRegisterPatiently tries: echo, model code against the power, supported
// version. The version found, or the reason the converter is not the station's (the check's
// box texts, with what was found).
Result<std::string> IdentifyConverter(int address, const std::string& power,
                                      const std::vector<std::string>& versions);

// Timer 3 claims the check before it starts a pass on a worker: ListPollIdle goes from set to
// clear in one step, so a tick that comes before the worker has run cannot start a second
// pass. False when a pass is running.
bool ClaimOnlineCheck();

// One pass for the station at `address` whose recorded power is `stationPower`. `failures` is
// the check's failure counter, kept by the caller from pass to pass (0 at start). ListPollIdle
// is clear during the pass and set again when it ends. An established station (StationConfirmed)
// has its status word read; five failed reads clear StationConfirmed, so the next pass identifies
// again. Otherwise the converter is identified by echo, model code and firmware version; the
// version found becomes the connected converter's version. Giving up drops the line and shows its
// box from this thread. No exchange starts once NetworkConnected is clear.
OnlineCheckResult RunOnlineCheck(int address, std::string_view stationPower,
                                 const std::vector<std::string>& versions,
                                 std::atomic<int>& failures);

// A line that failed under the background polls (the online check, the status page, the
// parameter page), told once: the station goes offline and the line is dropped, and the text to
// show is returned, with the warning about a motor left running under line control when one
// was. Empty when there is nothing (more) to tell; when a transmission error's box told the
// failure already, the station still goes offline and only the motor warning is left to show.
std::string TakeFailedLineNotice();

struct VersionOrder {
    bool differ = false;
    bool stationOlder = false;
};

// Equal names do not differ; otherwise the station is older when its version stands before the
// converter's in the version list (a version not in the list counts as the first position).
VersionOrder CompareVersions(std::string_view stationVersion, std::string_view converterVersion,
                             const std::vector<std::string>& versions);

// The same, stored in VersionsDiffer and StationVersionOlder.
VersionOrder UpdateVersionFlags(std::string_view stationVersion, std::string_view converterVersion,
                                const std::vector<std::string>& versions);

}  // namespace velmora
