// SPDX-License-Identifier: GPL-3.0-or-later
// RTU frames over a TCP connection to a serial device server ("tcp://host:port").
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "comm/line.h"
#include "comm/line_fd.h"

namespace velmora {

namespace {

// Time allowed for each resolved address to finish connecting, so a host with several addresses
// may take this long per address.
constexpr int kConnectTimeoutMs = 3000;

// Owns the socket descriptor from OpenTcpLine and closes it when destroyed; every I/O call goes
// through the shared line_fd helpers.
class TcpLine final : public LineBackend {
  public:
    explicit TcpLine(int fd) : fd_(fd) {}
    ~TcpLine() override { close(fd_); }

    // The device server owns the serial settings of its port.
    bool Configure(int, int) override { return true; }

    int Write(const std::uint8_t* bytes, int count, int timeoutMs) override {
        // MSG_NOSIGNAL: a server that went away is an error, not SIGPIPE.
        return line_fd::Write(fd_, bytes, count, timeoutMs,
                              [](int fd, const void* data, std::size_t size) {
                                  // Nonblocking for the same reason as Read.
                                  return send(fd, data, size, MSG_NOSIGNAL);
                              });
    }

    int Queued() override { return line_fd::Queued(fd_); }

    int Read(std::uint8_t* buffer, int maxCount) override {
        return line_fd::Read(fd_, buffer, maxCount, [](int fd, void* data, std::size_t size) {
            return recv(fd, data, size, MSG_DONTWAIT);
        });
    }

    // A socket has no input flush, so whatever is already readable is read and dropped until Read
    // reports nothing more.
    bool DiscardInput() override {
        bool dropped = false;
        std::uint8_t sink[256];
        while (Read(sink, sizeof sink) > 0)
            dropped = true;
        return dropped;
    }

    int WaitInput(std::chrono::microseconds timeout) override {
        return line_fd::Wait(fd_, POLLIN, timeout);
    }

    // Bytes arrive in TCP segments with no wire timing, so the exchange layer uses a frame silence
    // of zero and adds no wire time for the request.
    bool HasCharacterTiming() const override { return false; }

  private:
    int fd_;
};

// "tcp://host:port", host may be "[v6 address]".
bool SplitUrl(const std::string& url, std::string& host, std::string& port) {
    std::string rest = url.substr(6);
    std::size_t colon = rest.rfind(':');
    // An empty host or an empty port is refused.
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) return false;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return true;
}

// Nonblocking connect to one address, waiting for writability within timeoutMs; returns the
// descriptor, or -1 with `error` set to the cause.
int ConnectWithin(const addrinfo* a, int timeoutMs, int& error) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = errno;
            close(fd);
            return -1;
        }
        int r = line_fd::Wait(fd, POLLOUT, std::chrono::milliseconds(timeoutMs));
        int soError = 0;
        socklen_t len = sizeof soError;
        if (r == 0) {
            error = ETIMEDOUT;
            close(fd);
            return -1;
        }
        // A finished wait is not yet a connection: SO_ERROR tells whether the connect succeeded.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
            error = soError ? soError : errno;
            close(fd);
            return -1;
        }
    }
    // Requests are small and the answer is awaited: send each at once.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace

LineOpenResult OpenTcpLine(const std::string& url, int, int) {
    LineOpenResult result;
    std::string host, port;
    if (!SplitUrl(url, host, port)) {
        result.error.failure = PortOpenFailure::kNotFound;
        result.error.text = url + " is not of the form tcp://host:port.";
        return result;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list); rc != 0) {
        result.error.failure = PortOpenFailure::kNotFound;
        result.error.text = "Cannot find " + host + ": " + gai_strerror(rc) + ".";
        return result;
    }
    int error = 0;
    int fd = -1;
    // Addresses are tried in the order getaddrinfo gave them until one connects; `error` keeps the
    // cause of the last failure.
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next)
        fd = ConnectWithin(a, kConnectTimeoutMs, error);
    freeaddrinfo(list);
    if (fd < 0) {
        // A refused connection is reported like a missing device, since no server listens on that
        // port.
        result.error.failure =
            error == ECONNREFUSED ? PortOpenFailure::kNotFound : PortOpenFailure::kOther;
        result.error.text = "Cannot connect to " + url + ": " + std::strerror(error) + ".";
        return result;
    }
    // The descriptor now belongs to the line, which closes it.
    result.line = std::make_unique<TcpLine>(fd);
    return result;
}

}  // namespace velmora
