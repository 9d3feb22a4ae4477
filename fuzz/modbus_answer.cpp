// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever comes back on the line after a request: arbitrary bytes, in chunks of any size, go
// through the real exchange (collection, framing and the answer check) on a scripted line
// without a terminal, and the answer taken must be the first true answer in what arrived.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "comm/crc16.h"
#include "comm/line.h"
#include "comm/line_state.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "fuzz_support.h"

using namespace velmora;

namespace {

// A line without character timing whose other end sends `stream` once the request has left,
// at most `chunk` bytes per read.
class ScriptedLine : public LineBackend {
  public:
    ScriptedLine(std::string_view stream, std::size_t chunk) : stream_(stream), chunk_(chunk) {}

    bool Configure(int, int) override { return true; }
    int Write(const std::uint8_t*, int count, int) override {
        written_ = true;
        return count;
    }
    int Queued() override { return static_cast<int>(Waiting()); }
    int Read(std::uint8_t* buffer, int maxCount) override {
        std::size_t n = std::min({Waiting(), chunk_, static_cast<std::size_t>(maxCount)});
        std::memcpy(buffer, stream_.data() + delivered_, n);
        delivered_ += n;
        return static_cast<int>(n);
    }
    bool DiscardInput() override { return false; }  // nothing is sent before the request
    int WaitInput(std::chrono::microseconds timeout) override {
        if (Waiting() > 0) return 1;
        std::this_thread::sleep_for(timeout);
        return 0;
    }
    bool HasCharacterTiming() const override { return false; }

    // The bytes handed to the reader so far.
    std::string_view Delivered() const { return stream_.substr(0, delivered_); }

  private:
    std::size_t Waiting() const { return written_ ? stream_.size() - delivered_ : 0; }

    std::string_view stream_;
    std::size_t chunk_;
    std::size_t delivered_ = 0;
    bool written_ = false;
};

const std::uint8_t* Bytes(std::string_view s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Where the first complete answer to the request lies in what was received, and its length:
// a 5-byte exception answer, or an answer of the expected length with the right address,
// function and CRC that, for a read, counts its data bytes right and, for a write or an echo,
// repeats the request. Length 0 when there is none.
std::pair<std::size_t, int> FirstAnswer(std::string_view received, const ModbusRequest& request) {
    const std::uint8_t* s = Bytes(received);
    const std::size_t n = received.size();
    const int expected = ExpectedAnswerLength(request);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t left = n - i;
        if (s[i] != request.address()) continue;
        if (left >= 5 && s[i + 1] == (request.function() | kExceptionBit) && Crc16Matches(s + i, 5))
            return {i, 5};
        if (left < static_cast<std::size_t>(expected) || s[i + 1] != request.function() ||
            !Crc16Matches(s + i, static_cast<std::size_t>(expected)))
            continue;
        bool fits = request.function() == kFunctionRead
                        ? s[i + 2] == 2 * request.data()
                        : std::equal(s + i, s + i + 8, request.bytes.begin());
        if (fits) return {i, expected};
    }
    return {0, 0};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The shortest wait for an answer: a stream that holds none costs a millisecond.
    ResponseDelayMs = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Input in(data, size);
    const int kind = in.Byte() % 3;
    const int address = in.Byte();
    const int reg = in.Word();
    const int word = in.Word();
    const ModbusRequest request = kind == 0   ? ModbusRequest::Read(address, reg, word % 125 + 1)
                                  : kind == 1 ? ModbusRequest::Write(address, reg, word)
                                              : ModbusRequest::Echo(address);
    const std::size_t chunk = in.Byte() % 64 + 1;
    // No more than the answer buffer holds, so that nothing is dropped for want of room.
    const std::string_view stream = in.Text(256);

    auto line = std::make_unique<ScriptedLine>(stream, chunk);
    ScriptedLine* scripted = line.get();
    {
        auto lock = LockLine();
        CurrentLine().backend = std::move(line);
        // A station the line is in step with: the request goes out as it is, with no check
        // before it.
        CurrentLine().sync.Answered(request);
    }
    const ModbusAnswer answer = Exchange(request);
    const std::string received(scripted->Delivered());
    {
        auto lock = LockLine();
        CurrentLine().backend.reset();
    }

    const auto [at, length] = FirstAnswer(received, request);
    FUZZ_REQUIRE(answer.count == length, received);
    if (length == 0) return 0;
    FUZZ_REQUIRE(
        std::equal(Bytes(received) + at, Bytes(received) + at + length, answer.bytes.begin()),
        received);
    // An exception answer is never a success, and a success is never an exception.
    const bool exception = answer.bytes[1] == (request.function() | kExceptionBit);
    FUZZ_REQUIRE(answer.ok(request) == !exception, received);
    FUZZ_REQUIRE(answer.exception() == (exception ? answer.bytes[2] : 0), received);
    return 0;
}
