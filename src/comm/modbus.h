// SPDX-License-Identifier: GPL-3.0-or-later
// Modbus RTU master: the request frame, the exchange on the thread's line (comm/line_port.h),
// parameter code to register, and what the converter's identity registers mean.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/exchange_record.h"

namespace velmora {

// ---- frames ------------------------------------------------------------------------------

inline constexpr int kFunctionRead = 0x03;   // read holding registers
inline constexpr int kFunctionWrite = 0x06;  // write single register
inline constexpr int kFunctionEcho = 0x08;   // diagnostics, sub-function 0x0000: echo
inline constexpr int kExceptionBit = 0x80;   // set in byte 1 of an exception answer
inline constexpr int kEchoSubFunction = 0x0000;
inline constexpr int kEchoData = 0x37DA;

// The 8-byte request: address, function, register (or sub-function) high and low, count or
// value high and low, CRC low and high. The CRC is recomputed by the constructors and Seal.
struct ModbusRequest {
    std::array<std::uint8_t, 8> bytes{};

    static ModbusRequest Read(int address, int reg, int count);
    static ModbusRequest Write(int address, int reg, int value);
    // An echo carrying `data` (16 bits), which its answer repeats.
    static ModbusRequest Echo(int address, int data = kEchoData);

    int address() const { return bytes[0]; }
    int function() const { return bytes[1]; }
    int registerAddress() const { return (bytes[2] << 8) | bytes[3]; }
    int data() const { return (bytes[4] << 8) | bytes[5]; }
    // An echo (diagnostics, sub-function 0x0000): its answer repeats its data.
    bool isEcho() const {
        return function() == kFunctionEcho && registerAddress() == kEchoSubFunction;
    }
    // Its answer repeats it whole (an echo, a write), so no other request's answer fits it.
    bool answerRepeatsRequest() const { return isEcho() || function() == kFunctionWrite; }

    // Changes the address (the device search walks 1..247 with one request) and reseals.
    void SetAddress(int address);
    // Recomputes the CRC after bytes 0..5 were changed.
    void Seal();
};

// Stores the CRC of the first n bytes of frame at frame[n] (low) and frame[n + 1] (high).
void ModbusCrc16(std::uint8_t* frame, int n);

// Answer length a request expects: 5 + 2N for a read of N registers, 8 for a write and an
// echo; 0 for a function this program does not send.
int ExpectedAnswerLength(const ModbusRequest& request);

// ---- the exchange ------------------------------------------------------------------------

// The answer of the most recent Transact or TransactRaw, byte 0 first.
inline std::array<std::uint8_t, 256> ResponseBuffer{};

// How long, after the request has left the wire, an answer is waited for on the program's
// line (another line has its own, LinePort::SetAnswerWaitMs). 0 until the line is opened by
// the Connection command or the device search, which set it to 100 ms.
inline std::atomic<int> ResponseDelayMs{0};

// One answer, copied out while the line was still held, so another thread's exchange cannot
// change it under the caller.
struct ModbusAnswer {
    int count = 0;  // bytes of a verified answer, 0 when the exchange failed
    // Some byte came back after the request, valid or not: a failed exchange that was heard is
    // a spoilt answer, one that was not is a converter that did not answer at all.
    bool heard = false;
    std::array<std::uint8_t, 256> bytes{};
    Verdict verdict = Verdict::kNoAnswer;  // how the exchange ended

    // A verified answer of the length the request expects (not an exception).
    bool ok(const ModbusRequest& request) const {
        return count > 0 && count == ExpectedAnswerLength(request) && exception() == 0;
    }
    // The exception code of an exception answer, 0 otherwise.
    int exception() const { return count == 5 && (bytes[1] & kExceptionBit) ? bytes[2] : 0; }
    // Register k (from 0) of an answer to a read.
    int Register(int k) const { return (bytes[3 + 2 * k] << 8) | bytes[4 + 2 * k]; }
};

// Sends the request and collects its answer. A request waits for the frame silence after the
// last traffic (and after the port was opened), leftovers on the input queue are dropped
// first, and collection ends as soon as the expected frame is complete, or when the line's
// answer wait has passed after the request left the wire and the line has then been silent for a
// frame silence; while a frame of known length is still incomplete, its remaining bytes are awaited
// up to kByteTimeout. The answer is checked: CRC, slave address, function code (an exception
// answer of 5 bytes counts), the byte count of a read, and for a write or an echo that it
// repeats the request. Anything else is a failed exchange (count 0). A failed line (device
// gone) is a failed exchange too.
// A read to a station that did not answer an earlier read, or that has not answered since the
// port was opened, is preceded by a check: an echo with fresh data, which must come back
// before the read goes out (see comm/line_sync.h). An echo or a write, whose answer repeats
// it, is its own check. When the check is not answered, the read is not sent and fails with
// the check's verdict; the next read checks again. Every exchange is recorded
// (comm/line_traffic.h), and so is a request that was not sent.
ModbusAnswer Exchange(const ModbusRequest& request);

// The verdict on the bytes `got` that came for `request` and are not its answer, judged by the
// frame at their front. A well-formed frame of the request's station that answers a request of
// a function this master sends (or is an exception answer to one) is the late answer of an
// earlier request: "no answer", whatever its length.
Verdict FailureVerdict(const std::vector<std::uint8_t>& got, const ModbusRequest& request);

// ---- boot-loader frames ------------------------------------------------------------------
// The boot loader's frames carry no station address and no CRC of Modbus: the line never adds
// a check to them and never judges them as Modbus answers.

// Drops what is queued, waits for the frame silence, sends the frame and collects the answer:
// collection ends when expectedAnswerLength bytes have come (or as for Exchange); count is what
// came, up to that length. The exchange is recorded, never counted per station.
ModbusAnswer ExchangeRaw(const std::uint8_t* bytes, int length, int expectedAnswerLength);
// The same, waiting `wait` instead of ResponseDelayMs (the boot loader has its own timing).
ModbusAnswer ExchangeRaw(const std::uint8_t* bytes, int length, int expectedAnswerLength,
                         std::chrono::milliseconds wait);

// How long the rest of a frame of known length is awaited after its last byte: adapters and
// loaded machines deliver bytes in bursts.
inline constexpr std::chrono::milliseconds kByteTimeout{50};

// Exchange, and the answer's bytes also into ResponseBuffer; returns its count.
int Transact(const ModbusRequest& request);
int TransactRaw(const std::uint8_t* bytes, int length, int expectedAnswerLength);

// Is a converter at this address, at the current line settings? (Echo of data 0x37DA.)
bool EchoTest(int address);

// ---- registers ---------------------------------------------------------------------------

// Parameter groups; the position is the high byte of their registers.
inline constexpr std::array<std::string_view, 12> GroupTable = {"b0", "b1", "S0", "S1", "S2", "S3",
                                                                "E0", "E1", "E2", "E3", "E4", "H0"};

// Register of a parameter code: group position x 256 + the number in its last two
// characters ("E2.49" -> 0x0831). A group not in the table counts as "b0".
int RegisterOfCode(std::string_view code);

// True for a well-formed parameter code: a group of GroupTable, a point and two digits.
bool IsParameterCode(std::string_view text);
// A register typed by an operator: a parameter code ("b0.20") or a whole decimal or
// 0x-hexadecimal number 0..0xFFFF.
std::optional<int> ParseRegister(std::string_view text);

inline constexpr int kRegModelCode = 0x0C01;        // voltage class and power
inline constexpr int kRegFirmwareVersion = 0x0D11;  // version number
inline constexpr int kRegStatusWord = 0x5000;       // bit 1 of the low byte: running
inline constexpr int kStatusRunningBit = 0x02;
inline constexpr int kRegMonitorFirst = 0x0D00;  // monitoring values, 12 registers
inline constexpr int kMonitorFirstCount = 12;
inline constexpr int kRegMonitorSecond = 0x0D0C;  // monitoring values, 9 registers
inline constexpr int kMonitorSecondCount = 9;
inline constexpr int kRegFaultRecord = 0x0A14;  // E4.20..E4.22
inline constexpr int kFaultRecordCount = 3;
inline constexpr int kRegRunSettings = 0x0100;  // b1.00..b1.02
inline constexpr int kRunSettingsCount = 3;
inline constexpr int kRegRunCommandSource = 0x0100;  // b1.00, written with high byte 0
inline constexpr int kRegFrequencySource = 0x0102;   // b1.02, written with high byte 0
inline constexpr int kRegE0Block = 0x0601;           // E0.01..E0.05
inline constexpr int kE0BlockCount = 5;
inline constexpr int kRegControlCommand = 0x4000;
inline constexpr int kRegFrequencySetpoint = 0x4001;

// Command words for kRegControlCommand.
inline constexpr int kControlForward = 0x0080;
inline constexpr int kControlReverse = 0x0084;
inline constexpr int kControlRunForward = 0x0081;
inline constexpr int kControlRunReverse = 0x0085;
inline constexpr int kControlStopForward = 0x0088;
inline constexpr int kControlStopReverse = 0x008C;
inline constexpr int kControlJogForward = 0x0082;
inline constexpr int kControlJogReverse = 0x0086;
inline constexpr int kControlJogReleaseForward = 0x0080;
inline constexpr int kControlJogReleaseReverse = 0x0084;
inline constexpr int kControlFaultReset = 0x00A0;

// ---- identity ----------------------------------------------------------------------------

struct ModelCode {
    int code;                // as read from kRegModelCode
    std::string_view power;  // the power capacity text stations record
};
inline constexpr std::array<ModelCode, 9> kModelCodes = {{
    {204, "single phase_0.4kW"},
    {207, "single phase_0.75kW"},
    {215, "single phase_1.5kW"},
    {222, "single phase_2.2kW"},
    {404, "three phase_0.4kW"},
    {407, "three phase_0.75kW"},
    {415, "three phase_1.5kW"},
    {422, "three phase_2.2kW"},
    {440, "three phase_4.0kW"},
}};

// The power text of a model code; nullopt for a code not in the table.
std::optional<std::string> PowerOfModelCode(int code);
// The model code of a power text; 0 when none.
int ModelCodeOfPower(std::string_view power);

// The number a firmware version name stands for: its first two characters followed by its
// last two, read as a decimal number ("01V05" -> 105).
int VersionNumberOfName(std::string_view name);
// The supported version whose number equals the value read from kRegFirmwareVersion: the
// first such name of the version list; nullopt when the version is not supported.
std::optional<std::string> SupportedVersion(int value, const std::vector<std::string>& versions);

}  // namespace velmora
