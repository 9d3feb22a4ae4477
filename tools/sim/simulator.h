// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's event loop: one line, one converter, the control lines on stdin.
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
    long requests = 0;  // frames with a good CRC for this station (or broadcast)
    long answers = 0;   // answers put on the line, spoilt ones included
    long badCrc = 0;    // frames whose CRC did not match
    long otherStation = 0;
    long ignoredBusy = 0;  // requests that came while an answer was still pending
};

class Simulator {
  public:
    Simulator(const SimOptions& options, std::unique_ptr<Line> line, Factory factory);

    // Runs until quit or SIGTERM/SIGINT; returns the exit code.
    int Run();

    // For the control lines.
    Converter& converter() { return converter_; }
    Drive& drive() { return drive_; }
    FaultPlan& faults() { return faults_; }
    BootLoader& boot() { return boot_; }
    const Stats& stats() const { return stats_; }
    void SetSilent(bool silent) { silent_ = silent; }
    void SetLateMs(int ms) { lateMs_ = ms; }
    void Quit() { quit_ = true; }
    // Switches to another firmware version: its parameter registers at their defaults.
    Status SelectVersion(const std::string& name);

  private:
    void OnLineInput();
    void OnFrame(const ReceivedFrame& frame);
    // False at end of input.
    bool OnControlInput();

    SimOptions options_;
    LineFormat format_;
    std::unique_ptr<Line> line_;
    Factory factory_;
    Converter converter_;
    Drive drive_;
    FaultPlan faults_;
    RtuReceiver receiver_;
    Transmitter transmitter_;
    BootLoader boot_;
    Stats stats_;
    bool silent_ = false;
    int lateMs_;
    bool quit_ = false;
    std::string controlPending_;
};

}  // namespace velmora::sim
