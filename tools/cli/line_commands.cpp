// SPDX-License-Identifier: GPL-3.0-or-later
// Single exchanges: echo, read and write.
#include <cstdio>

#include "commands.h"

namespace velmora::cli {
namespace {

// Exchanges one request on the line of the options; prints the registers of a read.
int ExchangeOnce(const LineOptions& options, const ModbusRequest& request, int readCount) {
    // The port stays open only while line lives, so the single exchange below runs on it and the
    // port closes when the function returns, on every path.
    OpenLine line(options);
    if (!line.ok()) return kExitFailed;
    const ModbusAnswer answer = Exchange(request);
    if (!CheckAnswer(answer, request)) return kExitFailed;
    // readCount is 0 for echo and write, so only a read prints anything: one decimal register
    // value per line.
    for (int k = 0; k < readCount; ++k)
        std::printf("%d\n", answer.Register(k));
    return kExitOk;
}

bool ParseAddress(std::string_view text, int& address) {
    // 1 to 247 are the Modbus unicast slave addresses; 0, the broadcast address, is refused.
    return ParseNumber(text, 1, 247, address);
}

constexpr const char* kAddressProblem = "ADDR wants a slave address from 1 to 247";

}  // namespace

int RunEcho(const LineOptions& options, const Args& args) {
    int address = 0;
    if (args.size() != 1) return UsageError("wrong number of arguments for echo");
    if (!ParseAddress(args[0], address)) return UsageError(kAddressProblem);
    return ExchangeOnce(options, ModbusRequest::Echo(address), 0);
}

int RunRead(const LineOptions& options, const Args& args) {
    int address = 0, reg = 0, count = 1;
    if (args.size() < 2 || args.size() > 3) return UsageError("wrong number of arguments for read");
    if (!ParseAddress(args[0], address)) return UsageError(kAddressProblem);
    if (!ParseRegisterArg(args[1], reg))
        return UsageError("'" + std::string(args[1]) +
                          "' is neither a register nor a parameter code");
    // COUNT is optional and otherwise stays 1. 125 is the Modbus limit of registers in one read,
    // and the same count tells ExchangeOnce how many lines to print.
    if (args.size() == 3 && !ParseNumber(args[2], 1, 125, count))
        return UsageError("COUNT wants a number from 1 to 125");
    return ExchangeOnce(options, ModbusRequest::Read(address, reg, count), count);
}

int RunWrite(const LineOptions& options, const Args& args) {
    int address = 0, reg = 0, value = 0;
    if (args.size() != 3) return UsageError("wrong number of arguments for write");
    if (!ParseAddress(args[0], address)) return UsageError(kAddressProblem);
    if (!ParseRegisterArg(args[1], reg))
        return UsageError("'" + std::string(args[1]) +
                          "' is neither a register nor a parameter code");
    // A register holds 16 bits, hence 0 to 65535; like any number, VALUE may also be written in
    // 0x-hexadecimal.
    if (!ParseNumber(args[2], 0, 0xFFFF, value))
        return UsageError("VALUE wants a number from 0 to 65535");
    return ExchangeOnce(options, ModbusRequest::Write(address, reg, value), 0);
}

}  // namespace velmora::cli
