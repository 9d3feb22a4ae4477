// SPDX-License-Identifier: GPL-3.0-or-later
// What the status page shows for a register image: state, fault or running process, the four
// lamps, which command controls may be used, the twenty monitoring values and the five inputs.
// Texts come from the language in use.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "status/register_image.h"
#include "status/status_commands.h"
#include "status/status_poll.h"

namespace velmora {

// The lamp pictures: columns of the lamp strip.
enum class LampState { Lit = 0, Dark = 1, Grey = 2 };

// Shown for a value that was never read, or while the line is not available.
inline constexpr char kNoValueText[] = "--";

struct StatusDisplay {
    std::string stateText;    // STOP, RUNNING, FAULT; "--" before a status word was read
    std::string processText;  // the fault name, or the running process; may be empty
    LampState runLamp = LampState::Dark;
    LampState stopLamp = LampState::Dark;
    LampState forwardLamp = LampState::Dark;
    LampState reverseLamp = LampState::Dark;
    std::optional<Direction> direction;  // as the status word reports it
    // The converter reports a fault while monitored: the lamps are lit in yellow, not red.
    bool faultLamps = false;

    // The command controls. `commands` stands for Forward, Reverse, the set-point box with its
    // "Hz" and Jog; Set is enabled by an edit of the set-point, and only while `commands` is.
    bool communicationEnabled = false;
    bool commandsEnabled = false;
    bool runEnabled = false;
    bool stopEnabled = false;
    bool faultResetEnabled = false;

    std::array<std::string, kMonitorValues.size()> values;  // in the order of kMonitorValues
    std::array<std::string, kInputCount> inputs;            // X1..X5
};

// The display for the poll state, the image and whether the Communication box is checked.
// - Monitoring: from the image.
// - Stopped (the station stopped answering): the values stay as last read, the lamps turn grey
//   and every control is disabled, so nothing looks live that is not.
// - LineClosed, Idle: nothing read is shown ("--"), all lamps dark, every control disabled.
// Under line control Stop is enabled whenever the converter is monitored, except for a stopped
// converter with a fault. A fault disables the other command controls (under line control the
// Communication box too) and enables Fault Reset; a running converter disables Run and lets the
// Communication box be unchecked but not checked.
StatusDisplay DescribeStatus(PollState state, const RegisterImage& image, bool communication);

// The set frequency (0x0D02) as the set-point box shows it ("35.50"); nothing before it was read.
std::optional<std::string> SetFrequencyText(const RegisterImage& image);

}  // namespace velmora
