// SPDX-License-Identifier: GPL-3.0-or-later
// A motor left running under line control when the line to its converter is lost: whoever
// reports the loss (the station online check, a transfer, the status page) tells the operator
// that the motor may still turn, and on which station.
#pragma once

#include <string>

namespace velmora {

// The current station's motor runs or jogs under line control, as last read: ConverterRunning
// and ConverterUnderLineControl. Read it before the line is dropped (dropping clears
// ConverterRunning).
bool MotorRunsUnderLineControl();

// The warning, in the language in use, for the station named `station` at `address`.
std::string MotorMayStillRunText(const std::string& station, int address);
// The same for the station selected last.
std::string MotorMayStillRunText();

// One warning per loss, whoever notices it first (the status page's poll, then the station
// online check as it gives up): true the first time after the converter was last found
// answering, and the caller gives the warning.
bool ClaimMotorWarning();
// The converter answers again (a status read of the online check, monitoring resumed): a later
// loss is a new one.
void RearmMotorWarning();

// `text` with the warning for the station selected last after it, when `ranUnderLineControl`
// and the warning was not given yet for this loss.
std::string WithMotorWarning(const std::string& text, bool ranUnderLineControl);

}  // namespace velmora
