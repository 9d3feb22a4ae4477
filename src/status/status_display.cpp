// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/status_display.h"

#include "program/language.h"
#include "status/converter_words.h"

namespace velmora {

namespace {

LampState LitIf(bool lit) {
    return lit ? LampState::Lit : LampState::Dark;
}

}  // namespace

StatusDisplay DescribeStatus(PollState state, const RegisterImage& image, bool communication) {
    StatusDisplay d;
    d.stateText = kNoValueText;
    d.values.fill(kNoValueText);
    d.inputs.fill(kNoValueText);
    if (state != PollState::Monitoring && state != PollState::Stopped) return d;

    for (std::size_t k = 0; k < kMonitorValues.size(); ++k)
        if (std::optional<std::string> text = MonitorValueText(kMonitorValues[k], image))
            d.values[k] = *text;
    if (std::optional<std::uint16_t> inputs = image.Monitor(kRegDigitalInputs))
        for (int k = 0; k < kInputCount; ++k)
            d.inputs[static_cast<std::size_t>(k)] =
                LoadText(InputStateKey(InputActive(*inputs, k)));

    const std::optional<std::uint16_t> status = image.Status();
    if (status) {
        const std::uint16_t s = *status;
        const bool running = (s & kStatusRunning) != 0;
        const bool fault = (s & kStatusFault) != 0;
        const bool reverse = (s & kStatusReverse) != 0;
        d.stateText = LoadText(StateKey(StateOf(s)));
        if (running) {
            if (std::optional<std::string_view> key = ProcessKey(s)) d.processText = LoadText(*key);
        } else if (fault) {
            if (std::optional<std::string> key = FaultKey(FaultCodeOf(s)))
                d.processText = LoadText(*key);
        }
        d.direction = reverse ? Direction::Reverse : Direction::Forward;
        d.runLamp = LitIf(running);
        d.stopLamp = LitIf(!running);
        d.forwardLamp = LitIf(!reverse);
        d.reverseLamp = LitIf(reverse);

        if (state == PollState::Monitoring) {
            const bool commands = communication && !fault;
            // Under line control a fault leaves Fault Reset, and Stop while the motor turns:
            // the box stays as it is until the fault is cleared. Stopped, the box may be
            // changed; running, it may be unchecked (the operator is asked first, the motor
            // would be left running), but not checked: control is not taken over a motor
            // running on other commands.
            d.communicationEnabled = communication ? !fault : !running;
            d.commandsEnabled = commands;
            d.runEnabled = commands && !running;
            // Stop is there whenever the line commands the converter, not only once a status
            // read shows the motor turning: a Stop clicked right after Run must reach the
            // converter (a Stop to a motor at rest does no harm). A stopped converter with a
            // fault leaves only Fault Reset.
            d.stopEnabled = communication && (running || !fault);
            d.faultResetEnabled = fault;
            d.faultLamps = fault;
        }
    }
    if (state == PollState::Stopped)
        d.runLamp = d.stopLamp = d.forwardLamp = d.reverseLamp = LampState::Grey;
    return d;
}

std::optional<std::string> SetFrequencyText(const RegisterImage& image) {
    for (const MonitorValue& value : kMonitorValues)
        if (value.reg == kRegSetFrequency) return MonitorValueText(value, image);
    return std::nullopt;
}

}  // namespace velmora
