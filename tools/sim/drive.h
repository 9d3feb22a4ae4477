// SPDX-License-Identifier: GPL-3.0-or-later
// The converter as a motor drive: command words and the frequency set-point from the line, an
// output frequency that ramps with the times of the parameter table, the status word, the
// monitoring registers that follow the motor, the digital inputs and converter faults.
//
// The registers are brought up to date lazily (Advance before every request and control line),
// and a register is written only when its value as the drive sees it changes: a register set by
// the control line stays as set until the motor moves it.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "register_bank.h"
#include "wire_time.h"

namespace velmora::sim {

class Drive {
  public:
    explicit Drive(RegisterBank& registers);

    // The command word (0x4000) and the set-point (0x4001) registers.
    static bool IsDriveRegister(std::uint16_t reg);

    // A write from the line to one of those registers. It acts only while the converter takes
    // its frequency and its run commands over the line (b1.00 = 5 and b1.02 = 2); under any
    // other source it is answered and ignored, as a real converter does.
    void Write(std::uint16_t reg, std::uint16_t value, Clock::time_point now);

    // Ramps the output frequency up to now and updates the registers that follow it.
    void Advance(Clock::time_point now);

    // Digital input X1..X5 switched on or off.
    void SetInput(int number, bool on, Clock::time_point now);
    // A converter fault: the output stops at once (running cleared, output frequency 0), or
    // with `rampDown` runs down on the deceleration ramp (reported running with the fault bit
    // until it is at rest); the status word carries the fault bit and the code, and the code
    // enters the fault record (E4.20, the older entries moving down to E4.21 and E4.22). Fault
    // Reset clears the fault, not the record; the motor stays stopped until the next Run.
    void Trip(int code, Clock::time_point now, bool rampDown = false);

    // The writes to the command and set-point registers received since the last call, oldest
    // first, whether they acted or not.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> TakeWrites();

    // Output frequency in Hz, negative in reverse.
    double outputHz() const { return outputHz_; }

  private:
    double Parameter(std::string_view code, int coefficient, double fallback) const;
    bool UnderLineControl() const;
    void Command(std::uint16_t word);
    // The signed frequency the output heads for.
    double TargetHz() const;
    // The set-point held within the lower and upper frequency limits, in Hz.
    double SetHz() const;
    bool JogRamp() const { return jog_ || jogRamp_; }
    void Ramp(double seconds);
    void Publish();
    void Put(int reg, double value);

    RegisterBank& registers_;
    std::map<int, std::uint16_t> published_;  // what the drive last wrote to each register
    Clock::time_point last_;
    double outputHz_ = 0;
    bool reverse_ = false;  // the direction commanded
    bool run_ = false;
    bool jog_ = false;
    bool jogRamp_ = false;  // the ramp down after a jog uses the jog times
    int fault_ = 0;
    std::uint16_t setPoint_ = 0;  // in 0.01 Hz
    std::uint16_t inputs_ = 0;    // bit k: X(k+1) active
    std::vector<std::pair<std::uint16_t, std::uint16_t>> writes_;
};

}  // namespace velmora::sim
