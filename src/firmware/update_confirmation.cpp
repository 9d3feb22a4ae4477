// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmware/update_confirmation.h"

#include <algorithm>
#include <thread>

#include "base/text.h"
#include "comm/com_settings.h"
#include "comm/connection.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "data/param_value.h"
#include "program/app_state.h"
#include "program/databases.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Confirms a firmware update by finding the converter again over Modbus. SelectedStationLine
// builds the target from the stored or current line settings and the selected station's address.
// ConfirmUpdate reconfigures the open port and repeats an echo followed by a firmware version read
// until one succeeds, the deadline passes, the line fails or the shared atomic cancel flag is set.
// The optional looked callback reports progress. DescribeStationLine provides the wording of the
// target used in failure messages.
bool Cancelled(const ConfirmProgress& progress) {
    return progress.cancel && progress.cancel->load();
}

}  // namespace

ConfirmTarget SelectedStationLine() {
    ConfirmTarget line;
    // The settings currently in force are the fallback; they stay when the database is closed or
    // its option cannot be read.
    line.baudRate = BaudRate;
    line.format = CharFormat;
    if (DatabasesOpen()) {
        if (Result<ComOption> stored = ReadComOption(UserDb())) {
            line.baudRate = BaudRateOfIndex(stored->baudIndex);
            line.format = stored->format;
        }
    }
    // The tree's root is selected with no station name.
    const SelectedStation selected = AppState::Get().Selected();
    const long long address = LeadingInt(selected.address);
    // Only a selected node with a leading number from 1 to 247 gives an address; otherwise the
    // address stays 0.
    if (!selected.node.empty() && address >= 1 && address <= 247)
        line.address = static_cast<int>(address);
    return line;
}

std::string DescribeStationLine(const ConfirmTarget& station) {
    return Format("address %d, %d bit/s, %s", station.address, station.baudRate,
                  std::string(FormatLabel(station.format)).c_str());
}

std::string ConfirmedText(const std::string& version) {
    return "The converter answers again with firmware " + version + ".";
}

Result<std::string> ConfirmUpdate(const ConfirmTarget& station, milliseconds limit,
                                  const ConfirmProgress& progress) {
    if (!SerialPort::IsOpen()) return Error{"The port is not open."};
    if (!SerialPort::Configure(station.baudRate, station.format))
        return Error{Format("The port does not take %d bit/s, %s.", station.baudRate,
                            std::string(FormatLabel(station.format)).c_str())};
    // A line opened for the boot loader alone has no Modbus answer delay yet.
    if (ResponseDelayMs <= 0) ResponseDelayMs = kConnectedDelayMs;

    const auto start = Clock::now();
    const auto deadline = start + limit;
    bool echoed = false;
    // Each pass checks for cancel, then sends an echo. A line failure ends the search at once, and
    // only a successful version read ends it with success; an echo alone just marks that the
    // converter was heard.
    for (;;) {
        if (Cancelled(progress)) return Error{"Cancelled while looking for the converter."};
        const ModbusRequest echo = ModbusRequest::Echo(station.address);
        const ModbusAnswer echoAnswer = Exchange(echo);
        if (echoAnswer.verdict == Verdict::kLineFailure) {
            const std::string why = SerialPort::LineFailureReason();
            return Error{why.empty() ? "The port failed while looking for the converter." : why};
        }
        if (echoAnswer.ok(echo)) {
            echoed = true;
            const ModbusRequest read = ModbusRequest::Read(station.address, kRegFirmwareVersion, 1);
            const ModbusAnswer version = Exchange(read);
            if (version.ok(read)) return VersionText(std::to_string(version.Register(0)));
        }
        const auto now = Clock::now();
        // The deadline is tested after a look, so even a zero limit makes one look. The sleep is
        // cut to the time left, so the loop does not overshoot by a full pause.
        if (now >= deadline) break;
        if (progress.looked) progress.looked(std::chrono::duration_cast<milliseconds>(now - start));
        std::this_thread::sleep_for(std::min<Clock::duration>(kConfirmPause, deadline - now));
    }
    // Whole seconds, truncated: a limit of 1500 ms reads as 1 s.
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    if (echoed)
        return Error{
            Format("The converter at %s answers, but did not give its firmware version (register "
                   "0x%04X) within %lld s. Check that the station is this converter.",
                   DescribeStationLine(station).c_str(), kRegFirmwareVersion, seconds)};
    return Error{Format(
        "The converter did not answer within %lld s at %s. Check that these are the "
        "converter's address and line settings, and the cable. A converter that stays silent "
        "may still be in its boot loader: Connect, Erase, Program and Reboot again.",
        seconds, DescribeStationLine(station).c_str())};
}

}  // namespace velmora
