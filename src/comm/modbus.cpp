// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/modbus.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/text.h"
#include "comm/crc16.h"
#include "comm/line_port.h"
#include "comm/line_state.h"
#include "comm/line_timing.h"
#include "comm/line_traffic.h"
#include "comm/serial_port.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// A line that keeps chattering must not hold a request back, nor an answer's collection
// open, for ever.
constexpr auto kSettleLimit = std::chrono::milliseconds(500);
constexpr auto kOverrunLimit = std::chrono::milliseconds(1000);
// Checks made in a row to get back in step with a station. A second one is made only when the
// first was drowned by other traffic (a late answer still coming).
constexpr int kCheckAttempts = 2;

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

// Length of a whole frame of a function this master sends (an answer to a read, a write or an
// echo, or an exception answer to one), as its header gives it; 0 for another function or
// while the header is incomplete.
int OwnFunctionFrameLength(const std::uint8_t* frame, int count) {
    if (count < 2) return 0;
    switch (frame[1]) {
        case kFunctionRead:
            return count >= 3 ? 5 + frame[2] : 0;
        case kFunctionWrite:
        case kFunctionEcho:
            return 8;
        case kFunctionRead | kExceptionBit:
        case kFunctionWrite | kExceptionBit:
        case kFunctionEcho | kExceptionBit:
            return 5;
        default:
            return 0;
    }
}

}  // namespace

// Why the bytes that came are not the answer to the request, judged by the frame at their
// front.
Verdict FailureVerdict(const std::vector<std::uint8_t>& got, const ModbusRequest& request) {
    const int count = static_cast<int>(got.size());
    if (count == 0) return Verdict::kNoAnswer;
    if (got[0] != request.address()) return Verdict::kWrongAddress;
    if (count < 2) return Verdict::kWrongLength;
    // A well-formed frame of this station that answers a request of this master, only not this
    // one: the late answer of an earlier request. This request itself got none.
    if (const int own = OwnFunctionFrameLength(got.data(), count);
        own > 0 && own <= count && Crc16Matches(got.data(), static_cast<std::size_t>(own)))
        return Verdict::kNoAnswer;
    if (got[1] != request.function() && got[1] != (request.function() | kExceptionBit))
        return Verdict::kWrongFunction;
    const int need = NeededLength(got.data(), count, request);
    if (need <= 0) return Verdict::kNoAnswer;
    if (count < need) return Verdict::kWrongLength;
    if (!Crc16Matches(got.data(), static_cast<std::size_t>(need))) return Verdict::kCrcError;
    // A frame of the length this request's answer has, with a good CRC, that still is not its
    // answer (a read answer with another byte count).
    return Verdict::kWrongLength;
}

namespace {

// What one request brought back.
struct Collected {
    std::chrono::system_clock::time_point sentAt{};
    bool sent = false;  // the request went on the wire
    ModbusAnswer answer;
    std::vector<std::uint8_t> received;  // every byte that came, up to 256
    std::int64_t firstUs = -1;
    std::int64_t lastUs = -1;
};

// The exchange ends on a line that failed; the line is closed with it, so that whatever uses
// it next fails at once instead of waiting out its time-outs.
Collected LineFailed(Collected c, LineState& line) {
    CloseFailedLine(line, errno);
    c.answer = ModbusAnswer{};
    c.answer.verdict = Verdict::kLineFailure;
    return c;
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

microseconds Silence(const LineState& line) {
    return line.backend->HasCharacterTiming() ? FrameSilence(line.baudRate, line.format)
                                              : microseconds(0);
}

// Whether the frame at the front is known to need more bytes than have come.
bool Incomplete(const std::uint8_t* frame, int count, const ModbusRequest* modbus, int expected) {
    if (count <= 0) return false;
    const int need = modbus ? NeededLength(frame, count, *modbus) : expected;
    return need > 0 && count < need;
}

// One request and the collection of its answer, under the line lock. With `modbus` the
// answer is framed and checked as a Modbus answer to it; without, `expected` bytes end it.
Collected SendAndCollect(LineState& line, const std::uint8_t* request, int length,
                         const ModbusRequest* modbus, int expected,
                         std::chrono::milliseconds wait) {
    Collected c;
    LineBackend& backend = *line.backend;
    const bool timed = backend.HasCharacterTiming();
    const microseconds silence = Silence(line);
    const microseconds byteTimeout = std::max<microseconds>(kByteTimeout, silence);

    if (!SettleLine(line, silence)) return LineFailed(std::move(c), line);

    const auto start = Clock::now();
    c.sentAt = std::chrono::system_clock::now();
    c.sent = true;
    if (int written = backend.Write(request, length, kWriteLimitMs); written != length) {
        if (written < 0) return LineFailed(std::move(c), line);
        // No room within the limit: the device is still there, so the line stays open and
        // this exchange's failure is told as any other's.
        NoteLineFailure(line.port + ": " + std::strerror(ETIMEDOUT) + ".", false);
        c.answer = ModbusAnswer{};
        c.answer.verdict = Verdict::kLineFailure;
        return c;
    }
    const auto requestEnd =
        start + (timed ? WireTime(length, line.baudRate, line.format) : microseconds(0));
    line.lastActivity = requestEnd;
    const auto deadline = requestEnd + wait;
    const auto hardStop = deadline + kOverrunLimit;
    auto sinceEnd = [&](Clock::time_point t) {
        return std::max<std::int64_t>(
            0, std::chrono::duration_cast<microseconds>(t - requestEnd).count());
    };

    ModbusAnswer& answer = c.answer;
    std::array<std::uint8_t, 256>& frame = answer.bytes;
    int count = 0;
    auto found = [&](int need) {
        answer.count = need;
        answer.verdict = answer.exception() ? Verdict::kException : Verdict::kAnswered;
    };
    for (;;) {
        if (modbus && count >= 2) {
            int need = NeededLength(frame.data(), count, *modbus);
            if (need > 0 && count >= need) {
                if (IsAnswerTo(frame.data(), need, *modbus)) {
                    found(need);
                    return c;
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
            answer.verdict = Verdict::kAnswered;
            return c;
        }
        const auto now = Clock::now();
        if (now >= hardStop) break;
        // The rest of an incomplete frame may come in a burst after a pause longer than a
        // frame silence.
        const microseconds quiet =
            Incomplete(frame.data(), count, modbus, expected) ? byteTimeout : silence;
        const auto stopAt = std::min(std::max(deadline, line.lastActivity + quiet), hardStop);
        // Past the stop, bytes already queued are still taken: this thread may have been kept
        // from reading while they arrived in time.
        int r = backend.WaitInput(now >= stopAt
                                      ? microseconds(0)
                                      : std::chrono::duration_cast<microseconds>(stopAt - now));
        if (r < 0) return LineFailed(std::move(c), line);
        if (r == 0) {
            if (Clock::now() >= stopAt) break;
            continue;
        }
        std::uint8_t chunk[256];
        int n = backend.Read(chunk, sizeof chunk);
        if (n < 0) return LineFailed(std::move(c), line);  // the device went away
        if (n == 0) continue;
        const auto arrival = Clock::now();
        line.lastActivity = arrival;
        if (c.firstUs < 0) c.firstUs = sinceEnd(arrival);
        c.lastUs = sinceEnd(arrival);
        const std::size_t keep =
            std::min<std::size_t>(static_cast<std::size_t>(n), frame.size() - c.received.size());
        c.received.insert(c.received.end(), chunk, chunk + keep);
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
                found(need);
                return c;
            }
        }
        answer = ModbusAnswer{};
        answer.verdict = FailureVerdict(c.received, *modbus);
        return c;
    }
    if (modbus) {
        // A function of unknown answer length: whatever came before the silence, if valid.
        if (IsAnswerTo(frame.data(), count, *modbus)) {
            found(count);
        } else {
            answer = ModbusAnswer{};
            answer.verdict = FailureVerdict(c.received, *modbus);
        }
        return c;
    }
    answer.count = count;
    answer.verdict = count == 0                         ? Verdict::kNoAnswer
                     : expected > 0 && count < expected ? Verdict::kWrongLength
                                                        : Verdict::kAnswered;
    return c;
}

void Record(const LineState& line, const std::uint8_t* request, int length, Collected& c,
            bool check, bool raw) {
    if (!c.sent && c.answer.verdict != Verdict::kLineFailure) return;
    if (!Recording() && !Tracing()) return;
    ExchangeRecord r;
    r.time = c.sent ? c.sentAt : std::chrono::system_clock::now();
    r.port = line.port;
    r.request.assign(request, request + length);
    r.answer = std::move(c.received);
    r.firstByteUs = c.firstUs;
    r.lastByteUs = c.lastUs;
    r.verdict = c.answer.verdict;
    r.exceptionCode = c.answer.exception();
    r.check = check;
    r.raw = raw;
    RecordExchange(std::move(r));
}

// A request kept back because the check before it was not answered: it ends as the check did.
void RecordNotSent(const LineState& line, const ModbusRequest& request, Verdict verdict) {
    if (!Recording() && !Tracing()) return;
    ExchangeRecord r;
    r.time = std::chrono::system_clock::now();
    r.port = line.port;
    r.request.assign(request.bytes.begin(), request.bytes.end());
    r.verdict = verdict;
    r.notSent = true;
    RecordExchange(std::move(r));
}

// One Modbus exchange on the wire, recorded, and the station's step state after it. An echo or
// a write shows that the station answered this very request by repeating it, or by an
// exception answer when no request of its function that the station might still answer is
// pending (a slave without the echo function may answer so); an exception answer that may be
// a late one is not taken. Only the answer comes back: the bytes heard went to the record.
ModbusAnswer ExchangeOnLine(LineState& line, const ModbusRequest& request, bool check) {
    const bool pending = line.sync.Pending(request.address(), request.function());
    Collected c =
        SendAndCollect(line, request.bytes.data(), static_cast<int>(request.bytes.size()), &request,
                       0, std::chrono::milliseconds(ThreadLine().AnswerWaitMs()));
    if (pending && c.answer.verdict == Verdict::kException) {
        c.answer = ModbusAnswer{};
        c.answer.verdict = Verdict::kNoAnswer;
    }
    c.answer.heard = !c.received.empty();
    Record(line, request.bytes.data(), static_cast<int>(request.bytes.size()), c, check, false);
    if (c.answer.count > 0)
        line.sync.Answered(request);
    else
        line.sync.Unanswered(request);
    return c.answer;
}

// Checks until the station is in step again; the failed answer of the last check when the
// request may not go. Nothing but an answered check lets it go, also for a station nothing is
// known of yet: a converter still holding a late answer does not take the check (half duplex),
// so a silent check may be followed by that answer in the request's own window.
std::optional<ModbusAnswer> GetInStep(LineState& line, int address) {
    ModbusAnswer failed;
    for (int attempt = 0; attempt < kCheckAttempts; ++attempt) {
        failed = ExchangeOnLine(line, line.sync.CheckFor(address), true);
        if (failed.count > 0) return std::nullopt;
        // Only traffic that drowned the check (a late answer still coming) is worth a second
        // one; a silent station is not asked twice.
        if (failed.verdict == Verdict::kLineFailure || !failed.heard) break;
    }
    return failed;
}

ModbusAnswer RunModbus(const ModbusRequest& request) {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    if (!line.backend) {
        ModbusAnswer closed;
        closed.verdict = Verdict::kLineFailure;
        return closed;
    }
    if (!line.sync.MayGo(request)) {
        if (std::optional<ModbusAnswer> failed = GetInStep(line, request.address())) {
            RecordNotSent(line, request, failed->verdict);
            ModbusAnswer answer;
            answer.verdict = failed->verdict;
            answer.heard = failed->heard;
            return answer;
        }
    }
    return ExchangeOnLine(line, request, false);
}

ModbusAnswer RunRaw(const std::uint8_t* bytes, int length, int expected,
                    std::chrono::milliseconds wait) {
    auto lock = LockLine();
    LineState& line = CurrentLine();
    ModbusAnswer none;
    none.verdict = Verdict::kLineFailure;
    if (!line.backend || length <= 0) return none;
    Collected c = SendAndCollect(line, bytes, length, nullptr, expected, wait);
    c.answer.heard = !c.received.empty();
    Record(line, bytes, length, c, false, true);
    return c.answer;
}

}  // namespace

ModbusRequest ModbusRequest::Read(int address, int reg, int count) {
    return Make(address, kFunctionRead, reg, count);
}
ModbusRequest ModbusRequest::Write(int address, int reg, int value) {
    return Make(address, kFunctionWrite, reg, value);
}
ModbusRequest ModbusRequest::Echo(int address, int data) {
    return Make(address, kFunctionEcho, kEchoSubFunction, data);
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
    return RunModbus(request);
}

ModbusAnswer ExchangeRaw(const std::uint8_t* bytes, int length, int expectedAnswerLength) {
    return RunRaw(bytes, length, expectedAnswerLength,
                  std::chrono::milliseconds(ThreadLine().AnswerWaitMs()));
}

ModbusAnswer ExchangeRaw(const std::uint8_t* bytes, int length, int expectedAnswerLength,
                         std::chrono::milliseconds wait) {
    return RunRaw(bytes, length, expectedAnswerLength, wait);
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
