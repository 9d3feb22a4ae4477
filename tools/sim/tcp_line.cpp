// SPDX-License-Identifier: GPL-3.0-or-later
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "line.h"

namespace velmora::sim {
namespace {

// A Line backed by a loopback TCP listener that serves one client at a time; Fd switches between
// listener and client, so a caller waiting on Fd wakes for either a new connection or incoming
// bytes.
class TcpLine : public Line {
  public:
    TcpLine(int listener, int port)
        : listener_(listener), path_("tcp://127.0.0.1:" + std::to_string(port)) {}
    ~TcpLine() override {
        if (client_ >= 0) close(client_);
        close(listener_);
    }

    const std::string& Path() const override { return path_; }
    // While a client is served, others wait in the listen queue.
    int Fd() const override { return client_ >= 0 ? client_ : listener_; }

    bool Receive(std::vector<std::uint8_t>& bytes) override {
        if (client_ < 0) {
            // The listener is non-blocking: with no pending connection, client_ stays negative and
            // Receive still returns true.
            client_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client_ >= 0) {
                // Answers trickle out at wire speed; each piece must leave at once.
                int one = 1;
                setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            return true;
        }
        std::uint8_t buf[512];
        // Reads until the socket is empty, since it is non-blocking; n == 0 (peer closed) or any
        // other error drops the client.
        for (;;) {
            ssize_t n = recv(client_, buf, sizeof buf, 0);
            if (n > 0) {
                bytes.insert(bytes.end(), buf, buf + n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            // The client went: wait for the next one.
            close(client_);
            client_ = -1;
            return true;
        }
    }

    // A serial device server keeps the line settings on its side: they always match.
    bool SettingsMatch(const LineFormat&) const override { return true; }

    long Send(const std::uint8_t* bytes, std::size_t count) override {
        // Reporting every byte as sent lets a Transmitter go on at wire pace as if a wire carried
        // them.
        if (client_ < 0) return static_cast<long>(count);  // nobody listens: the bytes are lost
        for (;;) {
            ssize_t n = send(client_, bytes, count, MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            // A full send buffer yields 0, which makes a Transmitter drop the rest of the answer.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            // Other errors drop the client but still report count, so Send never returns a
            // negative value.
            close(client_);
            client_ = -1;
            return static_cast<long>(count);
        }
    }

  private:
    int listener_;
    int client_ = -1;
    std::string path_;
};

}  // namespace

Result<std::unique_ptr<Line>> OpenTcpLine(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error{std::string("socket: ") + std::strerror(errno)};
    int one = 1;
    // Lets the port be bound again while earlier connections still linger after a restart.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof addr;
    // getsockname reads back the bound port, so port 0 gives the kernel-chosen port in Path.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // The message is built before close so that errno still holds the failing call's error.
        Error e{"cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno)};
        close(fd);
        return e;
    }
    return std::unique_ptr<Line>(new TcpLine(fd, ntohs(addr.sin_port)));
}

}  // namespace velmora::sim
