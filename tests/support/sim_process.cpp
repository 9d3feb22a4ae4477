// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped to 0 so that a passed deadline makes poll return at once instead of waiting forever
    // on a negative time-out.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A simulator that died must not kill the test with SIGPIPE when a command is written to it.
void IgnoreSigpipeOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction old {};
        sigaction(SIGPIPE, nullptr, &old);
        // Only the default action is replaced, so a SIGPIPE handler the test runner installed
        // stays; call_once keeps simulators started from parallel threads from racing here.
        if (old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    });
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void ExecChild(int stdinFd, int stdoutFd, int stderrFd, const char* program,
                            char* const* argv, pid_t parent) {
    // A test that crashes or is killed by a time-out takes its simulator with it (the
    // simulator itself outlives the end of its input on purpose).
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
    // dup2 clears close-on-exec on the copy, so the O_CLOEXEC pipe ends survive exec as stdin and
    // stdout while the originals close.
    if (dup2(stdinFd, STDIN_FILENO) < 0 || dup2(stdoutFd, STDOUT_FILENO) < 0) _exit(127);
    // Without a log file, stderr stays the test's own.
    if (stderrFd >= 0 && dup2(stderrFd, STDERR_FILENO) < 0) _exit(127);
    // Keep stderr so the simulator's complaints reach the test log; nothing else leaks in.
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        // Fallback for kernels without close_range.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
    }
    // Ignored signals and the blocked mask survive exec; the simulator starts clean.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // Undoes the SIGPIPE ignore the child inherited from IgnoreSigpipeOnce.
    sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(program, argv);
    // Reached only when execv fails; the parent then sees the pipe close and reports no ready
    // line.
    _exit(127);
}

}  // namespace

std::string SimProcess::Program() {
    return std::string(VELMORA_BIN_DIR) + "/velmora-sim";
}

SimProcess::SimProcess(std::vector<std::string> args, int readyTimeoutMs,
                       const std::string& logPath) {
    IgnoreSigpipeOnce();
    std::string program = Program();
    std::vector<std::string> all;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into `all`, which is not changed afterwards, so the pointers stay valid until
    // execv.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // O_CLOEXEC: simulators started by parallel threads must not inherit each other's pipes.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return;
    }
    int log = -1;
    if (!logPath.empty()) {
        log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (log < 0) {
            error_ = "cannot make " + logPath + ": " + std::strerror(errno);
            for (int fd : {in[0], in[1], out[0], out[1]})
                close(fd);
            return;
        }
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) ExecChild(in[0], out[1], log, program.c_str(), argv.data(), parent);
    // The parent must drop the child's ends: with out[1] still open, a dead child would never give
    // end of output and ReadLine would wait out its time-out.
    close(in[0]);
    close(out[1]);
    if (log >= 0) close(log);
    // Kept even when fork failed, so the destructor closes them.
    toChild_ = in[1];
    fromChild_ = out[0];
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return;
    }

    std::string line;
    if (!ReadLine(line, readyTimeoutMs)) {
        // The reason from ReadLine is appended, e.g. "...: time-out waiting for a line from
        // velmora-sim".
        error_ = "no ready line from " + program + (error_.empty() ? "" : ": " + error_);
        return;
    }
    const std::string prefix = "ready ";
    // "ready " alone is refused; a path must follow, e.g. "ready /dev/pts/5" gives "/dev/pts/5".
    if (line.compare(0, prefix.size(), prefix) != 0 || line.size() == prefix.size()) {
        error_ = "unexpected first line from velmora-sim: " + line;
        return;
    }
    slavePath_ = line.substr(prefix.size());
    ready_ = true;
}

SimProcess::~SimProcess() {
    Stop();
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
}

bool SimProcess::ReadLine(std::string& line, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One read can bring several lines or half of one; whatever follows the first newline
        // waits in pending_ for the next call.
        std::size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        if (fromChild_ < 0) return false;
        pollfd p{fromChild_, POLLIN, 0};
        // The deadline is fixed before the loop, so EINTR retries and partial reads never lengthen
        // the total wait.
        int r = poll(&p, 1, MsLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            error_ = "time-out waiting for a line from velmora-sim";
            return false;
        }
        char buf[512];
        ssize_t n = read(fromChild_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means the simulator closed stdout or died; an unfinished last line stays in
        // pending_ and is not returned.
        if (n <= 0) {
            error_ = "velmora-sim closed its output";
            return false;
        }
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

std::string SimProcess::Command(const std::string& line, int timeoutMs) {
    if (toChild_ < 0) return {};
    std::string data = line + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
        // Writes can be partial; with SIGPIPE ignored, writing to a dead simulator fails with
        // EPIPE here instead of killing the test.
        ssize_t n = write(toChild_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = std::string("cannot write to velmora-sim: ") + std::strerror(errno);
            return {};
        }
        done += static_cast<std::size_t>(n);
    }
    std::string reply;
    // One reply line per command; a reply arriving after the time-out stays in the pipe and is
    // read by the next call.
    if (!ReadLine(reply, timeoutMs)) return {};
    return reply;
}

void SimProcess::CloseInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
}

int SimProcess::Stop(int graceMs) {
    if (pid_ <= 0) return -1;
    int status = 0;
    kill(pid_, SIGTERM);
    auto deadline = Clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        // Polled every 5 ms without blocking; a wait error other than EINTR, such as an already
        // reaped child, ends the loop.
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) break;
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            // After SIGKILL the child is reaped with a blocking wait, retried on EINTR.
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stop runs once: afterwards ok() is false and a second call, such as the destructor's,
    // returns -1.
    pid_ = -1;
    ready_ = false;
    return status;
}

std::unique_ptr<SimProcess> StartQuietSim(std::vector<std::string> args) {
    args.push_back("--quiet");
    auto sim = std::make_unique<SimProcess>(std::move(args));
    // EXPECT rather than ASSERT: the test is marked failed but goes on, and the object is returned
    // either way for the caller to check.
    EXPECT_TRUE(sim->ok()) << sim->error();
    return sim;
}

void Control(SimProcess& sim, const std::string& line) {
    std::string reply = sim.Command(line);
    // rfind at position 0 is a prefix test; an empty reply after a time-out gives npos and fails.
    ASSERT_EQ(reply.rfind("ok", 0), 0u) << line << " -> " << reply;
}

int SimRegister(SimProcess& sim, const std::string& reg) {
    std::string reply = sim.Command("get " + reg);
    if (reply.rfind("ok ", 0) != 0) return -1;
    // "ok 42" gives 42; text after "ok " that is not a number makes std::stoi throw.
    return std::stoi(reply.substr(3));
}

}  // namespace velmora::test
