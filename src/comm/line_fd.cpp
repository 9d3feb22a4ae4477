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
        return -1;  // POLLERR, POLLHUP or POLLNVAL alone
    }
}

int Queued(int fd) {
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) < 0) return -1;
    return n;
}

}  // namespace velmora::line_fd
