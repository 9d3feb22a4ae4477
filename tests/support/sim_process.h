// SPDX-License-Identifier: GPL-3.0-or-later
// A converter simulator (velmora-sim) run as a child process for one test: started with the
// given options, ready once it has printed "ready <path>", driven through its control lines on
// stdin/stdout, and stopped (SIGTERM, then SIGKILL) when the object goes away.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::test {

// How long a test waits (ResponseDelayMs) for an answer the simulator is going to give. The wait
// ends as soon as the answer is complete, so the margin costs nothing while the simulator
// answers; it lets a machine whose two cores are busy building run the simulator late without a
// read failing.
inline constexpr int kAnswerWaitMs = 400;
// The wait where no answer is to come (a silent simulator, an address nobody has), so that
// those cases stay quick. A test of late answers keeps its wait below the injected lateness, so
// that the late answer still fails the read it belongs to.
inline constexpr int kNoAnswerWaitMs = 50;

class SimProcess {
  public:
    // Starts <bin>/velmora-sim with these options and waits up to readyTimeoutMs for its ready
    // line. Check ok() (and error()) before using it. The simulator is also stopped when the
    // thread that started it ends, so start it from a thread that outlives it. With a logPath
    // its standard error (its log) goes to that file instead of the test's.
    explicit SimProcess(std::vector<std::string> args = {}, int readyTimeoutMs = 10000,
                        const std::string& logPath = "");
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ok() const { return ready_; }
    const std::string& error() const { return error_; }

    // The pseudo-terminal slave path, or "tcp://127.0.0.1:<port>" with --tcp.
    const std::string& slavePath() const { return slavePath_; }
    pid_t pid() const { return pid_; }

    // Sends one control line and returns its one reply line ("ok ..." or "error ...");
    // an empty string when no reply came within timeoutMs (error() says why).
    std::string Command(const std::string& line, int timeoutMs = 5000);

    // Closes the simulator's stdin (end of input must not stop it).
    void CloseInput();

    // Next line of the simulator's stdout; false on time-out or end of output.
    bool ReadLine(std::string& line, int timeoutMs);

    // Stops the simulator now: SIGTERM, SIGKILL after graceMs. Returns the wait status
    // (as from waitpid), or -1 when there was no process.
    int Stop(int graceMs = 2000);

    // Path of the simulator program used by default.
    static std::string Program();

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool ready_ = false;
    std::string slavePath_;
    std::string error_;
    std::string pending_;  // bytes read past the last returned line
};

// A simulator with these options and --quiet; the test fails, and goes on, when it does not
// start.
std::unique_ptr<SimProcess> StartQuietSim(std::vector<std::string> args);

// Sends a control line that must be answered "ok"; the test fails otherwise.
void Control(SimProcess& sim, const std::string& line);

// A register of the simulator (a number or a parameter code); -1 when it has none.
int SimRegister(SimProcess& sim, const std::string& reg);

}  // namespace velmora::test
