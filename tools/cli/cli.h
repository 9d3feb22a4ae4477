// SPDX-License-Identifier: GPL-3.0-or-later
// What every velmora-cli command shares: exit codes, usage errors, number arguments, the
// program directory and its databases, and the line opened from the leading options.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "program/app_state.h"

namespace velmora::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// flash: the converter was programmed and rebooted, but nothing proved that the update took.
inline constexpr int kExitNotConfirmed = 3;

using Args = std::vector<std::string_view>;

// The leading options of a line command.
struct LineOptions {
    std::string port;
    int baud = 9600;
    bool baudGiven = false;
    int format = 0;
    int delayMs = 100;
    bool trace = false;  // --trace: each exchange on standard error
};

// The usage text.
void PrintUsage(std::FILE* to);

// A usage error: the reason, then how to call the program. Returns kExitUsage.
int UsageError(const std::string& problem);
// A failure: "velmora-cli: <text>" on standard error. Returns kExitFailed.
int Failure(const std::string& text);

// A whole decimal or 0x-hexadecimal number within [lo, hi].
bool ParseNumber(std::string_view text, long lo, long hi, int& out);
// A register: a parameter code ("b0.20") or a number.
bool ParseRegisterArg(std::string_view text, int& reg);

// The paths of the program directory, made the program's own; none (with the reason printed)
// when there is no usable program directory.
std::optional<AppPaths> UseProgramDirectory();

// The program directory's databases, open while this lives. `ok()` is false (the reason
// printed) when the directory or a database could not be used.
class ProgramDatabases {
  public:
    ProgramDatabases();
    ~ProgramDatabases();
    ProgramDatabases(const ProgramDatabases&) = delete;
    ProgramDatabases& operator=(const ProgramDatabases&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// The line of the options, open while this lives (ResponseDelayMs, BaudRate, CharFormat and
// PortOpen set as the window program sets them). `ok()` is false when the port could not be
// opened; the system's message and the reason have been printed.
class OpenLine {
  public:
    explicit OpenLine(const LineOptions& options);
    ~OpenLine();
    OpenLine(const OpenLine&) = delete;
    OpenLine& operator=(const OpenLine&) = delete;
    bool ok() const { return ok_; }

  private:
    SerialPort port_;
    bool ok_ = false;
};

// True when the exchange was answered as the request asks; otherwise the system's message
// (and the exception code, when there is one) has been printed.
bool CheckAnswer(const ModbusAnswer& answer, const ModbusRequest& request);

// Why the line closed under the command (its adapter pulled out, the device server gone);
// empty while it is open.
std::string LineGoneText();

}  // namespace velmora::cli
