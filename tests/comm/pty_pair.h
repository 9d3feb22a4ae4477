// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal pair made by a test: the port under test opens the slave side, the test
// plays the other end of the wire on the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test {

class PtyPair {
  public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0) return;
        slavePath_ = name;
        // Keep a slave descriptor of our own, as a real line stays powered when the port
        // closes: the master never sees a hang-up while the port under test reopens.
        holder_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        tcgetattr(master_, &t);
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
    }
    ~PtyPair() {
        CloseMaster();
        if (holder_ >= 0) close(holder_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // The settings the slave side was given, as seen from the master.
    termios LineSettings() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }

    void Send(const std::vector<std::uint8_t>& bytes) const {
        [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size());
    }

    // Bytes that arrive from the port within timeoutMs, up to `count`.
    std::vector<std::uint8_t> Receive(std::size_t count, int timeoutMs) const {
        std::vector<std::uint8_t> got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) break;
            std::uint8_t buf[256];
            ssize_t n = read(master_, buf, std::min(sizeof buf, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    // Pulls the plug: the slave side then reports a hang-up, as a vanished USB adapter does.
    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
        if (holder_ >= 0) close(holder_);
        holder_ = -1;
    }

  private:
    int master_ = -1;
    int holder_ = -1;
    std::string slavePath_;
};

}  // namespace velmora::test
