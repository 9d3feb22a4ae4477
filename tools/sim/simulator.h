// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's event loop: one line, the converters on it (one per address), the control
// lines on stdin.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "converter.h"
#include "factory.h"
#include "faults.h"
#include "line.h"
#include "options.h"
#include "rtu_receiver.h"
#include "transmitter.h"

namespace velmora::sim {

struct Stats {
    long requests = 0;  // frames with a good CRC for one of its converters (or broadcast)
    long answers = 0;   // answers put on the line, spoilt ones included
    long badCrc = 0;    // frames whose CRC did not match
    long otherStation = 0;
    long ignoredBusy = 0;  // requests that came while an answer was still pending
};

// One converter on the line with what belongs to it alone.
struct Unit {
    Unit(int address, const SimOptions& options);
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    Converter converter;
    Drive drive;  // on converter's registers
    FaultPlan faults;
    bool silent = false;
    int lateMs;
};

class Simulator {
  public:
    Simulator(const SimOptions& options, std::unique_ptr<Line> line, Factory factory);

    // Runs until quit or SIGTERM/SIGINT; returns the exit code.
    int Run();

    // The converter the control lines act on: the first unless Select picked another.
    Converter& converter() { return units_[current_]->converter; }
    Drive& drive() { return units_[current_]->drive; }
    FaultPlan& faults() { return units_[current_]->faults; }
    void SetSilent(bool silent) { units_[current_]->silent = silent; }
    void SetLateMs(int ms) { units_[current_]->lateMs = ms; }
    // Switches the selected converter to another firmware version: its parameter registers at
    // their defaults.
    Status SelectVersion(const std::string& name);
    // Makes the converter at the address the one the control lines act on; false when there is
    // none.
    bool Select(int address);
    // The first converter again.
    void SelectFirst() { current_ = 0; }
    std::vector<int> addresses() const;

    // The line's.
    BootLoader& boot() { return boot_; }
    const Stats& stats() const { return stats_; }
    void Quit() { quit_ = true; }

  private:
    void OnLineInput();
    void OnFrame(const ReceivedFrame& frame);
    // False at end of input.
    bool OnControlInput();

    SimOptions options_;
    LineFormat format_;
    std::unique_ptr<Line> line_;
    Factory factory_;
    // Held apart so that each drive stays on its converter's registers.
    std::vector<std::unique_ptr<Unit>> units_;
    std::size_t current_ = 0;
    RtuReceiver receiver_;
    Transmitter transmitter_;  // one line, one answer on it at a time
    BootLoader boot_;
    Stats stats_;
    bool quit_ = false;
    std::string controlPending_;
};

}  // namespace velmora::sim
