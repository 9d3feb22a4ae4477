// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/status_poll.h"

#include <utility>

#include "comm/modbus.h"
#include "program/shared_flags.h"
#include "status/converter_words.h"

namespace velmora {

StatusPoll::StatusPoll() {
    worker_ = std::thread([this] { WorkerLoop(); });
}

StatusPoll::~StatusPoll() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
    PollWorkerIdle = true;
}

Direction StatusPoll::DirectionLocked() const {
    return lastStatus_ && (*lastStatus_ & kStatusReverse) ? Direction::Reverse : Direction::Forward;
}

void StatusPoll::StartCycle(CycleKind kind) {
    cycleDue_ = true;
    dueKind_ = kind;
    PollWorkerIdle = false;
    wake_.notify_all();
}

TickResult StatusPoll::Tick(bool shown, int address, int selection, const std::string& station) {
    std::lock_guard lock(mutex_);
    TickResult tick;
    station_ = station;
    if (address != address_ || selection != selection_) {
        ++generation_;
        address_ = address;
        selection_ = selection;
        result_.reset();
        lastStatus_.reset();
        // A release in delivery still goes to the station it was meant for.
        if (command_ || setPoint_ || sourceWrite_) tick.commandDropped = true;
        command_.reset();
        setPoint_.reset();
        sourceWrite_.reset();
    }

    if (!shown || address == 0) {
        tick.state = PollState::Idle;
        StatusPageMonitoring = false;
    } else if (!NetworkConnected) {
        tick.state = PollState::LineClosed;
        StatusPageMonitoring = false;
    } else if (StationOnline && StationConfirmed) {
        tick.state = PollState::Monitoring;
        StatusPageMonitoring = true;
    } else {
        tick.state = PollState::Stopped;
        StationConfirmed = false;
        StatusPageMonitoring = false;
    }
    if (state_ == PollState::Monitoring && tick.state != PollState::Monitoring) paused_ = true;
    state_ = tick.state;

    if (tick.state != PollState::Monitoring) {
        // Sent minutes later, when the converter answers again, a command would surprise.
        if (command_ || setPoint_ || sourceWrite_) tick.commandDropped = true;
        command_.reset();
        setPoint_.reset();
        sourceWrite_.reset();
        return tick;
    }
    if (ListPollIdle && !cycleDue_ && !cycleRunning_ && !result_) StartCycle(CycleKind::Full);
    return tick;
}

std::optional<PollResult> StatusPoll::TakeResult() {
    std::lock_guard lock(mutex_);
    if (!result_) return std::nullopt;
    PollResult r = std::move(*result_);
    result_.reset();
    // What waits now, not when the cycle ended: a command queued since makes the status word
    // stale for the radio buttons, a control-source write queued since makes the read one stale.
    r.commandPending = command_ || setPoint_ || release_;
    r.controlSourceWritePending = sourceWrite_.has_value();
    r.statusConfirmed = r.statusConfirmed && !r.commandPending;
    if (r.controlSourceWritePending) r.controlSource.reset();
    return r;
}

QueueOutcome StatusPoll::Queue(Action action) {
    std::lock_guard lock(mutex_);
    if (action == Action::JogRelease) {
        // The release goes to the converter that jogs, in its direction, even when another
        // station has been selected meanwhile.
        const int address = jogHeld_ ? jogAddress_ : address_;
        const Direction direction = jogHeld_ ? jogDirection_ : DirectionLocked();
        if (!NetworkConnected || address == 0) return QueueOutcome::Refused;
        // A press not yet sent goes with its release: neither reaches the converter but the
        // release, which leaves it as the press found it.
        if (command_ && command_->jogPress && command_->address == address) command_.reset();
        release_ = QueuedWrite{address, kRegControlCommand, CommandWord(action, direction)};
        jogHeld_ = false;
        if (!cycleDue_ && !cycleRunning_) StartCycle(CycleKind::CommandOnly);
        return QueueOutcome::Queued;
    }
    if (!MonitoringLocked()) return QueueOutcome::Refused;
    QueuedWrite write{address_, kRegControlCommand, CommandWord(action, DirectionLocked())};
    write.stop = action == Action::Stop;
    write.jogPress = action == Action::JogPress;
    const QueueOutcome outcome = PutCommandLocked(write);
    if (action == Action::JogPress && outcome != QueueOutcome::Ignored) {
        jogHeld_ = true;
        jogAddress_ = address_;
        jogDirection_ = DirectionLocked();
    }
    return outcome;
}

QueueOutcome StatusPoll::QueueSetPoint(std::uint16_t value) {
    std::lock_guard lock(mutex_);
    if (!MonitoringLocked()) return QueueOutcome::Refused;
    const QueuedWrite write{address_, kRegFrequencySetpoint, value};
    const bool replaced = setPoint_ && !(*setPoint_ == write);
    setPoint_ = write;
    return replaced ? QueueOutcome::Replaced : QueueOutcome::Queued;
}

QueueOutcome StatusPoll::PutCommandLocked(const QueuedWrite& write) {
    if (command_ && command_->stop && !write.stop) return QueueOutcome::Ignored;
    const bool replaced = command_ && !(*command_ == write);
    command_ = write;
    return replaced ? QueueOutcome::Replaced : QueueOutcome::Queued;
}

QueueOutcome StatusPoll::QueueControlSource(ControlSourcePair pair) {
    std::lock_guard lock(mutex_);
    if (!MonitoringLocked()) return QueueOutcome::Refused;
    sourceWrite_ = pair;
    return QueueOutcome::Queued;
}

bool StatusPoll::JogHeld() const {
    std::lock_guard lock(mutex_);
    return jogHeld_;
}

bool StatusPoll::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, limit, [this] { return !cycleDue_ && !cycleRunning_; });
}

std::optional<PollResult> StatusPoll::WaitResult(std::chrono::milliseconds limit) {
    {
        std::unique_lock lock(mutex_);
        done_.wait_for(lock, limit,
                       [this] { return result_.has_value() || (!cycleDue_ && !cycleRunning_); });
    }
    return TakeResult();
}

void StatusPoll::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || cycleDue_; });
        if (quit_) break;
        const CycleKind kind = dueKind_;
        cycleDue_ = false;
        cycleRunning_ = true;
        lock.unlock();
        RunCycle(kind);
        lock.lock();
        cycleRunning_ = false;
        // A release queued while this cycle ran goes out at once.
        if (release_ && !quit_) {
            StartCycle(CycleKind::CommandOnly);
            continue;
        }
        PollWorkerIdle = true;
        done_.notify_all();
    }
    cycleDue_ = cycleRunning_ = false;
    done_.notify_all();
}

void StatusPoll::ForgetReadings() {
    image_ = RegisterImage{};
    failures_ = 0;
    terminalCountdown_ = 0;
    confirmed_ = false;
}

void StatusPoll::RunCycle(CycleKind kind) {
    int address = 0;
    int selection = 0;
    std::string station;
    std::optional<QueuedWrite> release;
    std::optional<QueuedWrite> setPoint;
    std::optional<QueuedWrite> command;
    std::optional<ControlSourcePair> sourceWrite;
    {
        std::lock_guard lock(mutex_);
        address = address_;
        selection = selection_;
        station = station_;
        if (cycleGeneration_ != generation_) {
            cycleGeneration_ = generation_;
            paused_ = false;
            ForgetReadings();
        } else if (paused_ && kind == CycleKind::Full) {
            // Only a cycle that reads starts afresh: a jog's release sent during the pause
            // leaves the values the page shows greyed as they were.
            paused_ = false;
            ForgetReadings();
        }
        release = std::exchange(release_, std::nullopt);
        if (kind == CycleKind::Full) {
            setPoint = std::exchange(setPoint_, std::nullopt);
            command = std::exchange(command_, std::nullopt);
            if (!command && !setPoint) sourceWrite = std::exchange(sourceWrite_, {});
        }
    }

    PollResult result;
    result.selection = selection;
    bool stopped = false;
    // Nothing starts on the line once it is closed, taken by a foreground exchange, or the
    // engine is going.
    auto lineFree = [this] { return NetworkConnected.load() && !quit_; };
    // Changes StationOnline only for the station this cycle polls.
    auto current = [&] {
        std::lock_guard lock(mutex_);
        return cycleGeneration_ == generation_;
    };
    auto miss = [&] {
        if (++failures_ > kPollFailureLimit && current()) {
            StationOnline = false;
            stopped = true;
        }
    };
    auto good = [&] { failures_ = 0; };

    // The release first: it is due at once. A command of the operator's follows in the same
    // cycle (a Stop clicked while the jog was held must not wait behind it).
    for (const std::optional<QueuedWrite>& write : {release, setPoint, command}) {
        if (!write || !lineFree()) continue;
        Exchange(ModbusRequest::Write(write->address, write->reg, write->value));
        result.sent.push_back({write->reg, write->value});
        confirmed_ = false;
    }
    if (sourceWrite) {
        // b1.00 first, then b1.02; each in the low byte with a high byte of 0.
        const int values[2][2] = {{kRegRunSettings, sourceWrite->frequencySource},
                                  {kRegRunSettings + 2, sourceWrite->commandSource}};
        for (const auto& [reg, value] : values) {
            if (!lineFree()) break;
            Exchange(ModbusRequest::Write(address, reg, value & 0xFF));
            result.sent.push_back({reg, value & 0xFF});
        }
    } else if (!command && !setPoint && kind == CycleKind::Full && lineFree()) {
        if (monitorStation_ != station) {
            monitor_ = MonitorRead(station);
            monitorStation_ = station;
        }
        if (monitor_.Read(address, image_))
            good();
        else if (lineFree())
            miss();
    }

    if (kind == CycleKind::Full && !stopped) {
        bool writeWaits = false;
        {
            std::lock_guard lock(mutex_);
            writeWaits = sourceWrite_.has_value();
        }
        if (!writeWaits && lineFree()) {
            const ModbusRequest read =
                ModbusRequest::Read(address, kRegRunSettings, kRunSettingsCount);
            ModbusAnswer answer = Exchange(read);
            if (answer.ok(read))
                result.controlSource = ControlSourcePair{answer.Register(0), answer.Register(2)};
        }
        if (lineFree()) {
            const ModbusRequest read = ModbusRequest::Read(address, kRegStatusWord, 1);
            ModbusAnswer answer = Exchange(read);
            if (answer.ok(read)) {
                good();
                image_.status = static_cast<std::uint16_t>(answer.Register(0));
                image_.statusRead = true;
                result.sampled = image_.Complete();
                confirmed_ = true;
                if (current() && StationOnline)
                    ConverterRunning = (image_.status & kStatusRunning) != 0;
            } else if (lineFree()) {
                miss();
            }
        }
        if (!stopped && lineFree()) {
            if (terminalCountdown_ == 0) {
                terminalCountdown_ = kTerminalReadPeriod - 1;
                const ModbusRequest read = ModbusRequest::Read(address, kRegE0Block, kE0BlockCount);
                ModbusAnswer answer = Exchange(read);
                if (answer.ok(read)) {
                    std::array<int, 5> values{};
                    for (int k = 0; k < kE0BlockCount; ++k)
                        values[static_cast<std::size_t>(k)] = answer.Register(k) & 0xFF;
                    result.terminals = values;
                }
            } else {
                --terminalCountdown_;
            }
        }
    }

    result.image = image_;
    result.time = std::chrono::system_clock::now();
    result.statusConfirmed = confirmed_ && image_.statusRead;
    result.monitoringStopped = stopped;

    std::lock_guard lock(mutex_);
    if (cycleGeneration_ != generation_) return;  // the station changed meanwhile
    if (result.image.statusRead) lastStatus_ = result.image.status;
    if (kind == CycleKind::Full || !result.sent.empty()) {
        if (result_ && kind == CycleKind::CommandOnly) {
            // A full result not yet taken keeps its reads; it learns of the write.
            result_->sent.insert(result_->sent.end(), result.sent.begin(), result.sent.end());
            result_->statusConfirmed = false;
        } else {
            result_ = std::move(result);
        }
    }
}

}  // namespace velmora
