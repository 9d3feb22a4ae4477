// SPDX-License-Identifier: GPL-3.0-or-later
// Exchanges against a scripted other end on a pseudo-terminal: boot-loader frames, answers
// longer than the buffer, and a device or a connection that goes away.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "comm/crc16.h"
#include "comm/line_timing.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "program/shared_flags.h"
#include "pty_pair.h"

namespace velmora {
namespace {

using test::PtyPair;
using Bytes = std::vector<std::uint8_t>;

class TransactLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(SerialPort().OpenDevice(pty.slavePath(), 38400, 0));
        ResponseDelayMs = 100;
        // A station just opened is checked with an echo before anything else goes to it:
        // answer one, so that each test's scripted answer meets its own request.
        EchoNext();
        ASSERT_TRUE(EchoTest(1));
        responder.join();
    }
    void TearDown() override {
        if (responder.joinable()) responder.join();
        SerialPort().Close();
        ResponseDelayMs = 0;
    }

    // The other end: waits for a request of requestLength bytes, then sends `answer`.
    void AnswerNext(std::size_t requestLength, Bytes answer) {
        responder = std::thread([this, requestLength, answer] {
            Bytes request = pty.Receive(requestLength, 2000);
            if (request.size() == requestLength) pty.Send(answer);
        });
    }

    // Other line settings, and the station checked again at them.
    void Reconfigure(int baud) {
        ASSERT_TRUE(SerialPort::Configure(baud, 0));
        EchoNext();
        ASSERT_TRUE(EchoTest(1));
        responder.join();
    }

    // The other end answers the next 8-byte request by sending it back.
    void EchoNext() {
        responder = std::thread([this] {
            Bytes request = pty.Receive(8, 2000);
            if (request.size() == 8) pty.Send(request);
        });
    }

    PtyPair pty;
    std::thread responder;
};

Bytes Numbered(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return b;
}

TEST_F(TransactLineTest, RawFrameEndsAtTheExpectedLengthWithoutChecks) {
    const std::uint8_t connect[] = {0x02, 0x6F, 0x03, 0x03, 0x08, 0x00,
                                    0x7F, 0x80, 0x00, 0x80, 0x02};
    Bytes answer = Numbered(20);  // no CRC, no address: a boot loader's own format
    AnswerNext(sizeof connect, answer);
    ASSERT_EQ(TransactRaw(connect, sizeof connect, 12), 12);
    EXPECT_EQ(Bytes(ResponseBuffer.begin(), ResponseBuffer.begin() + 12),
              Bytes(answer.begin(), answer.begin() + 12));
    responder.join();

    // The 8 bytes beyond the expected length are not taken as the next answer.
    ModbusRequest echo = ModbusRequest::Echo(1);
    AnswerNext(8, Bytes(echo.bytes.begin(), echo.bytes.end()));
    EXPECT_TRUE(EchoTest(1));
}

TEST_F(TransactLineTest, BytesBeyondTheBufferAreDropped) {
    const std::uint8_t frame[] = {0x02, 0x00, 0x00};
    Bytes flood = Numbered(300);
    AnswerNext(sizeof frame, flood);
    ResponseBuffer.fill(0);
    ModbusAnswer answer = ExchangeRaw(frame, sizeof frame, 0);  // take all that comes
    ASSERT_EQ(answer.count, 256);
    EXPECT_EQ(Bytes(answer.bytes.begin(), answer.bytes.end()),
              Bytes(flood.begin(), flood.begin() + 256));
}

TEST_F(TransactLineTest, StaleFrameBeforeTheAnswerIsSkipped) {
    // Another answer to a read of one register, then ours: both well formed, only the second
    // carries the byte count of a two-register read.
    Bytes stale = {0x01, 0x03, 0x02, 0x12, 0x34, 0, 0};
    PutCrc16(stale.data(), 5);
    Bytes ours = {0x01, 0x03, 0x04, 0x00, 0x05, 0x00, 0x06, 0, 0};
    PutCrc16(ours.data(), 7);
    Bytes both = stale;
    both.insert(both.end(), ours.begin(), ours.end());
    AnswerNext(8, both);
    ModbusRequest request = ModbusRequest::Read(1, 0x0D00, 2);
    ModbusAnswer answer = Exchange(request);
    ASSERT_TRUE(answer.ok(request)) << answer.count;
    EXPECT_EQ(answer.Register(0), 5);
    EXPECT_EQ(answer.Register(1), 6);
}

TEST_F(TransactLineTest, ExceptionAnswerBehindANoiseByteIsFound) {
    // A noise byte makes the front look like the start of the 29-byte answer to a read of
    // twelve registers until the line falls silent; the exception answer behind it counts.
    Bytes noisy = {0x00, 0x01, 0x83, 0x02, 0, 0};
    PutCrc16(noisy.data() + 1, 3);
    AnswerNext(8, noisy);
    ModbusRequest request = ModbusRequest::Read(1, kRegMonitorFirst, 12);
    ModbusAnswer answer = Exchange(request);
    EXPECT_EQ(answer.count, 5);
    EXPECT_EQ(answer.exception(), 2);
    EXPECT_FALSE(answer.ok(request));
}

// The answer to a read of twelve registers 1..12 from address 1.
Bytes TwelveRegisters() {
    Bytes a = {0x01, 0x03, 24};
    for (int k = 1; k <= 12; ++k) {
        a.push_back(0);
        a.push_back(static_cast<std::uint8_t>(k));
    }
    a.resize(a.size() + 2);
    PutCrc16(a.data(), a.size() - 2);
    return a;
}

// At 300 bit/s a frame ends after 117 ms of silence, which leaves the scripted other end
// plenty of room even on a loaded machine. With no delay the wait ends as soon as the request has
// left the wire.
TEST_F(TransactLineTest, AnswerStillArrivingAfterTheDelayIsCollectedWhole) {
    ASSERT_NO_FATAL_FAILURE(Reconfigure(300));
    ResponseDelayMs = 0;
    Bytes answer = TwelveRegisters();
    responder = std::thread([this, answer] {
        if (pty.Receive(8, 2000).size() != 8) return;
        // A byte every 12 ms: the frame takes 348 ms and so runs on well past the 267 ms the
        // request needs on the wire, while no gap comes near a frame silence.
        for (std::uint8_t b : answer) {
            pty.Send({b});
            std::this_thread::sleep_for(std::chrono::milliseconds(12));
        }
    });
    ModbusRequest request = ModbusRequest::Read(1, kRegMonitorFirst, 12);
    ModbusAnswer got = Exchange(request);
    ASSERT_EQ(got.count, 29);
    EXPECT_EQ(got.Register(0), 1);
    EXPECT_EQ(got.Register(11), 12);
}

TEST_F(TransactLineTest, SilenceAfterTheDelayEndsTheAnswer) {
    ASSERT_NO_FATAL_FAILURE(Reconfigure(300));
    ResponseDelayMs = 0;
    Bytes answer = TwelveRegisters();
    responder = std::thread([this, answer] {
        if (pty.Receive(8, 2000).size() != 8) return;
        pty.Send(Bytes(answer.begin(), answer.begin() + 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));  // five frame silences
        pty.Send(Bytes(answer.begin() + 10, answer.end()));
    });
    EXPECT_EQ(Exchange(ModbusRequest::Read(1, kRegMonitorFirst, 12)).count, 0);
}

// A USB adapter or a loaded machine hands over an answer in bursts: a pause far longer than a
// frame silence inside a frame whose length is known does not end it.
TEST_F(TransactLineTest, PauseInsideAnAnswerOfKnownLengthDoesNotEndIt) {
    ResponseDelayMs = 0;
    Bytes answer = TwelveRegisters();
    // The pause is measured where it is made: a loaded machine may stretch it past the byte
    // time-out, and such a run proves nothing either way, so it is made again. At least one
    // run must have paused as meant.
    int meant = 0;
    for (int attempt = 0; attempt < 5 && meant == 0; ++attempt) {
        std::chrono::steady_clock::duration paused{};
        responder = std::thread([this, answer, &paused] {
            if (pty.Receive(8, 2000).size() != 8) return;
            pty.Send(Bytes(answer.begin(), answer.begin() + 10));
            const auto sent = std::chrono::steady_clock::now();
            // Ten frame silences at 38400 bit/s, well within the byte time-out.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            paused = std::chrono::steady_clock::now() - sent;
            pty.Send(Bytes(answer.begin() + 10, answer.end()));
        });
        ModbusRequest request = ModbusRequest::Read(1, kRegMonitorFirst, 12);
        ModbusAnswer got = Exchange(request);
        responder.join();
        if (paused >= kByteTimeout - std::chrono::milliseconds(10)) continue;
        ++meant;
        ASSERT_EQ(got.count, 29);
        EXPECT_EQ(got.Register(11), 12);
    }
    EXPECT_EQ(meant, 1) << "every pause was stretched past the byte time-out";
}

// The first request after the port was opened waits for a frame silence, as every other one:
// the line may still carry what another program was saying.
TEST_F(TransactLineTest, FirstRequestAfterOpeningWaitsForAFrameSilence) {
    SerialPort().Close();
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(SerialPort().OpenDevice(pty.slavePath(), 300, 0));
    std::chrono::steady_clock::time_point arrived{};
    responder = std::thread([this, &arrived] {
        Bytes request = pty.Receive(1, 3000);
        arrived = std::chrono::steady_clock::now();
        request = pty.Receive(7, 3000);
    });
    [[maybe_unused]] ModbusAnswer none = Exchange(ModbusRequest::Echo(1));
    responder.join();
    // A lower bound only: a loaded machine can only make the wait longer.
    EXPECT_GE(arrived - opened, FrameSilence(300, 0));
}

TEST_F(TransactLineTest, AFrameOfAnotherFunctionIsNoAnswer) {
    Bytes other = {0x01, 0x04, 0x02, 0x00, 0x05, 0, 0};  // input registers, not holding ones
    PutCrc16(other.data(), 5);
    AnswerNext(8, other);
    ModbusAnswer answer = Exchange(ModbusRequest::Read(1, kRegModelCode, 1));
    EXPECT_EQ(answer.count, 0);
    EXPECT_EQ(answer.verdict, Verdict::kWrongFunction);
}

TEST_F(TransactLineTest, WriteAnswerMustEchoTheRequest) {
    ModbusRequest write = ModbusRequest::Write(1, kRegControlCommand, kControlRunForward);
    Bytes wrong(write.bytes.begin(), write.bytes.end());
    wrong[5] = kControlStopForward & 0xFF;  // well formed, but another value
    PutCrc16(wrong.data(), 6);
    AnswerNext(8, wrong);
    EXPECT_EQ(Transact(write), 0);
}

// Whether a descriptor of this process still refers to `path`.
bool HoldsOpen(const std::string& path) {
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec) == path) return true;
    }
    return false;
}

// The adapter is pulled out while an answer is awaited: the exchange ends at once (not after
// its wait), the line is closed with its descriptor and the flags of an open network, and why
// is told once; a line opened afterwards works and forgets the failure.
TEST_F(TransactLineTest, APulledAdapterClosesTheLineAtOnceAndIsToldOnce) {
    ResponseDelayMs = 5000;
    PortOpen = 1;
    NetworkConnected = true;
    responder = std::thread([this] {
        pty.Receive(8, 2000);  // the request went out; then the adapter is pulled
        pty.CloseMaster();
    });
    const auto start = std::chrono::steady_clock::now();
    ModbusAnswer gone = Exchange(ModbusRequest::Read(1, kRegModelCode, 1));
    const auto took = std::chrono::steady_clock::now() - start;
    responder.join();
    EXPECT_EQ(gone.count, 0);
    EXPECT_EQ(gone.verdict, Verdict::kLineFailure);
    EXPECT_LT(took, std::chrono::milliseconds(2500)) << "the answer's wait was sat out";

    const std::string removed = "The serial adapter " + pty.slavePath() + " was removed.";
    EXPECT_EQ(SerialPort::LineFailureReason(), removed);
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_FALSE(HoldsOpen(pty.slavePath())) << "the dead device's descriptor was kept";
    EXPECT_EQ(PortOpen.load(), 0);
    EXPECT_FALSE(NetworkConnected.load());
    EXPECT_EQ(SerialPort::TakeLineFailureNotice(), removed);
    EXPECT_EQ(SerialPort::TakeLineFailureNotice(), "") << "told twice";

    // Whatever comes next fails without waiting, and closing again keeps the reason.
    EXPECT_EQ(Transact(ModbusRequest::Echo(1)), 0);
    EXPECT_TRUE(SerialPort().Close());
    EXPECT_EQ(SerialPort::LineFailureReason(), removed);

    // Plugged in again (here: another device), Connection works as before.
    PtyPair replugged;
    ASSERT_TRUE(replugged.ok());
    ASSERT_TRUE(SerialPort().OpenDevice(replugged.slavePath(), 38400, 0, "COM1"));
    EXPECT_EQ(SerialPort::LineFailureReason(), "");
    std::thread echo([&replugged] {
        Bytes request = replugged.Receive(8, 2000);
        if (request.size() == 8) replugged.Send(request);
    });
    ResponseDelayMs = 100;
    EXPECT_TRUE(EchoTest(1));
    echo.join();
}

// A device server that resets the connection under an exchange is the same failure, told
// with its address.
TEST(TcpLineFailure, APeerThatResetsClosesTheLine) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(server, 1), 0);
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    ASSERT_TRUE(SerialPort().OpenDevice(url, 38400, 0, "COM4"));
    const int peer = accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    ResponseDelayMs = 5000;
    std::thread reset([peer] {
        std::uint8_t request[8];
        (void)recv(peer, request, sizeof request, MSG_WAITALL);
        const linger abort{1, 0};  // close with a reset, not an orderly end
        setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(peer);
    });
    const auto start = std::chrono::steady_clock::now();
    const ModbusAnswer gone = Exchange(ModbusRequest::Echo(1));
    const auto took = std::chrono::steady_clock::now() - start;
    reset.join();
    close(server);
    ResponseDelayMs = 0;

    EXPECT_EQ(gone.verdict, Verdict::kLineFailure);
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_EQ(SerialPort::TakeLineFailureNotice(),
              "The device server of COM4 (" + url + ") closed the connection.");
}

}  // namespace
}  // namespace velmora
