// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "comm/modbus.h"
#include "status/converter_words.h"

namespace velmora::sim {
namespace {

// The versions beside the one in kRegFirmwareVersion (control board, motor control).
constexpr int kRegFirmwareVersion2 = 0x0D12;
constexpr int kRegFirmwareVersion3 = 0x0D13;
// The digital input word, written by Publish from inputs_, so that bit 0 is X1.
constexpr int kRegInputs = 0x0D0C;

constexpr double kAmbientCelsius = 30;
constexpr double kPowerFactor = 0.8;

// Moves `from` toward `to` at `rate` per second for at most `seconds`; returns the time used.
double Approach(double& from, double to, double rate, double seconds) {
    const double distance = std::fabs(to - from);
    // A zero or negative rate jumps straight to `to` and reports no time used. Example: from 10
    // toward 50 at 5 Hz/s for 2 s reaches 20 and returns 2; from 48 it reaches 50 and returns 0.4.
    if (rate <= 0 || distance <= rate * seconds) {
        from = to;
        return rate <= 0 ? 0 : distance / rate;
    }
    from += (to > from ? 1 : -1) * rate * seconds;
    return seconds;
}

}  // namespace

// Publish fills the status and monitoring registers before any request, and the first Advance
// ramps only over the time since construction.
Drive::Drive(RegisterBank& registers) : registers_(registers), last_(Clock::now()) {
    registers_.Set(kRegFirmwareVersion2, 100);
    registers_.Set(kRegFirmwareVersion3, 100);
    Publish();
}

bool Drive::IsDriveRegister(std::uint16_t reg) {
    return reg == kRegControlCommand || reg == kRegFrequencySetpoint;
}

// Raw 5000 with coefficient 100 gives 50.0; a register missing from the bank gives the fallback.
double Drive::Parameter(std::string_view code, int coefficient, double fallback) const {
    std::optional<std::uint16_t> raw =
        registers_.Get(static_cast<std::uint16_t>(RegisterOfCode(code)));
    return raw ? static_cast<double>(*raw) / coefficient : fallback;
}

bool Drive::UnderLineControl() const {
    return Parameter("b1.00", 1, 0) == kLineFrequencySource &&
           Parameter("b1.02", 1, 0) == kLineCommandSource;
}

void Drive::Write(std::uint16_t reg, std::uint16_t value, Clock::time_point now) {
    // The write is recorded before the control check, so TakeWrites also reports ignored writes;
    // Advance then runs the elapsed time toward the old target.
    writes_.emplace_back(reg, value);
    Advance(now);
    if (!UnderLineControl()) return;
    if (reg == kRegFrequencySetpoint)
        setPoint_ = value;
    else
        Command(value);
    Publish();
}

void Drive::Command(std::uint16_t word) {
    // Fault reset wins over every other bit and returns, so 0xA1 clears the fault without starting
    // the motor.
    if (!(word & kCommandValid)) return;
    if (word & kCommandFaultReset) {
        fault_ = 0;
        return;
    }
    if (fault_) return;  // nothing runs before the fault is reset
    // The direction is set before the stop check, so stop words set it too.
    reverse_ = (word & kCommandReverse) != 0;
    if (word & kCommandStop) {
        run_ = jog_ = false;
        return;
    }
    if (word & kCommandRun) {
        run_ = true;
        jog_ = jogRamp_ = false;
    }
    if (word & kCommandJog) {
        if (!run_) jog_ = jogRamp_ = true;  // a running motor does not jog
    } else {
        jog_ = false;
    }
}

double Drive::SetHz() const {
    const double lower = Parameter("b1.07", 100, 0);
    const double upper = Parameter("b1.06", 100, 50);
    // 3550 gives 35.5 Hz, cut to 30 when b1.06 is 30.00; max(lower, upper) keeps the clamp bounds
    // ordered when the upper limit is below the lower one.
    return std::clamp(setPoint_ / 100.0, lower, std::max(lower, upper));
}

double Drive::TargetHz() const {
    double hz = 0;
    if (fault_ == 0 && jog_)
        hz = Parameter("S3.00", 100, 5);
    else if (fault_ == 0 && run_)
        hz = SetHz();
    return reverse_ ? -hz : hz;
}

void Drive::Ramp(double seconds) {
    const double maximum = Parameter("b1.05", 100, 50);
    const bool jogTimes = JogRamp();
    const double accelTime = jogTimes ? Parameter("S3.01", 10, 10) : Parameter("b1.08", 10, 10);
    const double decelTime = jogTimes ? Parameter("S3.02", 10, 10) : Parameter("b1.09", 10, 10);
    // 50 Hz with b1.08 raw 100 (10 s) gives 5 Hz/s; a zero time gives rate 0, which Approach
    // treats as an instant step.
    const double accel = accelTime > 0 ? maximum / accelTime : 0;
    const double decel = decelTime > 0 ? maximum / decelTime : 0;
    const double target = TargetHz();
    // A change of direction runs down to zero first and up again from there.
    while (seconds > 0 && outputHz_ != target) {
        const bool sameSide = (outputHz_ >= 0 && target >= 0) || (outputHz_ <= 0 && target <= 0);
        if (!sameSide || std::fabs(target) < std::fabs(outputHz_)) {
            seconds -= Approach(outputHz_, sameSide ? target : 0, decel, seconds);
        } else {
            seconds -= Approach(outputHz_, target, accel, seconds);
        }
    }
    // The jog times apply until the output rests with neither run nor jog.
    if (outputHz_ == 0 && !run_ && !jog_) jogRamp_ = false;
}

void Drive::Advance(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    if (seconds > 0) Ramp(seconds);
    Publish();
}

void Drive::SetInput(int number, bool on, Clock::time_point now) {
    Advance(now);
    // Input N is bit N-1, so X3 is 0x0004.
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << (number - 1));
    inputs_ = on ? (inputs_ | bit) : (inputs_ & ~bit);
    Publish();
}

void Drive::Trip(int code, Clock::time_point now, bool rampDown) {
    Advance(now);
    fault_ = code;
    // The fault record, latest first: the older entries move down and the oldest is lost.
    constexpr std::string_view kRecord[] = {"E4.20", "E4.21", "E4.22"};
    // E4.21 is copied into E4.22 before E4.20 is copied into E4.21, so no entry is overwritten
    // before it moves; a pair missing from the bank is skipped.
    for (std::size_t k = std::size(kRecord) - 1; k > 0; --k) {
        const auto older = static_cast<std::uint16_t>(RegisterOfCode(kRecord[k]));
        const auto newer = static_cast<std::uint16_t>(RegisterOfCode(kRecord[k - 1]));
        if (registers_.Has(older) && registers_.Has(newer))
            registers_.Set(older, *registers_.Get(newer));
    }
    if (const auto latest = static_cast<std::uint16_t>(RegisterOfCode(kRecord[0]));
        registers_.Has(latest))
        registers_.Set(latest, static_cast<std::uint16_t>(code));
    // This is why the motor stays stopped after Fault Reset until the next Run.
    run_ = jog_ = jogRamp_ = false;
    // With rampDown the output keeps its frequency, and Ramp runs it to the zero target of the
    // fault.
    if (!rampDown) outputHz_ = 0;
    Publish();
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> Drive::TakeWrites() {
    return std::exchange(writes_, {});
}

void Drive::Put(int reg, double value) {
    const auto word =
        static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, static_cast<long>(0xFFFF)));
    auto it = published_.find(reg);
    // The value is compared with what the drive published, not with the bank, so a value changed
    // by 'set' stays until the drive's own value changes.
    if (it != published_.end() && it->second == word) return;
    published_[reg] = word;
    registers_.Set(static_cast<std::uint16_t>(reg), word);
}

void Drive::Publish() {
    const double target = TargetHz();
    const double hz = std::fabs(outputHz_);
    const bool moving = outputHz_ != target;
    // A change of direction counts as decelerating, since the output first runs down to zero.
    const bool accelerating =
        moving && std::fabs(target) > hz && (outputHz_ == 0 || (outputHz_ > 0) == (target > 0));
    const bool decelerating = moving && !accelerating;
    // Running stays set while the output is not at rest, so a trip with ramp reports running with
    // the fault bit.
    const bool running = run_ || jog_ || outputHz_ != 0;

    // Fault 7 gives 0x0700 plus the flag bits.
    int status = fault_ << 8;
    if (reverse_) status |= kStatusReverse;
    if (running) status |= kStatusRunning;
    if (jog_) status |= kStatusJogging;
    if (accelerating) status |= kStatusAccelerating;
    if (decelerating) status |= kStatusDecelerating;
    if (fault_) status |= kStatusFault;
    Put(kRegStatusWord, status);

    // A four-pole motor with the rated values of the S2 group, on a V/f curve.
    const double ratedHz = std::max(1.0, Parameter("S2.04", 100, 50));
    const double rpmPerHz = Parameter("S2.05", 1, 1440) / ratedHz;
    const double ratedVolts = Parameter("S2.02", 1, 380);
    const double ratedAmps = Parameter("S2.03", 10, 8.8);
    const double supplyVolts = Parameter("b0.20", 1, 380);
    const double setHz = SetHz();

    // 25 Hz at a rated 380 V / 50 Hz gives 190 V; above the rated frequency the voltage stays at
    // 380.
    const double volts = ratedVolts * std::min(1.0, hz / ratedHz);
    double amps = 0;
    // A rated 8.8 A at 50 Hz gives 7.04 A, or 9.68 A while accelerating.
    if (running) amps = ratedAmps * (0.3 + 0.5 * std::min(1.0, hz / ratedHz));
    if (accelerating) amps += 0.3 * ratedAmps;
    // 380 V and 7.04 A give about 3.71 kW, published as 37.
    const double kilowatts = std::sqrt(3.0) * volts * amps * kPowerFactor / 1000;
    // A 380 V supply gives about 537 V, and about 580 V while decelerating.
    const double busVolts = supplyVolts * std::sqrt(2.0) * (decelerating ? 1.08 : 1.0);

    Put(kRegMonitorFirst + 0x00, hz * 100);               // output frequency
    Put(kRegMonitorFirst + 0x01, hz * rpmPerHz);          // output velocity
    Put(kRegMonitorFirst + 0x02, setHz * 100);            // set frequency
    Put(kRegMonitorFirst + 0x03, setHz * rpmPerHz);       // set velocity
    Put(kRegMonitorFirst + 0x04, volts);                  // output voltage
    Put(kRegMonitorFirst + 0x05, amps * 10);              // output current
    Put(kRegMonitorFirst + 0x06, kilowatts * 10);         // output power
    Put(kRegMonitorFirst + 0x07, busVolts);               // DC bus voltage
    Put(kRegMonitorFirst + 0x08, 0);                      // AIV
    Put(kRegMonitorFirst + 0x09, 0);                      // AIC
    Put(kRegMonitorFirst + 0x0A, setHz * rpmPerHz * 10);  // user-defined set velocity
    Put(kRegMonitorFirst + 0x0B, hz * rpmPerHz * 10);     // user-defined output velocity
    Put(kRegInputs, inputs_);                             // X1..X5
    Put(kRegMonitorFirst + 0x0D, (running ? 1 : 0) | (fault_ ? 2 : 0));  // relay outputs
    Put(kRegMonitorFirst + 0x0E, 0);                                     // PID target
    Put(kRegMonitorFirst + 0x0F, 0);                                     // PID feedback
    // 7.04 A out of 8.8 A gives 30 + 16 = 46 degrees; the 0.1 floor avoids dividing by zero.
    Put(kRegMonitorFirst + 0x10, kAmbientCelsius + 20 * amps / std::max(0.1, ratedAmps));  // module
    Put(kRegMonitorFirst + 0x14, Parameter("S2.23", 10, 8));  // carrier frequency, kHz
}

}  // namespace velmora::sim
