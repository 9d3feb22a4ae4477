// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/line_fd.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace velmora::line_fd {

int Wait(int fd, short events, std::chrono::microseconds timeout) {
    if (timeout.count() < 0) timeout = std::chrono::microseconds(0);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) left = std::chrono::nanoseconds(0);
        timespec ts{static_cast<time_t>(left.count() / 1000000000),
                    static_cast<long>(left.count() % 1000000000)};
        pollfd p{fd, events, 0};
        int r = ppoll(&p, 1, &ts, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) return 0;
        // Data still queued counts even when the other side has gone; what it cannot deliver
        // any more shows up as an error on the next read.
        if (p.revents & events) return 1;
        // POLLERR, POLLHUP or POLLNVAL alone: the other end has gone.
        errno = (p.revents & POLLNVAL) ? EBADF : EPIPE;
        return -1;
    }
}

int Queued(int fd) {
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) < 0) return -1;
    return n;
}

int Write(int fd, const std::uint8_t* bytes, int count, int timeoutMs, PutFn put) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int done = 0;
    while (done < count) {
        ssize_t n = put(fd, bytes + done, static_cast<std::size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        int r = Wait(fd, POLLOUT, left);
        if (r < 0) return -1;
        if (r == 0) break;
    }
    return done;
}

int Read(int fd, std::uint8_t* buffer, int maxCount, GetFn get) {
    if (maxCount <= 0) return 0;
    for (;;) {
        ssize_t n = get(fd, buffer, static_cast<std::size_t>(maxCount));
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        // EIO from a vanished adapter, end of file on a hung-up tty, a closed or broken
        // connection to the device server.
        if (n == 0) errno = EPIPE;
        return -1;
    }
}

}  // namespace velmora::line_fd
