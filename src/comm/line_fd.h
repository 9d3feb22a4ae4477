// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting on, writing to and reading from a non-blocking file descriptor, shared by the tty and
// TCP lines.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velmora::line_fd {

// 1 when `events` (POLLIN or POLLOUT) are ready, 0 after the time-out, -1 on error or hang-up.
// After -1, errno tells why; a hang-up or an end of file is EPIPE.
int Wait(int fd, short events, std::chrono::microseconds timeout);

// Bytes waiting to be read (FIONREAD), -1 on error.
int Queued(int fd);

// One attempt without blocking: write or send, read or recv.
using PutFn = ssize_t (*)(int fd, const void* bytes, std::size_t count);
using GetFn = ssize_t (*)(int fd, void* buffer, std::size_t count);

// Writes all bytes through `put`, waiting for room until timeoutMs has passed. Returns the bytes
// written, fewer than count after the time limit, or -1 when the line failed.
int Write(int fd, const std::uint8_t* bytes, int count, int timeoutMs, PutFn put);

// Up to maxCount bytes through `get` without waiting: 0 when none are there, -1 when the line
// failed or its other end has gone.
int Read(int fd, std::uint8_t* buffer, int maxCount, GetFn get);

}  // namespace velmora::line_fd
