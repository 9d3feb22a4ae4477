// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/device_search.h"

#include <optional>

#include "base/text.h"
#include "comm/com_settings.h"
#include "comm/connection.h"
#include "comm/modbus.h"
#include "comm/port_map.h"
#include "comm/serial_port.h"
#include "program/app_state.h"
#include "program/prompt.h"

namespace velmora {

namespace {

constexpr int kFormatCount = 4;
static_assert(kSearchCombinations == static_cast<int>(kBaudRates.size()) * kFormatCount);

// The port being searched, kept open from its first attempt to its last: reopening a USB
// adapter toggles its modem lines and costs tens of milliseconds, thousands of times a port.
class SearchLine {
  public:
    ~SearchLine() { Close(); }

    // Opens the port at these settings unless it is the port already open. False when it
    // cannot be opened, now or at its first attempt. Not under the line lock: a port that
    // refuses its settings raises a box the operator must close.
    bool Open(int port, int baudRate, int format) {
        if (port == port_) return !openFailed_;
        Close();
        port_ = port;
        std::string device = PortDevice(port);
        openFailed_ = device.empty() ||
                      !SerialPort().OpenDevice(device, baudRate, format, Format("COM%d", port));
        if (openFailed_) return false;
        PortOpen = 1;
        baudRate_ = baudRate;
        format_ = format;
        return true;
    }

    // Sets baud rate and format on the open port when they differ. Under the line lock.
    bool Configure(int baudRate, int format) {
        if (baudRate == baudRate_ && format == format_) return true;
        if (!SerialPort::Configure(baudRate, format)) {
            baudRate_ = 0;  // whatever the driver kept is unknown now: set it again next time
            return false;
        }
        baudRate_ = baudRate;
        format_ = format;
        return true;
    }

    void Close() {
        if (port_ != 0 && !openFailed_) {
            SerialPort().Close();
            PortOpen = 0;
        }
        port_ = 0;
        openFailed_ = false;
    }

  private:
    int port_ = 0;
    bool openFailed_ = false;
    int baudRate_ = 0;
    int format_ = 0;
};

class Search {
  public:
    Search(const std::atomic<bool>& stop, const SearchCallbacks& callbacks)
        : stop_(stop), callbacks_(callbacks) {}

    // One echo test. True when the converter answered; `stopped` tells that the stop flag
    // was seen after it.
    bool Attempt(int port, int address, int baudRate, int format) {
        bool answered = false;
        bool made = false;
        const bool opened = line_.Open(port, baudRate, format);
        if (opened) {
            auto lock = LockLine();
            if (line_.Configure(baudRate, format)) {
                SerialPort::DiscardInput();
                ModbusRequest echo = ModbusRequest::Echo(address);
                answered = Exchange(echo).ok(echo);
                made = true;
            }
        }
        if (made) {
            ++outcome_.attempts;
            if (callbacks_.attempt) callbacks_.attempt({port, baudRate, format, address});
        }
        // The exchange, or the new settings, closed a line whose device went away.
        if (opened && !SerialPort::IsOpen()) lineFailure_ = SerialPort::LineFailureReason();
        stopped_ = stop_.load() || !lineFailure_.empty();
        if (answered) {
            outcome_.port = port;
            outcome_.baudRate = baudRate;
            outcome_.format = format;
            outcome_.address = address;
        }
        return answered;
    }

    // Every baud rate and format at one address; true when the converter answered.
    bool AllCombinations(int port, int address, int& baudRate, int& format) {
        for (int baud : kBaudRates) {
            for (int f = 0; f < kFormatCount; ++f) {
                baudRate = baud;
                format = f;
                if (Attempt(port, address, baudRate, format)) return true;
                if (stopped_) return false;
            }
        }
        return false;
    }

    bool stopped() const { return stopped_; }
    const std::string& lineFailure() const { return lineFailure_; }
    SearchOutcome& outcome() { return outcome_; }
    void CloseLine() { line_.Close(); }

    // Model code and firmware version of the converter that answered; the line is still open
    // at the settings it answered to.
    void Identify(const std::vector<std::string>& versions) {
        ConverterIdentity identity = IdentifyConverter(outcome_.address, versions);
        outcome_.result = identity.result;
        outcome_.power = identity.power;
        outcome_.version = identity.version;
        // A converter half read because its line failed is none found.
        if (!SerialPort::IsOpen()) lineFailure_ = SerialPort::LineFailureReason();
    }

  private:
    const std::atomic<bool>& stop_;
    const SearchCallbacks& callbacks_;
    SearchLine line_;
    SearchOutcome outcome_;
    bool stopped_ = false;
    std::string lineFailure_;  // the port searched failed
};

// Phases 1 and 2; true when something answered, false when nothing did or the search stopped.
bool Sweep(Search& search, const SearchPlan& plan) {
    if (plan.firstPort == 0) return false;
    int baudRate = plan.baudRate;
    int format = plan.format;
    for (int address = 1; address <= kMaxSlaveAddress; ++address) {
        // The settings tried last: the stored ones for address 1, then 38400 and 8N2.
        if (search.Attempt(plan.firstPort, address, baudRate, format)) return true;
        if (search.stopped()) return false;
        if (search.AllCombinations(plan.firstPort, address, baudRate, format)) return true;
        if (search.stopped()) return false;
    }
    for (int port : plan.ports) {
        if (port == plan.firstPort) continue;
        for (int address = 1; address <= kMaxSlaveAddress; ++address) {
            if (search.AllCombinations(port, address, baudRate, format)) return true;
            if (search.stopped()) return false;
        }
    }
    return false;
}

}  // namespace

ConverterIdentity IdentifyConverter(int address, const std::vector<std::string>& versions) {
    auto lock = LockLine();
    ConverterIdentity identity;
    ModbusRequest model = ModbusRequest::Read(address, kRegModelCode, 1);
    ModbusAnswer modelAnswer = Exchange(model);
    if (!modelAnswer.ok(model)) return identity;
    identity.modelCode = modelAnswer.Register(0);
    std::optional<std::string> power = PowerOfModelCode(identity.modelCode);
    if (!power) return identity;
    identity.power = *power;
    ModbusRequest version = ModbusRequest::Read(address, kRegFirmwareVersion, 1);
    ModbusAnswer versionAnswer = Exchange(version);
    // Without its version the converter is not known either.
    if (!versionAnswer.ok(version)) return identity;
    identity.versionNumber = versionAnswer.Register(0);
    std::optional<std::string> name = SupportedVersion(identity.versionNumber, versions);
    if (!name) {
        identity.result = SearchResult::VersionNotSupported;
        return identity;
    }
    identity.version = *name;
    identity.result = SearchResult::Found;
    return identity;
}

std::vector<ScannedConverter> ScanAddresses(int first, int last,
                                            const std::vector<std::string>& versions,
                                            const std::atomic<bool>& stop,
                                            const ScanCallbacks& callbacks) {
    std::vector<ScannedConverter> found;
    for (int address = first; address <= last && !stop.load(); ++address) {
        if (callbacks.trying) callbacks.trying(address);
        bool answered = false;
        {
            auto lock = LockLine();
            SerialPort::DiscardInput();
            ModbusRequest echo = ModbusRequest::Echo(address);
            answered = Exchange(echo).ok(echo);
        }
        if (answered) found.push_back({address, IdentifyConverter(address, versions)});
    }
    return found;
}

SearchPlan MakeSearchPlan(const std::vector<std::string>& portNames, int storedInterface,
                          int storedBaudIndex, int storedFormat) {
    SearchPlan plan;
    for (const std::string& name : portNames) {
        if (plan.ports.size() == kMaxSearchPorts) break;
        plan.ports.push_back(PortNumberOfName(name));
    }
    if (!plan.ports.empty()) plan.firstPort = plan.ports.front();
    for (int port : plan.ports)
        if (port == storedInterface) plan.firstPort = port;
    plan.baudRate = BaudRateOfIndex(storedBaudIndex);
    plan.format = storedFormat;
    return plan;
}

Result<SearchPlan> PrepareSearch(const std::vector<std::string>& portNames, Database& userDb) {
    Result<ComOption> stored = ReadComOption(userDb);
    if (!stored) return Error{stored.error()};
    SearchPlan plan =
        MakeSearchPlan(portNames, stored->interfaceNumber, stored->baudIndex, stored->format);
    BaudRate = plan.baudRate;
    CharFormat = plan.format;
    UseConnectedTimings();
    return plan;
}

SearchOutcome RunDeviceSearch(const SearchPlan& plan, const std::vector<std::string>& versions,
                              const std::atomic<bool>& stop, const SearchCallbacks& callbacks) {
    Search search(stop, callbacks);
    if (Sweep(search, plan))
        search.Identify(versions);
    else
        search.outcome().result =
            search.stopped() ? SearchResult::Cancelled : SearchResult::NothingFound;
    if (!search.lineFailure().empty()) {
        search.outcome().result = SearchResult::LineFailed;
        search.outcome().lineFailure = search.lineFailure();
    }
    search.CloseLine();
    SearchOutcome outcome = search.outcome();
    if (callbacks.finished) callbacks.finished(outcome);
    return outcome;
}

std::string SearchFailureText(SearchResult result) {
    switch (result) {
        case SearchResult::NothingFound:
            return "No device found.";
        case SearchResult::NotRecognised:
            return "Can't recognise the connected device.";
        case SearchResult::VersionNotSupported:
            return "The firmware version is not supported.";
        case SearchResult::Found:
        case SearchResult::Cancelled:
        case SearchResult::LineFailed:
            break;
    }
    return {};
}

Status FinishSearch(const SearchOutcome& outcome, Database& userDb) {
    if (outcome.result == SearchResult::Cancelled) return Error{"The search was cancelled."};
    if (outcome.result == SearchResult::LineFailed) {
        SerialPort::TakeLineFailureNotice();
        ShowError(outcome.lineFailure);
        return Error{outcome.lineFailure};
    }
    if (outcome.result != SearchResult::Found) {
        std::string text = SearchFailureText(outcome.result);
        ShowError(text);
        return Error{text};
    }
    PortNumber = outcome.port;
    BaudRate = outcome.baudRate;
    CharFormat = outcome.format;
    if (Status s =
            WriteComOption(userDb, {outcome.port, BaudIndexOf(outcome.baudRate), outcome.format});
        !s) {
        ShowError(s.error());
        return s;
    }
    ConnectedConverter converter;
    converter.version = outcome.version;
    converter.power = outcome.power;
    converter.foundAddress = outcome.address;
    AppState::Get().SetConnected(converter);
    return Status::Ok();
}

}  // namespace velmora
