// Waiting on a non-blocking file descriptor, shared by the tty and TCP lines.
#pragma once

#include <chrono>

namespace velmora::line_fd {

// 1 when `events` (POLLIN or POLLOUT) are ready, 0 after the time-out, -1 on error or hang-up.
int Wait(int fd, short events, std::chrono::microseconds timeout);

// Bytes waiting to be read (FIONREAD), -1 on error.
int Queued(int fd);

}  // namespace velmora::line_fd
