#include "comm/modbus.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "comm/crc16.h"
#include "comm/line_state.h"
#include "comm/line_timing.h"
#include "comm/serial_port.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// A line that keeps chattering must not hold a request back, nor an answer's collection
// open, for ever.
constexpr auto kSettleLimit = std::chrono::milliseconds(500);
constexpr auto kOverrunLimit = std::chrono::milliseconds(1000);

ModbusRequest Make(int address, int function, int word1, int word2) {
    ModbusRequest r;
    r.bytes = {static_cast<std::uint8_t>(address),
               static_cast<std::uint8_t>(function),
               static_cast<std::uint8_t>((word1 >> 8) & 0xFF),
               static_cast<std::uint8_t>(word1 & 0xFF),
               static_cast<std::uint8_t>((word2 >> 8) & 0xFF),
               static_cast<std::uint8_t>(word2 & 0xFF),
               0,
               0};
    r.Seal();
    return r;
}

// Length of the answer being received, once its function byte is there: an exception answer
// is 5 bytes whatever was asked.
int NeededLength(const std::uint8_t* frame, int count, const ModbusRequest& request) {
    if (count >= 2 && frame[1] == (request.function() | kExceptionBit)) return 5;
    return ExpectedAnswerLength(request);
}

bool IsAnswerTo(const std::uint8_t* frame, int count, const ModbusRequest& request) {
    if (count < 5 || !Crc16Matches(frame, static_cast<std::size_t>(count))) return false;
    if (frame[0] != request.address()) return false;
    if (frame[1] == (request.function() | kExceptionBit)) return count == 5;
    if (frame[1] != request.function()) return false;
    switch (request.function()) {
        case kFunctionRead:
            return count == ExpectedAnswerLength(request) && frame[2] == 2 * request.data();
        case kFunctionWrite:
        case kFunctionEcho:
            return count == 8 && std::equal(frame, frame + 8, request.bytes.begin());
        default:
            return true;
    }
}

// Drops leftovers of earlier traffic and waits until the line has been silent for a frame
// silence, so that the request is seen as a frame of its own. False when the line failed.
bool SettleLine(LineState& line, microseconds silence) {
    LineBackend& backend = *line.backend;
    if (backend.DiscardInput()) line.lastActivity = Clock::now();
    const auto limit = Clock::now() + kSettleLimit;
    for (;;) {
        auto now = Clock::now();
        auto quietAt = line.lastActivity + silence;
        if (now >= quietAt || now >= limit) return true;
        int r = backend.WaitInput(
            std::chrono::duration_cast<microseconds>(std::min(quietAt, limit) - now));
        if (r < 0) return false;
        if (r == 0) continue;
        std::uint8_t sink[256];
        if (backend.Read(sink, sizeof sink) < 0) return false;
        line.lastActivity = Clock::now();
    }
}

// A failed exchange, telling whether anything came back.
ModbusAnswer Unanswered(bool heard) {
    ModbusAnswer none;
    none.heard = heard;
    return none;
}

// One request and the collection of its answer, under the line lock. With `modbus` the
// answer is framed and checked as a Modbus answer to it; without, `expected` bytes end it.
ModbusAnswer Run(const std::uint8_t* request, int length, const ModbusRequest* modbus, int expected,
                 std::chrono::milliseconds wait = std::chrono::milliseconds(ResponseDelayMs)) {
    ModbusAnswer answer;
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend || length <= 0) return answer;
    LineBackend& backend = *line.backend;
    const bool timed = backend.HasCharacterTiming();
    const microseconds silence = timed ? FrameSilence(line.baudRate, line.format) : microseconds(0);

    if (!SettleLine(line, silence)) return answer;

    const auto start = Clock::now();
    if (backend.Write(request, length, kWriteLimitMs) != length) return answer;
    const auto requestEnd =
        start + (timed ? WireTime(length, line.baudRate, line.format) : microseconds(0));
    line.lastActivity = requestEnd;
    const auto deadline = requestEnd + wait;
    const auto hardStop = deadline + kOverrunLimit;

    std::array<std::uint8_t, 256>& frame = answer.bytes;
    int count = 0;
    for (;;) {
        if (modbus && count >= 2) {
            int need = NeededLength(frame.data(), count, *modbus);
            if (need > 0 && count >= need) {
                if (IsAnswerTo(frame.data(), need, *modbus)) {
                    answer.count = need;
                    return answer;
                }
                // Not our answer (corrupted, another slave, a stale frame of another
                // length): slide on by one byte, so that an answer right behind it is still
                // found, and go on listening while it may come.
                std::memmove(frame.data(), frame.data() + 1, static_cast<std::size_t>(count - 1));
                --count;
                continue;
            }
        } else if (!modbus && expected > 0 && count >= expected) {
            answer.count = expected;
            return answer;
        }
        const auto now = Clock::now();
        const auto stopAt = std::min(std::max(deadline, line.lastActivity + silence), hardStop);
        if (now >= stopAt) break;
        int r = backend.WaitInput(std::chrono::duration_cast<microseconds>(stopAt - now));
        if (r < 0) return ModbusAnswer{};
        if (r == 0) continue;
        std::uint8_t chunk[256];
        int n = backend.Read(chunk, sizeof chunk);
        if (n < 0) return ModbusAnswer{};  // the device went away
        if (n == 0) continue;
        line.lastActivity = Clock::now();
        answer.heard = true;
        // What does not fit the answer buffer is dropped.
        int take = std::min(n, static_cast<int>(frame.size()) - count);
        std::memcpy(frame.data() + count, chunk, static_cast<std::size_t>(take));
        count += take;
    }
    if (modbus && ExpectedAnswerLength(*modbus) > 0) {
        // The line fell silent before the frame at the front was complete, so its start was
        // noise; a complete answer shorter than the one waited for (an exception answer) may
        // still lie behind it.
        for (int at = 0; at < count; ++at) {
            int need = NeededLength(frame.data() + at, count - at, *modbus);
            if (need > 0 && need <= count - at && IsAnswerTo(frame.data() + at, need, *modbus)) {
                std::memmove(frame.data(), frame.data() + at, static_cast<std::size_t>(need));
                answer.count = need;
                return answer;
            }
        }
        return Unanswered(answer.heard);
    }
    if (modbus) {
        // A function of unknown answer length: whatever came before the silence, if valid.
        if (IsAnswerTo(frame.data(), count, *modbus))
            answer.count = count;
        else
            answer = Unanswered(answer.heard);
        return answer;
    }
    answer.count = count;
    return answer;
}

}  // namespace

ModbusRequest ModbusRequest::Read(int address, int reg, int count) {
    return Make(address, kFunctionRead, reg, count);
}
ModbusRequest ModbusRequest::Write(int address, int reg, int value) {
    return Make(address, kFunctionWrite, reg, value);
}
ModbusRequest ModbusRequest::Echo(int address) {
    return Make(address, kFunctionEcho, kEchoSubFunction, kEchoData);
}

void ModbusRequest::SetAddress(int address) {
    bytes[0] = static_cast<std::uint8_t>(address);
    Seal();
}

void ModbusRequest::Seal() {
    ModbusCrc16(bytes.data(), 6);
}

void ModbusCrc16(std::uint8_t* frame, int n) {
    PutCrc16(frame, static_cast<std::size_t>(n));
}

int ExpectedAnswerLength(const ModbusRequest& request) {
    switch (request.function()) {
        case kFunctionRead:
            return 5 + 2 * request.data();
        case kFunctionWrite:
        case kFunctionEcho:
            return 8;
        default:
            return 0;
    }
}

ModbusAnswer Exchange(const ModbusRequest& request) {
    return Run(request.bytes.data(), static_cast<int>(request.bytes.size()), &request, 0);
}

ModbusAnswer ExchangeRaw(const std::uint8_t* bytes, int length, int expectedAnswerLength) {
    return Run(bytes, length, nullptr, expectedAnswerLength);
}

ModbusAnswer ExchangeRaw(const std::uint8_t* bytes, int length, int expectedAnswerLength,
                         std::chrono::milliseconds wait) {
    return Run(bytes, length, nullptr, expectedAnswerLength, wait);
}

int Transact(const ModbusRequest& request) {
    auto lock = LockLine();  // ResponseBuffer is written before another exchange can start
    ModbusAnswer answer = Exchange(request);
    std::copy_n(answer.bytes.begin(), answer.count, ResponseBuffer.begin());
    return answer.count;
}

int TransactRaw(const std::uint8_t* bytes, int length, int expectedAnswerLength) {
    auto lock = LockLine();
    ModbusAnswer answer = ExchangeRaw(bytes, length, expectedAnswerLength);
    std::copy_n(answer.bytes.begin(), answer.count, ResponseBuffer.begin());
    return answer.count;
}

bool EchoTest(int address) {
    ModbusRequest request = ModbusRequest::Echo(address);
    return Exchange(request).ok(request);
}

bool IsParameterCode(std::string_view text) {
    if (text.size() != 5 || text[2] != '.' || text[3] < '0' || text[3] > '9' || text[4] < '0' ||
        text[4] > '9')
        return false;
    return std::find(GroupTable.begin(), GroupTable.end(), text.substr(0, 2)) != GroupTable.end();
}

std::optional<int> ParseRegister(std::string_view text) {
    if (IsParameterCode(text)) return RegisterOfCode(text);
    std::optional<long long> n = ParseWholeNumber(text, 0, 0xFFFF);
    if (!n) return std::nullopt;
    return static_cast<int>(*n);
}

int RegisterOfCode(std::string_view code) {
    int group = 0;
    if (code.size() >= 2) {
        auto it = std::find(GroupTable.begin(), GroupTable.end(), code.substr(0, 2));
        if (it != GroupTable.end()) group = static_cast<int>(it - GroupTable.begin());
    }
    std::string_view tail = code.size() >= 2 ? code.substr(code.size() - 2) : code;
    // Digits only: a sign is not part of a code's number.
    int number = 0;
    if (!tail.empty() && tail[0] >= '0' && tail[0] <= '9')
        number = static_cast<int>(LeadingInt(tail));
    return group * 256 + number;
}

std::optional<std::string> PowerOfModelCode(int code) {
    for (const ModelCode& m : kModelCodes)
        if (m.code == code) return std::string(m.power);
    return std::nullopt;
}

int ModelCodeOfPower(std::string_view power) {
    for (const ModelCode& m : kModelCodes)
        if (m.power == power) return m.code;
    return 0;
}

int VersionNumberOfName(std::string_view name) {
    if (name.size() < 4) return -1;
    std::string digits(name.substr(0, 2));
    digits += name.substr(name.size() - 2);
    return static_cast<int>(LeadingInt(digits));
}

std::optional<std::string> SupportedVersion(int value, const std::vector<std::string>& versions) {
    for (const std::string& name : versions)
        if (VersionNumberOfName(name) == value) return name;
    return std::nullopt;
}

}  // namespace velmora
