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

// `text` with the warning for the station selected last after it, when `ranUnderLineControl`.
std::string WithMotorWarning(const std::string& text, bool ranUnderLineControl);

}  // namespace velmora
