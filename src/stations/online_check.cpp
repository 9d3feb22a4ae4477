// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/online_check.h"

#include <algorithm>
#include <optional>

#include "comm/connection.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "program/app_state.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "stations/motor_warning.h"

namespace velmora {

namespace {

// ListPollIdle is clear for the whole pass, whichever way it ends.
class PassMark {
  public:
    // The constructor clears ListPollIdle and the destructor sets it again, so every return of
    // RunOnlineCheck, early ones included, leaves the poll idle.
    PassMark() { ListPollIdle = false; }
    ~PassMark() { ListPollIdle = true; }
    PassMark(const PassMark&) = delete;
    PassMark& operator=(const PassMark&) = delete;
};

// One read of one register, unless the network was disconnected meanwhile.
std::optional<int> ReadRegister(int address, int reg, bool& disconnected) {
    // The connection flag is read before the exchange and again after a failed one. A failure
    // caused by the line closing meanwhile is then reported as disconnected, not as the station
    // failing to answer.
    disconnected = !NetworkConnected.load();
    if (disconnected) return std::nullopt;
    if (std::optional<int> value = ReadConverterRegister(address, reg)) return value;
    // A Disconnection that closed the line under this exchange is not the station's fault.
    disconnected = !NetworkConnected.load();
    return std::nullopt;
}

OnlineCheckResult GiveUp(OnlineCheckResult result, const char* text) {
    // Dropping the line forgets that the motor ran.
    const bool ran = MotorRunsUnderLineControl();
    DropConnection();
    ShowError(WithMotorWarning(text, ran));
    return result;
}

// A version missing from the list takes position 0, the same as the first listed. Example: list
// {1.0, 1.1, 2.0}, station 1.1, converter 2.0: 1 < 2, so the station is older.
int PositionOrFirst(std::string_view version, const std::vector<std::string>& versions) {
    auto it = std::find(versions.begin(), versions.end(), version);
    return it == versions.end() ? 0 : static_cast<int>(it - versions.begin());
}

}  // namespace

std::optional<int> ReadConverterRegister(int address, int reg) {
    const ModbusRequest request = ModbusRequest::Read(address, reg, 1);
    const ModbusAnswer answer = Exchange(request);
    // An answer that does not match the request, or no answer at all, gives nullopt.
    if (!answer.ok(request)) return std::nullopt;
    return answer.Register(0);
}

std::optional<int> ReadConverterRegisterPatiently(int address, int reg) {
    // Up to kOnlineCheckFailureLimit attempts are made, and the first value read is returned.
    for (int attempt = 0; attempt < kOnlineCheckFailureLimit; ++attempt)
        if (std::optional<int> value = ReadConverterRegister(address, reg)) return value;
    return std::nullopt;
}

// Identification runs in steps, each with retries: the echo, then the model code (which must map
// to `power`), then the firmware number (which must map into `versions`). Each failing step gives
// an error naming its stage. The result is the supported version's name.
Result<std::string> IdentifyConverter(int address, const std::string& power,
                                      const std::vector<std::string>& versions) {
    bool answered = false;
    for (int attempt = 0; attempt < kOnlineCheckFailureLimit && !answered; ++attempt)
        answered = EchoTest(address);
    if (!answered) return Error{kTargetNotFoundText};
    std::optional<int> model = ReadConverterRegisterPatiently(address, kRegModelCode);
    if (!model) return Error{std::string(kTargetNotFoundText) + " (the model code was not read)"};
    std::optional<std::string> found = PowerOfModelCode(*model);
    if (!found || *found != power)
        return Error{std::string(kWrongTargetText) + " (model code " + std::to_string(*model) +
                     ", the station is " + power + ")"};
    std::optional<int> number = ReadConverterRegisterPatiently(address, kRegFirmwareVersion);
    if (!number)
        return Error{std::string(kTargetNotFoundText) + " (the firmware version was not read)"};
    std::optional<std::string> version = SupportedVersion(*number, versions);
    if (!version)
        return Error{std::string(kVersionNotSupportedText) + " (" + std::to_string(*number) + ")"};
    return *version;
}

bool ClaimOnlineCheck() {
    bool idle = true;
    // This succeeds only when the poll was idle, taking it atomically; any other claimer gets
    // false until ListPollIdle is set again.
    return ListPollIdle.compare_exchange_strong(idle, false);
}

// There are two modes. A confirmed station only has its status word read. Otherwise each pass
// tries the echo, then the model and version. `failures` counts consecutive failures across
// passes; at kOnlineCheckFailureLimit a confirmed station loses its confirmation, and an
// unconfirmed one makes the check give up and drop the line.
OnlineCheckResult RunOnlineCheck(int address, std::string_view stationPower,
                                 const std::vector<std::string>& versions,
                                 std::atomic<int>& failures) {
    PassMark mark;
    bool disconnected = false;

    if (StationConfirmed) {
        std::optional<int> status = ReadRegister(address, kRegStatusWord, disconnected);
        if (disconnected) return OnlineCheckResult::NotConnected;
        if (status) {
            // Running is taken from one bit of the status word. An answer means the converter is
            // reachable again, so the motor warning is rearmed.
            ConverterRunning = (*status & kStatusRunningBit) != 0;
            RearmMotorWarning();
            return OnlineCheckResult::StatusRead;
        }
        // Past the limit, the next pass starts identification again. No error is shown here.
        if (++failures >= kOnlineCheckFailureLimit) StationConfirmed = false;
        return OnlineCheckResult::StatusFailed;
    }

    if (!NetworkConnected) return OnlineCheckResult::NotConnected;
    ModbusRequest echo = ModbusRequest::Echo(address);
    if (!Exchange(echo).ok(echo)) {
        if (!NetworkConnected) return OnlineCheckResult::NotConnected;
        // Only echo failures lead to giving up. A model or version that cannot be read returns
        // without counting, and the next pass starts again with the echo.
        if (++failures >= kOnlineCheckFailureLimit)
            return GiveUp(OnlineCheckResult::TargetNotFound, kTargetNotFoundText);
        return OnlineCheckResult::EchoFailed;
    }
    // Any echo answer resets the count, so later failures count from zero.
    failures = 0;

    std::optional<int> model = ReadRegister(address, kRegModelCode, disconnected);
    if (disconnected) return OnlineCheckResult::NotConnected;
    if (!model) return OnlineCheckResult::ModelUnread;
    std::optional<std::string> power = PowerOfModelCode(*model);
    // A model code with no known power, or with a power other than the station's, means the wrong
    // converter: the line is dropped at once, with no retry.
    if (!power || *power != stationPower)
        return GiveUp(OnlineCheckResult::WrongTarget, kWrongTargetText);

    std::optional<int> version = ReadRegister(address, kRegFirmwareVersion, disconnected);
    if (disconnected) return OnlineCheckResult::NotConnected;
    if (!version) return OnlineCheckResult::VersionUnread;
    std::optional<std::string> name = SupportedVersion(*version, versions);
    if (!name) return GiveUp(OnlineCheckResult::VersionNotSupported, kVersionNotSupportedText);

    ConnectedConverter converter = AppState::Get().Connected();
    // Only the version of the connected converter is replaced; its other fields are kept.
    converter.version = *name;
    AppState::Get().SetConnected(converter);
    StationOnline = true;
    StationConfirmed = true;
    RearmMotorWarning();
    failures = 0;
    return OnlineCheckResult::Identified;
}

std::string TakeFailedLineNotice() {
    // Nothing is returned while the port is open or when no line failure was recorded. Otherwise
    // the line is dropped and confirmation cleared. The text is the notice, with the motor warning
    // added if the motor ran and the warning is still unclaimed. Without a notice, the text is
    // only that warning, or empty.
    if (SerialPort::IsOpen() || SerialPort::LineFailureReason().empty()) return {};
    std::string notice = SerialPort::TakeLineFailureNotice();
    // Told already (a transmission error's box said why), and the station gone with the line.
    if (notice.empty() && !StationOnline && !ConverterRunning) return {};
    // Dropping the line forgets that the motor ran.
    const bool ran = MotorRunsUnderLineControl();
    DropConnection();
    StationConfirmed = false;
    if (notice.empty()) return ran && ClaimMotorWarning() ? MotorMayStillRunText() : std::string();
    return WithMotorWarning(notice, ran);
}

VersionOrder CompareVersions(std::string_view stationVersion, std::string_view converterVersion,
                             const std::vector<std::string>& versions) {
    VersionOrder c;
    if (stationVersion == converterVersion) return c;
    c.differ = true;
    c.stationOlder =
        PositionOrFirst(stationVersion, versions) < PositionOrFirst(converterVersion, versions);
    return c;
}

VersionOrder UpdateVersionFlags(std::string_view stationVersion, std::string_view converterVersion,
                                const std::vector<std::string>& versions) {
    VersionOrder c = CompareVersions(stationVersion, converterVersion, versions);
    // The shared flags are set from the same comparison that is returned.
    VersionsDiffer = c.differ;
    StationVersionOlder = c.stationOlder;
    return c;
}

}  // namespace velmora
