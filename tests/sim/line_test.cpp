// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator on its line, seen by the program's own Modbus master: line settings, wire
// time, framing, exception answers and injected faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "comm/crc16.h"
#include "comm/line_timing.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::SimProcess;
using Bytes = std::vector<std::uint8_t>;

// Only the first count bytes of an answer are valid. The rest of its buffer is ignored.
Bytes BytesOf(const ModbusAnswer& a) {
    return Bytes(a.bytes.begin(), a.bytes.begin() + a.count);
}
Bytes BytesOf(const ModbusRequest& r) {
    return Bytes(r.bytes.begin(), r.bytes.end());
}

// Builds a request from an address, a function and two 16-bit fields, high byte first (0x0E00
// gives 0x0E, 0x00). This lets the tests send functions and sub-functions that the ModbusRequest
// builders do not make. Seal finishes the frame before it is sent.
ModbusRequest RawRequest(int address, int function, int word1, int word2) {
    ModbusRequest r;
    r.bytes = {static_cast<std::uint8_t>(address),    static_cast<std::uint8_t>(function),
               static_cast<std::uint8_t>(word1 >> 8), static_cast<std::uint8_t>(word1),
               static_cast<std::uint8_t>(word2 >> 8), static_cast<std::uint8_t>(word2)};
    r.Seal();
    return r;
}

// A simulator with the program's line open on it.
class SimLine : public testing::Test {
  protected:
    // Defaults: 9600 bit/s and format 0, the same as the simulator with no options. The port is
    // opened at whatever settings the caller passes, so a case can open it at settings that differ
    // on purpose.
    void Start(std::vector<std::string> args, int baud = 9600, int format = 0) {
        sim_ = std::make_unique<SimProcess>(std::move(args));
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        ASSERT_TRUE(SerialPort().OpenDevice(sim_->slavePath(), baud, format))
            << SerialPort::LastOpenError().text;
        ResponseDelayMs = 300;
    }
    // Also called inside the case loops. It closes the port and ends the simulator, so the next
    // Start begins on a fresh process.
    void TearDown() override {
        SerialPort().Close();
        sim_.reset();
    }
    SimProcess& sim() { return *sim_; }

    std::unique_ptr<SimProcess> sim_;
};

// Every case first proves the simulator answers at its own settings. Each wrong baud rate or
// format must then go unanswered.
TEST_F(SimLine, AnswersOnlyAtItsOwnLineSettings) {
    struct Case {
        int simBaud, simFormat;
        std::vector<std::pair<int, int>> mismatches;  // master baud, format
    };
    // A pseudo-terminal cannot show even parity, so a parity mismatch is tried with odd.
    const Case cases[] = {
        {9600, 0, {{19200, 0}, {38400, 0}, {9600, 2}, {9600, 3}}},
        {19200, 2, {{19200, 0}, {19200, 1}, {9600, 2}, {19200, 3}}},
        {38400, 3, {{38400, 0}, {19200, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("simulator at %d format %d", c.simBaud, c.simFormat));
        Start({"--baud", std::to_string(c.simBaud), "--format", std::to_string(c.simFormat)},
              c.simBaud, c.simFormat);
        EXPECT_TRUE(EchoTest(1)) << "silent at its own settings";
        // Each mismatch is followed by the right settings again: the noise must not keep the
        // next good request from being understood.
        for (auto [baud, format] : c.mismatches) {
            ASSERT_TRUE(SerialPort::Configure(baud, format));
            EXPECT_FALSE(EchoTest(1)) << "answered at " << baud << " format " << format;
            ASSERT_TRUE(SerialPort::Configure(c.simBaud, c.simFormat));
            EXPECT_TRUE(EchoTest(1)) << "after " << baud << " format " << format;
        }
        // Closes this simulator before the next case starts its own.
        TearDown();
    }
}

// Times one exchange per case and checks that it took at least the wire time of both frames plus
// the configured turnaround.
TEST_F(SimLine, HoldsEachAnswerForItsWireTime) {
    struct Case {
        int baud, format, turnaroundMs;
        ModbusRequest request;
    };
    const Case cases[] = {
        {9600, 0, 2, ModbusRequest::Read(1, kRegModelCode, 1)},
        {9600, 1, 0, ModbusRequest::Echo(1)},
        {19200, 3, 25, ModbusRequest::Read(1, kRegStatusWord, 1)},
        {38400, 2, 5, ModbusRequest::Echo(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            Format("%d bit/s format %d turnaround %d ms", c.baud, c.format, c.turnaroundMs));
        Start({"--baud", std::to_string(c.baud), "--format", std::to_string(c.format),
               "--turnaround", std::to_string(c.turnaroundMs)},
              c.baud, c.format);
        // The byte count of the answer the request should get.
        const int answerLength = ExpectedAnswerLength(c.request);
        auto t0 = Clock::now();
        ModbusAnswer a = Exchange(c.request);
        auto elapsed = Clock::now() - t0;
        ASSERT_TRUE(a.ok(c.request));
        // Request and answer on the wire, plus the turnaround: never sooner.
        auto least = WireTime(8 + answerLength, c.baud, c.format) + milliseconds(c.turnaroundMs);
        // Only a lower bound: a slow machine may take longer, but never less.
        EXPECT_GE(elapsed, least);
        TearDown();
    }
}

// A long answer leaves byte by byte at wire speed: whenever the master looks, it has at most the
// bytes whose wire time has passed. (The master may look late; that only loosens the bound.)
TEST_F(SimLine, AnswerBytesNeverComeBeforeTheirWireTime) {
    const int turnaroundMs = 2;
    Start({"--turnaround", std::to_string(turnaroundMs)});
    const unsigned first = 0x0E00;
    const int count = 100;
    // Fills 0x0E00..0x0E63 with 1000..1099, so the first and last values of the answer can be
    // checked.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(sim().Command(Format("set %u %d", first + i, 1000 + i)), "ok");
    ModbusRequest request = ModbusRequest::Read(1, first, count);
    // From the indexes checked below, the answer has 3 header bytes, 200 data bytes and 2 trailing
    // bytes: 205 in all.
    const int length = ExpectedAnswerLength(request);
    // Bytes of the answer that can have arrived by time t.
    auto allowed = [&](Clock::time_point sent, Clock::time_point t) {
        int n = 0;
        while (n < length && sent + WireTime(8 + n + 1, 9600, 0) + milliseconds(turnaroundMs) <= t)
            ++n;
        return n;
    };

    // A fresh SerialPort object acts on the line opened in Start, as the temporaries in Start and
    // TearDown do. Writing and reading directly, rather than through Exchange, lets each arrival
    // be timed.
    SerialPort port;
    auto sent = Clock::now();
    ASSERT_EQ(port.Write(request.bytes.data(), 8), 8);
    Bytes got;
    auto giveUp = Clock::now() + std::chrono::seconds(5);
    while (static_cast<int>(got.size()) < length && Clock::now() < giveUp) {
        std::uint8_t buf[256];
        int n = port.Read(buf, sizeof buf);
        if (n > 0) {
            got.insert(got.end(), buf, buf + n);
            // Checked right after each read. Checking late only raises the allowance, so the test
            // cannot fail for being slow.
            ASSERT_LE(static_cast<int>(got.size()), allowed(sent, Clock::now()));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ASSERT_EQ(static_cast<int>(got.size()), length);
    // The first register comes big-endian in bytes 3 and 4. The last one sits just before the two
    // trailing bytes.
    EXPECT_EQ((got[3] << 8) | got[4], 1000);
    EXPECT_EQ((got[length - 4] << 8) | got[length - 3], 1000 + count - 1);
}

TEST_F(SimLine, ReadsEchoesAndExceptionAnswers) {
    Start({"--address", "9", "--model", "222"});
    // Register 0x0E00 + i holds 0x0101 × i, so i = 3 gives 0x0303.
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(sim().Command(Format("set %d %d", 0x0E00 + i, 0x0101 * i)), "ok");

    struct Case {
        const char* what;
        ModbusRequest request;
        int exception;               // 0: a regular answer
        std::vector<int> registers;  // what a read brings
    };
    // Exception 2 is for bad register addresses or ranges, 3 for a count of 0 or 126, and 1 for an
    // unsupported function or sub-function.
    const Case cases[] = {
        {"model code", ModbusRequest::Read(9, kRegModelCode, 1), 0, {222}},
        {"status word", ModbusRequest::Read(9, kRegStatusWord, 1), 0, {0}},
        {"twelve registers",
         ModbusRequest::Read(9, 0x0E00, 12),
         0,
         {0, 0x101, 0x202, 0x303, 0x404, 0x505, 0x606, 0x707, 0x808, 0x909, 0xA0A, 0xB0B}},
        {"echo", ModbusRequest::Echo(9), 0, {}},
        {"missing register", ModbusRequest::Read(9, 0x7777, 1), 2, {}},
        {"range running past the last one", ModbusRequest::Read(9, 0x0E0A, 3), 2, {}},
        {"range starting before the first one", ModbusRequest::Read(9, 0x0DFF, 2), 2, {}},
        {"count 0", ModbusRequest::Read(9, kRegModelCode, 0), 3, {}},
        {"count 126", ModbusRequest::Read(9, 0x0E00, 126), 3, {}},
        {"write to a missing register", ModbusRequest::Write(9, 0x7777, 1), 2, {}},
        {"write to the model code", ModbusRequest::Write(9, kRegModelCode, 1), 2, {}},
        {"diagnostics other than echo", RawRequest(9, kFunctionEcho, 0x0001, 0), 1, {}},
        {"function 0x04", RawRequest(9, 0x04, 0x0E00, 1), 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModbusAnswer a = Exchange(c.request);
        // A count above zero means something came back; an exception answer counts too.
        ASSERT_GT(a.count, 0) << "no answer";
        EXPECT_EQ(a.exception(), c.exception);
        if (c.exception) continue;
        EXPECT_TRUE(a.ok(c.request));
        // A good echo answer equals its request byte for byte.
        if (c.request.function() == kFunctionEcho) {
            EXPECT_EQ(BytesOf(a), BytesOf(c.request));
        }
        for (std::size_t k = 0; k < c.registers.size(); ++k)
            EXPECT_EQ(a.Register(static_cast<int>(k)), c.registers[k]) << "register " << k;
    }
    // Nothing answers for another station.
    EXPECT_EQ(Exchange(ModbusRequest::Echo(10)).count, 0);
    EXPECT_EQ(Exchange(ModbusRequest::Read(8, kRegModelCode, 1)).count, 0);
}

// What came on the line does not make a request: nothing answers, and the next good request
// is understood after the inter-frame silence.
TEST_F(SimLine, IgnoresWhatIsNoRequestAndResynchronises) {
    Start({});
    ModbusRequest badCrc = ModbusRequest::Echo(1);
    // Flips a bit in the last byte, so the frame's CRC no longer matches.
    badCrc.bytes[7] ^= 0x40;
    struct Case {
        const char* what;
        Bytes junk;
    };
    const Case cases[] = {
        {"wrong CRC", BytesOf(badCrc)},
        {"unknown function", {0x01, 0x41, 0x08, 0x00, 0x00, 0x37, 0xDA, 0x01, 0x03, 0x0C}},
        {"half a request", {0x01, 0x03, 0x0C, 0x01}},
        {"noise", {0xFF, 0x00, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sends the raw bytes as they stand, with no frame built around them.
        ModbusAnswer none = ExchangeRaw(c.junk.data(), static_cast<int>(c.junk.size()), 8);
        EXPECT_EQ(none.count, 0) << "something answered";
        // A following echo must be answered, which shows the receiver found the start of a frame
        // again.
        EXPECT_TRUE(EchoTest(1)) << "not understood after it";
    }
    // Four requests and four answers match the four echoes, so none of the junk counted as a
    // request. Only the wrong CRC is counted as bad-crc.
    EXPECT_EQ(sim().Command("stats"), "ok requests 4 answers 4 bad-crc 1 other-station 0 busy 0");
}

// What the master got, against the answer it should have got.
enum class Seen { Intact, Nothing, OneBitFlipped, Prefix, OtherAddress, Garbled };

// The order of the tests matters: empty, equal, then a true prefix. Any other length difference is
// garbled. A one-bit difference counts only if the CRC then fails. Another address counts only
// when the body matches and the CRC is valid for the changed first byte.
Seen Classify(const Bytes& got, const Bytes& good) {
    if (got.empty()) return Seen::Nothing;
    if (got == good) return Seen::Intact;
    if (got.size() < good.size() && std::equal(got.begin(), got.end(), good.begin()))
        return Seen::Prefix;
    if (got.size() != good.size()) return Seen::Garbled;
    int flipped = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        flipped += __builtin_popcount(got[i] ^ good[i]);
    if (flipped == 1 && !Crc16Matches(got.data(), got.size())) return Seen::OneBitFlipped;
    // Bytes 1 up to the last two must match. The last two differ, because the CRC was computed
    // again for the other address.
    if (got[0] != good[0] && std::equal(got.begin() + 1, got.end() - 2, good.begin() + 1) &&
        Crc16Matches(got.data(), got.size()))
        return Seen::OtherAddress;
    return Seen::Garbled;
}

// One echo, collected raw so that a spoilt answer is seen as it came.
Seen EchoOnce() {
    // An echo's good answer is its own request, so the request bytes serve as the reference.
    ModbusRequest echo = ModbusRequest::Echo(1);
    ModbusAnswer a = ExchangeRaw(echo.bytes.data(), 8, 8);
    return Classify(BytesOf(a), BytesOf(echo));
}

// With a count of 3, answers 3 and 6 are spoilt in the given way, while 1, 2, 4, 5 and 7 come
// intact.
TEST_F(SimLine, EachFaultSpoilsEveryNthAnswer) {
    struct Case {
        const char* fault;
        Seen spoilt;
    };
    const Case cases[] = {
        {"drop", Seen::Nothing},
        {"corrupt", Seen::OneBitFlipped},
        {"truncate", Seen::Prefix},
        {"wrong-address", Seen::OtherAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Start({std::string("--") + c.fault, "3"});
        for (int n = 1; n <= 7; ++n)
            EXPECT_EQ(EchoOnce(), n % 3 == 0 ? c.spoilt : Seen::Intact) << "answer " << n;
        TearDown();
    }
}

// A late answer comes whole, after the delay, and the converter is itself again afterwards.
TEST_F(SimLine, LateAnswerComesWholeAfterTheDelay) {
    // Every second answer is held back by 800 ms: the first echo is on time and the second is
    // late.
    const int lateMs = 800;
    Start({"--late", "2", "--late-ms", std::to_string(lateMs)});
    EXPECT_EQ(EchoOnce(), Seen::Intact);

    ModbusRequest echo = ModbusRequest::Echo(1);
    auto sent = Clock::now();
    // The exchange gives up within ResponseDelayMs (300 ms), long before the 800 ms delay ends.
    EXPECT_EQ(ExchangeRaw(echo.bytes.data(), 8, 8).count, 0) << "came within the window";
    // Reading goes on from the same line after the exchange gave up, to catch the late bytes when
    // they come.
    SerialPort port;
    Bytes got;
    auto giveUp = Clock::now() + std::chrono::seconds(5);
    while (got.size() < 8 && Clock::now() < giveUp) {
        std::uint8_t buf[16];
        int n = port.Read(buf, sizeof buf);
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
        else
            std::this_thread::sleep_for(milliseconds(2));
    }
    // The bytes must not arrive before the delay has passed since sending.
    EXPECT_GE(Clock::now() - sent, milliseconds(lateMs));
    EXPECT_EQ(got, BytesOf(echo));

    // The third answer is on time again.
    EXPECT_EQ(EchoOnce(), Seen::Intact);
}

// Faults and silence switched over the control lines; counting starts when a fault is set.
TEST_F(SimLine, ControlSwitchesFaultsAndSilence) {
    Start({});
    struct Step {
        const char* command;  // sent before the echo, or nullptr
        Seen seen;
    };
    // Counting starts when the fault is set. After "wrong-address 2", that step's echo is the
    // first and intact, and the next is the second and spoilt. "truncate 1" spoils every answer,
    // including the first one.
    const Step steps[] = {
        {nullptr, Seen::Intact},
        {"fault wrong-address 2", Seen::Intact},
        {nullptr, Seen::OtherAddress},
        {nullptr, Seen::Intact},
        {"fault wrong-address 0", Seen::Intact},
        {nullptr, Seen::Intact},
        {"silent on", Seen::Nothing},
        {nullptr, Seen::Nothing},
        {"silent off", Seen::Intact},
        {"fault truncate 1", Seen::Prefix},
        {nullptr, Seen::Prefix},
        {"fault truncate 0", Seen::Intact},
    };
    // Numbers the steps from 1 for the failure messages.
    int i = 0;
    for (const Step& s : steps) {
        ++i;
        if (s.command) {
            ASSERT_EQ(sim().Command(s.command), "ok") << s.command;
        }
        EXPECT_EQ(EchoOnce(), s.seen) << "step " << i;
    }
}

// With --tcp, the port is still opened on slavePath(), and the same echo and read exchanges must
// pass.
TEST_F(SimLine, CarriesTheSameFramesOverTcp) {
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--tcp", "0", "--model", "415"});
    ASSERT_TRUE(sim_->ok()) << sim_->error();
    ASSERT_TRUE(SerialPort().OpenDevice(sim_->slavePath(), 9600, 0))
        << SerialPort::LastOpenError().text;
    ResponseDelayMs = 300;
    EXPECT_TRUE(EchoTest(1));
    ModbusRequest read = ModbusRequest::Read(1, kRegModelCode, 1);
    ModbusAnswer a = Exchange(read);
    ASSERT_TRUE(a.ok(read));
    EXPECT_EQ(a.Register(0), 415);
}

}  // namespace
}  // namespace velmora
