// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulator.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "comm/modbus.h"
#include "control.h"

namespace velmora::sim {
namespace {

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) {
    g_stop = 1;
}

timespec ToTimespec(Nanos d) {
    if (d.count() < 0) d = Nanos(0);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(d.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(d.count() % 1'000'000'000);
    return ts;
}

}  // namespace

Unit::Unit(int address, const SimOptions& options)
    : converter(address, options.model), drive(converter.registers()), lateMs(options.lateMs) {
    converter.AttachDrive(&drive);
    faults.Set(Fault::Drop, options.faults.drop);
    faults.Set(Fault::Corrupt, options.faults.corrupt);
    faults.Set(Fault::Truncate, options.faults.truncate);
    faults.Set(Fault::Late, options.faults.late);
    faults.Set(Fault::WrongAddress, options.faults.wrongAddress);
    converter.SetReadLimits(options.maxBlock, options.blockReads);
    for (int reg : options.stuck)
        converter.AddStuckRegister(static_cast<std::uint16_t>(reg));
}

Simulator::Simulator(const SimOptions& options, std::unique_ptr<Line> line, Factory factory)
    : options_(options),
      format_{options.baud, options.format},
      line_(std::move(line)),
      factory_(std::move(factory)),
      receiver_(format_),
      transmitter_(format_),
      boot_(options) {
    for (int address : options.addresses)
        units_.push_back(std::make_unique<Unit>(address, options));
}

Status Simulator::SelectVersion(const std::string& name) {
    if (name.size() != 5) return Error{"a version name has five characters"};
    if (!factory_.Has(name)) return Error{"unknown version " + name};
    auto parameters = factory_.Parameters(name, converter().address());
    if (!parameters) return Error{parameters.error()};
    converter().SetVersion(name, VersionNumberOfName(name), *parameters);
    return {};
}

bool Simulator::Select(int address) {
    for (std::size_t i = 0; i < units_.size(); ++i) {
        if (units_[i]->converter.address() != address) continue;
        current_ = i;
        return true;
    }
    return false;
}

std::vector<int> Simulator::addresses() const {
    std::vector<int> list;
    for (const auto& unit : units_)
        list.push_back(unit->converter.address());
    return list;
}

void Simulator::OnFrame(const ReceivedFrame& frame) {
    if (!frame.crcOk) {
        ++stats_.badCrc;
        return;
    }
    const int to = frame.bytes[0];
    Unit* addressed = nullptr;
    for (const auto& unit : units_)
        if (unit->converter.address() == to) addressed = unit.get();
    if (to != 0 && !addressed) {
        ++stats_.otherStation;
        return;
    }
    ++stats_.requests;
    const bool heard = addressed ? !addressed->silent
                                 : std::any_of(units_.begin(), units_.end(),
                                               [](const auto& unit) { return !unit->silent; });
    if (!heard) return;
    // Half duplex: a converter still holding or sending an answer does not take a request, and
    // the others hear a line that is not theirs to answer on.
    if (transmitter_.Busy()) {
        ++stats_.ignoredBusy;
        return;
    }
    if (to == 0) {
        // Every converter carries out a broadcast; none answers it.
        for (const auto& unit : units_)
            if (!unit->silent) (void)unit->converter.Handle(frame.bytes);
        return;
    }
    std::optional<std::vector<std::uint8_t>> answer = addressed->converter.Handle(frame.bytes);
    if (!answer) return;
    Spoilt spoilt = addressed->faults.Apply(*answer);
    if (spoilt.drop) return;
    Clock::time_point start =
        frame.wireEnd + std::chrono::milliseconds(options_.turnaroundMs + options_.latencyMs);
    if (spoilt.late) start += std::chrono::milliseconds(addressed->lateMs);
    transmitter_.Schedule(std::move(*answer), start);
    ++stats_.answers;
}

void Simulator::OnLineInput() {
    std::vector<std::uint8_t> bytes;
    if (!line_->Receive(bytes)) {
        std::fprintf(stderr, "velmora-sim: the line broke: %s\n", std::strerror(errno));
        quit_ = true;
        return;
    }
    if (bytes.empty()) return;
    Clock::time_point arrival = Clock::now();
    // The boot loader listens at its own speed; while it has the line (up to and including
    // the reboot frame), Modbus goes unanswered.
    const bool bootHadLine = boot_.Active();
    if (line_->SettingsMatch(boot_.format()))
        boot_.Feed(bytes.data(), bytes.size(), arrival, units_.front()->faults,
                   units_.front()->lateMs, units_.front()->silent);
    else if (bootHadLine)
        boot_.Stray(bytes.size());  // a master that lost track of the converter
    if (bootHadLine || boot_.Active()) return;
    // Bytes sent at other settings are noise to a real converter.
    if (!line_->SettingsMatch(format_)) {
        receiver_.Noise(bytes.size(), arrival);
        return;
    }
    std::vector<ReceivedFrame> frames;
    receiver_.Feed(bytes.data(), bytes.size(), arrival, frames);
    for (const ReceivedFrame& f : frames)
        OnFrame(f);
}

bool Simulator::OnControlInput() {
    char buf[1024];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    controlPending_.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while (!quit_ && (nl = controlPending_.find('\n')) != std::string::npos) {
        std::string line = controlPending_.substr(0, nl);
        controlPending_.erase(0, nl + 1);
        std::string reply = ExecuteControl(line, *this);
        std::fprintf(stdout, "%s\n", reply.c_str());
        std::fflush(stdout);
    }
    return true;
}

int Simulator::Run() {
    // The stop signals are only let through while waiting, so none is lost between a check of
    // the flag and the wait.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // Bytes are due every few hundred microseconds at 38400 bit/s: wake on time, not up to
    // 50 us later as the default timer slack allows.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    std::fprintf(stdout, "ready %s\n", line_->Path().c_str());
    std::fflush(stdout);

    // At end of input the simulator goes on: it may run in the background without a console.
    bool controlOpen = true;
    while (!quit_ && !g_stop) {
        Clock::time_point now = Clock::now();
        if (!transmitter_.Pump(*line_, now) || !boot_.Pump(*line_, now)) {
            std::fprintf(stderr, "velmora-sim: cannot write to the line: %s\n",
                         std::strerror(errno));
            return 1;
        }
        pollfd fds[2] = {{line_->Fd(), POLLIN, 0}, {controlOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        std::optional<Clock::time_point> due = transmitter_.NextDue();
        if (std::optional<Clock::time_point> boot = boot_.NextDue(); boot && (!due || *boot < *due))
            due = boot;
        timespec timeout{};
        if (due) timeout = ToTimespec(*due - now);
        int r = ppoll(fds, 2, due ? &timeout : nullptr, &waitMask);
        if (r < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "velmora-sim: ppoll: %s\n", std::strerror(errno));
            return 1;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) OnLineInput();
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) controlOpen = OnControlInput();
    }
    return 0;
}

}  // namespace velmora::sim
