// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/motor_warning.h"

#include <atomic>

#include "base/text.h"
#include "program/app_state.h"
#include "program/language.h"
#include "program/shared_flags.h"
#include "stations/station_registry.h"

namespace velmora {

bool MotorRunsUnderLineControl() {
    return ConverterRunning && ConverterUnderLineControl;
}

std::string MotorMayStillRunText(const std::string& station, int address) {
    return FillPlaces(LoadText("ID_MOTOR_MAY_RUN"), {station, std::to_string(address)});
}

std::string MotorMayStillRunText() {
    const SelectedStation selected = AppState::Get().Selected();
    // The station is named by the name part of the selected table, and its address is the leading
    // number of the address text.
    return MotorMayStillRunText(NamePart(selected.table),
                                static_cast<int>(LeadingInt(selected.address)));
}

namespace {

// This one flag is shared by every caller, so whoever claims it first gives the warning.
std::atomic<bool> warningGiven{false};

}  // namespace

bool ClaimMotorWarning() {
    // exchange returns the old value, so only the first caller after a rearm gets true.
    return !warningGiven.exchange(true);
}

void RearmMotorWarning() {
    warningGiven = false;
}

std::string WithMotorWarning(const std::string& text, bool ranUnderLineControl) {
    // The warning is claimed only when the motor ran, so a loss without a running motor does not
    // use up the claim.
    if (!ranUnderLineControl || !ClaimMotorWarning()) return text;
    return text + "\n\n" + MotorMayStillRunText();
}

}  // namespace velmora
