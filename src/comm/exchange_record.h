// SPDX-License-Identifier: GPL-3.0-or-later
// One request and what came back for it, as the line layer records it for the traffic view,
// the trace of the command-line tool and the statistics per station address.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmora {

// How an exchange ended. The verdicts exclude each other.
enum class Verdict : std::uint8_t {
    kAnswered,       // the answer the request asks for
    kException,      // an exception answer (its code in exceptionCode)
    kNoAnswer,       // nothing came, or only another request's answer
    kCrcError,       // a frame of the expected length whose CRC is wrong
    kWrongAddress,   // a frame from another station address
    kWrongFunction,  // a frame with another function code
    kWrongLength,    // too short, or a read answer with another byte count
    kLineFailure,    // the device or its connection failed
};
inline constexpr int kVerdictCount = 8;

// The verdict's name in the trace and in saved traffic ("no answer", "crc error", ...).
std::string_view VerdictName(Verdict verdict);

struct ExchangeRecord {
    std::uint64_t sequence = 0;                    // 1, 2, ... in the order of the line
    std::chrono::system_clock::time_point time{};  // when the request went out
    std::string port;                              // "COM3", or the device the line was opened on
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> answer;  // every byte that came while the answer was awaited
    // From the end of the request to the first and to the last answer byte; -1 when none came.
    std::int64_t firstByteUs = -1;
    std::int64_t lastByteUs = -1;
    Verdict verdict = Verdict::kNoAnswer;
    int exceptionCode = 0;
    bool check = false;  // an echo the line layer made by itself to get back in step
    bool raw = false;    // a boot-loader frame: no station address, not counted
    // A request kept back because the check before it was not answered: no answer, the
    // check's verdict, counted like a request that went out.
    bool notSent = false;

    // Station address and function of a Modbus request; -1 for a raw frame.
    int address() const { return raw || request.empty() ? -1 : request[0]; }
    int function() const { return raw || request.size() < 2 ? -1 : request[1]; }
    // Register (or sub-function) of the request; -1 for a raw frame.
    int registerAddress() const {
        return raw || request.size() < 4 ? -1 : (request[2] << 8) | request[3];
    }
    // Whether the statistics of its address count it.
    bool counted() const { return !check && !raw; }
};

// Local time of day with milliseconds: "HH:MM:SS.mmm".
std::string LocalTimeText(std::chrono::system_clock::time_point time);

// Upper-case hex pairs separated by one blank: "01 03 0C 01 00 01 D6 DA".
std::string HexBytes(const std::vector<std::uint8_t>& bytes);

// Milliseconds with one decimal ("4.3").
std::string Milliseconds(std::int64_t microseconds);

// One exchange a line, as the trace prints it and "Save as..." writes it: local time
// HH:MM:SS.mmm, port, request bytes, "->", answer bytes ("-" when none came), the time to the
// last answer byte in ms ("-" when none came), the verdict (an exception with its code),
// "check" for an exchange the line layer made to get back in step, and "not sent" for a request
// kept back because its check was not answered. No line end.
std::string FormatExchangeLine(const ExchangeRecord& record);

// Writes the records to a text file, one line each as FormatExchangeLine makes it, replacing
// the file whole or leaving it as it was; the reason when it cannot be written.
Status WriteExchangeLines(const std::string& path,
                          const std::vector<const ExchangeRecord*>& records);

}  // namespace velmora
