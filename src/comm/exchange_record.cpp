// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/exchange_record.h"

#include "base/files.h"
#include "base/text.h"

namespace velmora {

std::string_view VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::kAnswered:
            return "answered";
        case Verdict::kException:
            return "exception";
        case Verdict::kNoAnswer:
            return "no answer";
        case Verdict::kCrcError:
            return "crc error";
        case Verdict::kWrongAddress:
            return "wrong address";
        case Verdict::kWrongFunction:
            return "wrong function";
        case Verdict::kWrongLength:
            return "wrong length";
        case Verdict::kLineFailure:
            return "line failure";
    }
    // Reached only for a value outside the enumerators, such as one cast from a stored number.
    return "?";
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        // A blank goes before every byte but the first, so there is no trailing blank, and an
        // empty vector gives "".
        if (!text.empty()) text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::string Milliseconds(std::int64_t microseconds) {
    // Rounded to the nearest tenth.
    const std::int64_t tenths = (microseconds + 50) / 100;
    return Format("%lld.%lld", static_cast<long long>(tenths / 10),
                  static_cast<long long>(tenths % 10));
}

std::string LocalTimeText(std::chrono::system_clock::time_point time) {
    return LocalTimeWithMilliseconds(time, "%H:%M:%S");
}

std::string FormatExchangeLine(const ExchangeRecord& record) {
    std::string line = LocalTimeText(record.time);
    line += ' ';
    line += record.port.empty() ? "-" : record.port;
    line += ' ';
    line += HexBytes(record.request);
    line += " -> ";
    line += record.answer.empty() ? "-" : HexBytes(record.answer);
    line += ' ';
    line += record.lastByteUs >= 0 ? Milliseconds(record.lastByteUs) : "-";
    line += ' ';
    line += VerdictName(record.verdict);
    // Only an exception verdict carries a code to print.
    if (record.verdict == Verdict::kException) line += Format(" %d", record.exceptionCode);
    if (record.check) line += " check";
    if (record.notSent) line += " not sent";
    return line;
}

Status WriteExchangeLines(const std::string& path,
                          const std::vector<const ExchangeRecord*>& records) {
    std::string text;
    // Every pointer is dereferenced, so the list must hold no nulls.
    for (const ExchangeRecord* r : records)
        text += FormatExchangeLine(*r) + '\n';
    // The whole text is built first and then written in one ReplaceFile call.
    return ReplaceFile(path, text);
}

}  // namespace velmora
