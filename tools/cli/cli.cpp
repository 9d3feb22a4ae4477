// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "base/text.h"
#include "cli.h"
#include "comm/connection.h"
#include "comm/line_traffic.h"
#include "comm/port_map.h"
#include "comm/usb_adapter.h"
#include "program/databases.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "program/startup.h"

namespace velmora::cli {

namespace {

// A message as the terminal may show it: whatever it quotes (an argument, a file's name or
// text) with its control characters and stray bytes made visible, so that no escape sequence
// reaches the terminal and a NUL cannot cut it; its own line breaks stay.
std::string Shown(const std::string& text) {
    std::string shown;
    std::size_t from = 0;
    // The loop runs once more than there are line breaks: for "a\nb" it makes "a" visible, adds
    // the break and moves on to index 2; the final find gives npos, so substr takes the rest, "b",
    // and the loop stops.
    for (std::size_t end = text.find('\n');; end = text.find('\n', from)) {
        shown += Visible(std::string_view(text).substr(from, end - from));
        if (end == std::string::npos) break;
        shown += '\n';
        from = end + 1;
    }
    return shown;
}

}  // namespace

// Prints the problem, then the usage text, and returns kExitUsage for the caller to pass on.
int UsageError(const std::string& problem) {
    std::fprintf(stderr, "velmora-cli: %s\n", Shown(problem).c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

int Failure(const std::string& text) {
    std::fprintf(stderr, "velmora-cli: %s\n", Shown(text).c_str());
    return kExitFailed;
}

// On failure out keeps its old value. The result is narrowed to int, so lo and hi must lie within
// int's range.
bool ParseNumber(std::string_view text, long lo, long hi, int& out) {
    std::optional<long long> v = ParseWholeNumber(text, lo, hi);
    if (!v) return false;
    out = static_cast<int>(*v);
    return true;
}

// On failure reg keeps its old value.
bool ParseRegisterArg(std::string_view text, int& reg) {
    std::optional<int> r = ParseRegister(text);
    if (!r) return false;
    reg = *r;
    return true;
}

// Reports a failure itself and returns nullopt. On success it warns about each file that lacks
// texts, then records the paths in AppState before returning them.
std::optional<AppPaths> UseProgramDirectory() {
    Result<ProgramDirectory> dir = ChooseProgramDirectory(ExecutableDirectory());
    if (!dir) {
        Failure(dir.error());
        return std::nullopt;
    }
    for (const LackingTexts& file : dir->lacking) {
        std::string keys;
        // Joins the keys with ", ", so keys A and B give "A, B".
        for (const std::string& key : file.keys)
            keys += (keys.empty() ? "" : ", ") + key;
        std::fprintf(stderr,
                     "velmora-cli: %s%s %s and lacks texts of this version (they show \"Not "
                     "found\"); delete it to receive the current one at the next start: %s\n",
                     dir->path.c_str(), file.file.c_str(),
                     file.changedHere ? "was changed here"
                                      : "differs from the copy shipped with this version",
                     keys.c_str());
    }
    AppPaths paths = MakePaths(dir->path);
    AppState::Get().SetPaths(paths);
    return paths;
}

// ok_ stays false if either the directory or the databases fail, so the destructor closes only
// what was opened.
ProgramDatabases::ProgramDatabases() {
    std::optional<AppPaths> paths = UseProgramDirectory();
    if (!paths) return;
    if (Status opened = OpenDatabases(*paths); !opened) {
        Failure(opened.error());
        return;
    }
    ok_ = true;
}

ProgramDatabases::~ProgramDatabases() {
    if (ok_) CloseDatabases();
}

namespace {

// Trace callback that writes each exchange as one line on standard error.
void TraceToStandardError(const ExchangeRecord& record) {
    std::fprintf(stderr, "%s\n", FormatExchangeLine(record).c_str());
}

}  // namespace

OpenLine::OpenLine(const LineOptions& options) {
    if (!UseProgramDirectory()) return;
    // These line settings are stored even if the port then fails to open.
    BaudRate = options.baud;
    CharFormat = options.format;
    ResponseDelayMs = options.delayMs;
    Result<std::string> device = ResolvePort(options.port);
    if (!device) {
        ShowError(OpenFailureText({PortOpenFailure::kNotFound, device.error()}));
        return;
    }
    // The resolved device is opened, and the port as the user gave it is passed along too.
    if (!port_.OpenDevice(*device, options.baud, options.format, options.port)) {
        ShowError(OpenFailureText(SerialPort::LastOpenError()));
        return;
    }
    if (options.trace) {
        // Said once, before the exchanges it slows down.
        if (std::string note = OpenLineLatencyNote(); !note.empty())
            std::fprintf(stderr, "%s\n", note.c_str());
        SetTrace(TraceToStandardError);
    }
    // PortOpen and ok_ are set only once every step has succeeded. On any earlier return both stay
    // unchanged.
    PortOpen = 1;
    ok_ = true;
}

// Undoes a successful constructor: tracing off, port closed, PortOpen cleared.
OpenLine::~OpenLine() {
    if (!ok_) return;
    SetTrace(nullptr);
    port_.Close();
    PortOpen = 0;
}

// Accepts only an answer that is ok for this request. Otherwise it reports the transmission error,
// any pending line-failure notice and a nonzero exception code, then returns false.
bool CheckAnswer(const ModbusAnswer& answer, const ModbusRequest& request) {
    if (answer.ok(request)) return true;
    ShowMessage(kMsgTransmissionError);
    if (std::string why = SerialPort::TakeLineFailureNotice(); !why.empty())
        std::fprintf(stderr, "%s\n", why.c_str());
    if (answer.exception())
        std::fprintf(stderr, "The converter answered with exception code %d.\n",
                     answer.exception());
    return false;
}

// Empty while the port is open. Otherwise it discards the pending notice and returns the stored
// failure reason.
std::string LineGoneText() {
    if (SerialPort::IsOpen()) return {};
    SerialPort::TakeLineFailureNotice();
    return SerialPort::LineFailureReason();
}

}  // namespace velmora::cli
