// SPDX-License-Identifier: GPL-3.0-or-later
// A serial device under /dev, driven through termios.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "comm/line.h"
#include "comm/line_fd.h"
#include "comm/rs485.h"
#include "comm/usb_adapter.h"
#include "program/app_state.h"

namespace velmora {

namespace {

struct SpeedEntry {
    int baud;
    speed_t speed;
};
constexpr SpeedEntry kSpeeds[] = {
    {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(4096);
    group g{};
    group* found = nullptr;
    if (getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return Format("%u", static_cast<unsigned>(gid));
}

// The text shown when the device exists but the user may not open it.
std::string PermissionText(const std::string& path) {
    struct stat st {};
    std::string group = stat(path.c_str(), &st) == 0 ? GroupName(st.st_gid) : "dialout";
    return "Permission denied on " + path + ": the user must be a member of the group \"" + group +
           "\" that owns it (add the user to that group, then log in again).";
}

class TtyLine final : public LineBackend {
  public:
    TtyLine(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~TtyLine() override {
        // Another process may still hold the device (a simulator keeps its slave side);
        // leave it openable for the next program.
        ioctl(fd_, TIOCNXCL);
        close(fd_);  // also drops the flock
    }

    bool Configure(int baudRate, int format) override {
        termios current{};
        if (tcgetattr(fd_, &current) != 0) return false;
        termios wanted{};
        if (!MakeLineTermios(current, baudRate, format, wanted)) return false;
        if (tcsetattr(fd_, TCSANOW, &wanted) == 0) return true;
        // A pseudo-terminal keeps no parity-enable bit, and asking again for parity it already
        // "has" is refused with EINVAL although nothing would change: judge by what took effect.
        if (errno != EINVAL) return false;
        termios applied{};
        if (tcgetattr(fd_, &applied) != 0) return false;
        const tcflag_t kept = CSIZE | CSTOPB | PARODD;
        return cfgetospeed(&applied) == cfgetospeed(&wanted) &&
               cfgetispeed(&applied) == cfgetispeed(&wanted) &&
               (applied.c_cflag & kept) == (wanted.c_cflag & kept);
    }

    int Write(const std::uint8_t* bytes, int count, int timeoutMs) override {
        return line_fd::Write(fd_, bytes, count, timeoutMs, ::write);
    }

    int Queued() override { return line_fd::Queued(fd_); }

    int Read(std::uint8_t* buffer, int maxCount) override {
        return line_fd::Read(fd_, buffer, maxCount, ::read);
    }

    bool DiscardInput() override {
        bool dropped = line_fd::Queued(fd_) > 0;
        tcflush(fd_, TCIFLUSH);
        return dropped;
    }

    int WaitInput(std::chrono::microseconds timeout) override {
        return line_fd::Wait(fd_, POLLIN, timeout);
    }

    bool HasCharacterTiming() const override { return true; }

  private:
    int fd_;
    std::string path_;
};

}  // namespace

bool BaudRateToSpeed(int baudRate, speed_t& speed) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.baud == baudRate) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

bool MakeLineTermios(const termios& current, int baudRate, int format, termios& out) {
    speed_t speed{};
    if (!BaudRateToSpeed(baudRate, speed)) return false;
    termios t = current;
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    switch (format) {
        case 0:
            t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CSTOPB);
            break;
        case 1:
            t.c_cflag |= PARENB;
            t.c_cflag &= ~static_cast<tcflag_t>(PARODD | CSTOPB);
            break;
        case 2:
            t.c_cflag |= PARENB | PARODD;
            t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
            break;
        case 3:
            t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
            t.c_cflag |= CSTOPB;
            break;
        default: {
            // Parity and stop bits stay as the driver had them.
            const tcflag_t keep = PARENB | PARODD | CSTOPB;
            t.c_cflag = (t.c_cflag & ~keep) | (current.c_cflag & keep);
            break;
        }
    }
    // Received characters with a parity error are not passed on as data.
    if (t.c_cflag & PARENB) t.c_iflag |= INPCK;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return false;
    out = t;
    return true;
}

LineOpenResult OpenTtyLine(const std::string& path, int baudRate, int format) {
    LineOpenResult result;
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        if (e == EACCES || e == EPERM) {
            result.error.failure = PortOpenFailure::kPermission;
            result.error.text = PermissionText(path);
        } else if (e == ENOENT || e == ENODEV || e == ENXIO || e == ENOTDIR) {
            result.error.failure = PortOpenFailure::kNotFound;
            result.error.text = path + " does not exist.";
        } else if (e == EBUSY) {
            result.error.failure = PortOpenFailure::kBusy;
            result.error.text = path + " is in use by another program.";
        } else {
            result.error.failure = PortOpenFailure::kOther;
            result.error.text = "Cannot open " + path + ": " + std::strerror(e) + ".";
        }
        return result;
    }
    // flock refuses a second open even to root and even within this process; TIOCEXCL keeps
    // other users' programs out as well.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        result.error.failure = PortOpenFailure::kBusy;
        result.error.text = path + " is in use by another program.";
        return result;
    }
    auto line = std::make_unique<TtyLine>(fd, path);
    if (ioctl(fd, TIOCEXCL) != 0 || !line->Configure(baudRate, format)) {
        result.error.failure = PortOpenFailure::kConfigure;
        result.error.text = "The line settings could not be applied to " + path + ".";
        return result;  // line closes the device
    }
    // Direction control before the first byte goes out, or that byte would meet a transceiver
    // still listening.
    if (!ApplyRs485(fd, ReadRs485Settings(AppState::Get().Paths().settingsFile))) {
        result.error.failure = PortOpenFailure::kConfigure;
        result.error.text = "The driver of " + path +
                            " refused the RS-485 mode of the line settings; turn it off there.";
        return result;
    }
    tcflush(fd, TCIOFLUSH);
    // A USB adapter otherwise holds each answer back for its latency timer (16 ms on many),
    // which costs every exchange that much. A driver without the setting (a pseudo-terminal)
    // refuses, and the line works as it is.
    RequestLowLatency(fd);
    result.line = std::move(line);
    return result;
}

LineOpenResult OpenLine(const std::string& device, int baudRate, int format) {
    if (device.rfind("tcp://", 0) == 0) return OpenTcpLine(device, baudRate, format);
    return OpenTtyLine(device, baudRate, format);
}

}  // namespace velmora
