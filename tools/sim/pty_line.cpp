// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "comm/line.h"
#include "line.h"

namespace velmora::sim {
namespace {

// Builds the message from errno as it is when called, so it must run before anything else that can
// change errno.
std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

class PtyLine : public Line {
  public:
    PtyLine(int master, int slave, std::string path, std::string link)
        : master_(master), slave_(slave), path_(std::move(path)), link_(std::move(link)) {}

    // The destructor removes the symbolic link only when it still points at this pseudo-terminal's
    // slave path, then closes both descriptors.
    ~PtyLine() override {
        if (!link_.empty()) {
            // Only our own link goes: another simulator may have taken the name since.
            char target[4096];
            // readlink does not add a terminating zero, so only the n returned bytes are compared.
            ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path_)
                unlink(link_.c_str());
        }
        close(slave_);
        close(master_);
    }

    const std::string& Path() const override { return path_; }
    int Fd() const override { return master_; }

    // The master is non-blocking, so the loop drains everything available and stops at EAGAIN with
    // true, even when nothing was read. End of file (n == 0) or any other error gives false.
    bool Receive(std::vector<std::uint8_t>& bytes) override {
        std::uint8_t buf[512];
        for (;;) {
            ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) {
                bytes.insert(bytes.end(), buf, buf + n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return true;
            // EIO cannot come while we hold the slave open; anything else is fatal.
            return false;
        }
    }

    // Reads the settings the program on the slave side chose. An input speed of B0 counts as "same
    // as output". Example: format 2 (8O1) matches only with PARODD set and CSTOPB clear.
    bool SettingsMatch(const LineFormat& own) const override {
        termios t{};
        if (tcgetattr(master_, &t) != 0) return false;
        speed_t want = B0;
        if (!BaudRateToSpeed(own.baud, want)) return false;
        speed_t in = cfgetispeed(&t);
        if (cfgetospeed(&t) != want || (in != B0 && in != want)) return false;
        // The pseudo-terminal forces 8 data bits and clears the parity enable bit, but it
        // keeps the stop bits and the odd-parity bit: compare those.
        if (((t.c_cflag & CSTOPB) != 0) != (own.format == 3)) return false;
        if (((t.c_cflag & PARODD) != 0) != (own.format == 2)) return false;
        return true;
    }

    // Returns the number of bytes taken, which may be fewer than count. It returns 0 when the
    // pseudo-terminal's buffer is full (the caller tries again later) and -1 on any other error.
    long Send(const std::uint8_t* bytes, std::size_t count) override {
        for (;;) {
            ssize_t n = write(master_, bytes, count);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return 0;
            return -1;
        }
    }

  private:
    int master_;
    int slave_;
    std::string path_;
    std::string link_;
};

// Replaces an existing symbolic link but refuses any other kind of file at that name. Between the
// unlink and the symlink, the name briefly does not exist.
Status MakeLink(const std::string& link, const std::string& target) {
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return Error{link + " exists and is not a symbolic link"};
        if (unlink(link.c_str()) != 0) return Error{ErrnoText("cannot replace " + link)};
    }
    if (symlink(target.c_str(), link.c_str()) != 0)
        return Error{ErrnoText("cannot make the link " + link)};
    return {};
}

}  // namespace

Result<std::unique_ptr<Line>> OpenPtyLine(const LineFormat& own, const std::string& link) {
    // O_NONBLOCK is what lets Receive stop at EAGAIN and Send return 0 instead of blocking the
    // event loop.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) return Error{ErrnoText("posix_openpt")};
    char name[256];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name)) {
        // The error is built before close so that its text names the failure, not close.
        Error e{ErrnoText("pseudo-terminal")};
        close(master);
        return e;
    }
    // Our own descriptor of the slave keeps the pair alive while the program closes and
    // reopens its port, so the master never sees a hang-up.
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        Error e{ErrnoText(std::string("cannot open ") + name)};
        close(master);
        return e;
    }
    // The slave starts raw at the simulator's own format, so a program that opens it without
    // changing the settings already matches.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    if (own.format == 3) t.c_cflag |= CSTOPB;
    if (own.format == 1 || own.format == 2) t.c_cflag |= PARENB;
    if (own.format == 2) t.c_cflag |= PARODD;
    speed_t speed = B0;
    BaudRateToSpeed(own.baud, speed);
    cfsetspeed(&t, speed);
    if (tcsetattr(slave, TCSANOW, &t) != 0) {
        Error e{ErrnoText("tcsetattr")};
        close(slave);
        close(master);
        return e;
    }
    // The link is made last, so a failure earlier leaves no link pointing at a closed
    // pseudo-terminal.
    if (!link.empty()) {
        Status s = MakeLink(link, name);
        if (!s) {
            close(slave);
            close(master);
            return Error{s.error()};
        }
    }
    // PtyLine now owns both descriptors and the link, and releases them in its destructor.
    return std::unique_ptr<Line>(new PtyLine(master, slave, name, link));
}

}  // namespace velmora::sim
