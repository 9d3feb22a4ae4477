// SPDX-License-Identifier: GPL-3.0-or-later
// The poll cycle of the status page as an engine on a worker thread. Every exchange of the cycle
// (commands, control-source writes, the monitoring blocks, the control source, the status word,
// the terminal functions) runs on the worker, so a silent converter never holds up the window.
// The window thread ticks the engine with the page's timer, queues the operator's commands and
// takes each finished cycle's result, a complete copy of what was read.
//
// One cycle, one exchange at a time:
//   1. a Jog release waiting, then the set-point (0x4001) and the command (0x4000) waiting, if
//      any; else the control-source write waiting (b1.00, then b1.02); else the monitoring
//      registers 0x0D00..0x0D14 (MonitorRead: one frame, or two where the converter refuses
//      the long read);
//   2. the control source b1.00..b1.02 (not while a control-source write waits);
//   3. the status word;
//   4. the terminal functions E0.01..E0.05, on the first cycle and every fifth after it.
// Writes are not judged. A monitoring read or status word that does not come adds one to the
// failure count, a good one clears it; the fourth failure in a row clears StationOnline and ends
// the cycle, and monitoring stops until the station online check has confirmed the station again.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "status/monitor_sample.h"
#include "status/register_image.h"
#include "status/status_commands.h"

namespace velmora {

// Failures in a row that are still borne; one more stops monitoring.
inline constexpr int kPollFailureLimit = 3;
// The terminal functions are read on every fifth cycle.
inline constexpr int kTerminalReadPeriod = 5;

// b1.00 (main frequency source) and b1.02 (run command source).
struct ControlSourcePair {
    int frequencySource = 0;
    int commandSource = 0;
    bool operator==(const ControlSourcePair&) const = default;
};

enum class PollState {
    Idle,        // no station selected, or the page is not the one shown
    LineClosed,  // NetworkConnected is clear: the line is closed or another exchange holds it
    Monitoring,  // the station answers and is confirmed: cycles run
    Stopped,     // connected, but the station is not (or no longer) online and confirmed
};

// A write the cycle sent.
struct SentWrite {
    int reg = 0;
    int value = 0;
};

struct PollResult {
    int selection = 0;  // the selection of the station polled (see StatusPoll::Tick)
    // Everything read of this station since monitoring last began: after a pause (the page
    // hidden, the line closed or taken, the station silent) nothing read before it is kept, so
    // a complete image is one picture of the converter.
    RegisterImage image;
    std::chrono::system_clock::time_point time;  // when the cycle ended
    // The cycle read the status word and the image is complete: a sample of the converter at
    // `time` (a cycle that only sent a command read nothing).
    bool sampled = false;
    // The status word was read after the last command and no command waits: the page may show
    // the direction it reports.
    bool statusConfirmed = false;
    bool commandPending = false;             // a command waits for the next cycle
    bool controlSourceWritePending = false;  // a control-source write waits
    // Read in this cycle; left out when a control-source write has been queued since (the read
    // shows the converter before the write).
    std::optional<ControlSourcePair> controlSource;
    // E0.01..E0.05 (the low byte of each), when read in this cycle.
    std::optional<std::array<int, 5>> terminals;
    std::vector<SentWrite> sent;     // command or control-source writes of this cycle
    bool monitoringStopped = false;  // this cycle's fourth failure in a row cleared StationOnline
};

struct TickResult {
    PollState state = PollState::Idle;
    bool commandDropped = false;  // a waiting command was dropped: monitoring is not running
};

enum class QueueOutcome {
    Queued,
    Replaced,  // queued in place of another command that waited: that one is not sent
    Ignored,   // a Stop waits, and nothing but a Stop takes its place: this one is not sent
    Refused,   // monitoring is not running: nothing is sent
};

class StatusPoll {
  public:
    StatusPoll();
    ~StatusPoll();
    StatusPoll(const StatusPoll&) = delete;
    StatusPoll& operator=(const StatusPoll&) = delete;

    // One tick of the page's timer: `shown` while the page is the visible page of the station
    // view, `address` the selected station's address (0: none selected), `selection` tells one
    // selection of a station from the next (two stations may share an address; the page counts
    // its station changes), `station` the name a refusal of long reads is remembered under (the
    // station's table, as uploads remember it). Keeps StatusPageMonitoring (and clears
    // StationConfirmed when the station stopped answering), drops waiting commands when monitoring
    // is not running, and starts a cycle when monitoring, the station-list poll has no exchange in
    // flight, no cycle runs and the last result was taken. A new address or selection starts
    // afresh: nothing read, nothing waiting, and a result not yet taken or a cycle still on the
    // line for the station before is dropped. Leaving monitoring forgets what was read, from the
    // next cycle that reads on.
    TickResult Tick(bool shown, int address, int selection = 0, const std::string& station = {});

    // The result of the last finished cycle, once; nothing while none is new.
    std::optional<PollResult> TakeResult();

    // An operator command, sent by the next cycle. The command word follows the direction of the
    // last status word read (forward before any). One command waits at a time, and the last
    // click wins: a command replaces the one that waits (Replaced; the same command again is
    // simply Queued), except that a waiting Stop is never replaced: whatever else comes before
    // it was sent is Ignored, so a motor is never started against the operator's last Stop.
    // A Jog release waits apart from the other commands and is sent at once, by a cycle of its
    // own if need be, wherever monitoring stands, as long as the line is connected, to the
    // converter the held jog went to and in its direction (another station may have been
    // selected since): a motor must not keep jogging because its release went unseen. A Jog
    // press still waiting goes with it unsent.
    QueueOutcome Queue(Action action);
    // The frequency set-point register value (SetPointRegister), written to 0x4001. It waits
    // apart from the command words, for another register: a later set-point replaces it, a
    // command does not (Set and then Run in one cycle send both, the set-point first).
    QueueOutcome QueueSetPoint(std::uint16_t value);
    // Writes b1.00 and b1.02; replaces a control-source write that waits.
    QueueOutcome QueueControlSource(ControlSourcePair pair);

    // A Jog press was queued and no release since (whatever happened to the page meanwhile); the
    // page releases it when the mouse goes up anywhere, it loses the focus or the line closes.
    bool JogHeld() const;

    // Waits until no cycle runs or is due (a Jog release in delivery included), at most `limit`;
    // true when idle. For the line's close and the page's end.
    bool WaitIdle(std::chrono::milliseconds limit);
    // Waits at most `limit` for a cycle's result and takes it (for callers without a window).
    std::optional<PollResult> WaitResult(std::chrono::milliseconds limit);

  private:
    enum class CycleKind { Full, CommandOnly };
    struct QueuedWrite {
        int address = 0;
        int reg = 0;
        int value = 0;
        bool stop = false;  // a Stop: nothing else takes its place
        bool jogPress = false;
        bool operator==(const QueuedWrite&) const = default;
    };
    // Puts a command in the place of the one waiting; mutex_ held.
    QueueOutcome PutCommandLocked(const QueuedWrite& write);

    void WorkerLoop();
    void RunCycle(CycleKind kind);
    // The worker starts afresh: nothing read, no failures, the terminal functions due.
    void ForgetReadings();
    // Starts a cycle on the worker; mutex_ held.
    void StartCycle(CycleKind kind);
    bool MonitoringLocked() const { return state_ == PollState::Monitoring; }
    Direction DirectionLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the worker waits for a cycle
    std::condition_variable done_;  // callers wait for the worker to go idle or publish
    std::atomic<bool> quit_{false};

    // Shared, under mutex_.
    PollState state_ = PollState::Idle;
    int address_ = 0;
    int selection_ = 0;
    std::string station_;
    int generation_ = 0;  // counts station changes; a cycle of an older one changes nothing
    // Monitoring was left: the next cycle that reads starts with nothing read.
    bool paused_ = false;
    bool cycleDue_ = false;
    bool cycleRunning_ = false;
    CycleKind dueKind_ = CycleKind::Full;
    std::optional<QueuedWrite> command_;
    std::optional<QueuedWrite> release_;   // a Jog release in delivery
    std::optional<QueuedWrite> setPoint_;  // a frequency set-point
    std::optional<ControlSourcePair> sourceWrite_;
    std::optional<PollResult> result_;
    std::optional<std::uint16_t> lastStatus_;
    bool jogHeld_ = false;
    int jogAddress_ = 0;  // where the held jog went, and in which direction
    Direction jogDirection_ = Direction::Forward;

    // The worker's own.
    int cycleGeneration_ = -1;
    RegisterImage image_;
    MonitorRead monitor_;
    std::string monitorStation_;  // whose refusals monitor_ counts
    int failures_ = 0;
    int terminalCountdown_ = 0;  // 0: read on this cycle
    bool confirmed_ = false;

    // Last, so that it starts when everything it touches is there.
    std::thread worker_;
};

}  // namespace velmora
