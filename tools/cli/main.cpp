// velmora-cli: single converter exchanges from the command line, for scripts and checks, and
// the stations of the program directory's User Database.
//   velmora-cli --port COMn|/dev/...|tcp://host:port [--baud B] [--format F] [--delay-ms D]
//               echo ADDR | read ADDR REG|CODE [COUNT] | write ADDR REG|CODE VALUE
//   velmora-cli station add NAME VERSION POWER ADDRESS [COMMENT] | station list |
//               station delete NAME
// Exit status: 0 success, 1 the port, the exchange or the station change failed, 2 usage error.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "comm/modbus.h"
#include "comm/port_map.h"
#include "comm/serial_port.h"
#include "program/app_state.h"
#include "program/databases.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "program/startup.h"
#include "stations/station_registry.h"

namespace velmora {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: velmora-cli --port COMn|/dev/...|tcp://host:port [--baud B] [--format F]\n"
    "                   [--delay-ms D] COMMAND\n"
    "       velmora-cli station STATION-COMMAND\n"
    "commands:\n"
    "  echo ADDR                   is a converter at address ADDR (1..247)?\n"
    "  read ADDR REG|CODE [COUNT]  read COUNT (1..125, default 1) registers, one value a line\n"
    "  write ADDR REG|CODE VALUE   write one register (VALUE 0..65535)\n"
    "REG is decimal or 0x-hexadecimal, CODE a parameter code such as b0.20.\n"
    "Defaults: --baud 9600, --format 0 (0 8N1, 1 8E1, 2 8O1, 3 8N2), --delay-ms 100.\n"
    "COMn is looked up in ports.ini of the program directory, then among the serial devices.\n"
    "station commands (the User Database of the program directory):\n"
    "  add NAME VERSION POWER ADDRESS [COMMENT]\n"
    "                              a new station with the factory values of VERSION, e.g.\n"
    "                              station add Pump 01V03 \"three phase_4.0kW\" 5\n"
    "  list                        one station a line: name, address, version, power,\n"
    "                              comment, separated by tabs\n"
    "  delete NAME                 the station and its parameter table\n"
    "Exit status: 0 success, 1 the port, the exchange or the station change failed,\n"
    "2 usage error.\n";

struct Command {
    std::string port;
    int baud = 9600;
    int format = 0;
    int delayMs = 100;
    std::string operation;  // echo, read, write
    int address = 0;
    int reg = 0;
    int count = 1;
    int value = 0;
};

// A whole decimal or 0x-hexadecimal number within [lo, hi].
bool ParseNumber(std::string_view text, long lo, long hi, int& out) {
    std::optional<long long> v = ParseWholeNumber(text, lo, hi);
    if (!v) return false;
    out = static_cast<int>(*v);
    return true;
}

// A register: a parameter code ("b0.20") or a number.
bool ParseRegisterArg(std::string_view text, int& reg) {
    std::optional<int> r = ParseRegister(text);
    if (!r) return false;
    reg = *r;
    return true;
}

// Fills cmd from the arguments; returns the reason of a usage error, empty when fine.
std::string Parse(const std::vector<std::string_view>& args, Command& cmd) {
    std::size_t i = 0;
    for (; i < args.size() && args[i].substr(0, 2) == "--"; i += 2) {
        std::string_view option = args[i];
        if (i + 1 >= args.size()) return "missing value after " + std::string(option);
        std::string_view value = args[i + 1];
        if (option == "--port") {
            if (value.empty()) return "--port wants a port";
            cmd.port = value;
        } else if (option == "--baud") {
            speed_t speed{};
            if (!ParseNumber(value, 1, 4000000, cmd.baud) || !BaudRateToSpeed(cmd.baud, speed))
                return "unsupported baud rate '" + std::string(value) + "'";
        } else if (option == "--format") {
            if (!ParseNumber(value, 0, 3, cmd.format)) return "--format wants 0, 1, 2 or 3";
        } else if (option == "--delay-ms") {
            if (!ParseNumber(value, 0, 60000, cmd.delayMs))
                return "--delay-ms wants milliseconds from 0 to 60000";
        } else {
            return "unknown option " + std::string(option);
        }
    }
    if (cmd.port.empty()) return "--port is required";
    if (i >= args.size()) return "a command is required";
    cmd.operation = args[i++];
    std::vector<std::string_view> rest(args.begin() + static_cast<long>(i), args.end());
    std::size_t least = cmd.operation == "echo" ? 1 : 2;
    std::size_t most = cmd.operation == "echo" ? 1 : 3;
    if (cmd.operation != "echo" && cmd.operation != "read" && cmd.operation != "write")
        return "unknown command '" + cmd.operation + "'";
    if (cmd.operation == "write") least = 3;
    if (rest.size() < least || rest.size() > most)
        return "wrong number of arguments for " + cmd.operation;
    if (!ParseNumber(rest[0], 1, 247, cmd.address))
        return "ADDR wants a slave address from 1 to 247";
    if (cmd.operation == "echo") return {};
    if (!ParseRegisterArg(rest[1], cmd.reg))
        return "'" + std::string(rest[1]) + "' is neither a register nor a parameter code";
    if (cmd.operation == "read" && rest.size() == 3 && !ParseNumber(rest[2], 1, 125, cmd.count))
        return "COUNT wants a number from 1 to 125";
    if (cmd.operation == "write" && !ParseNumber(rest[2], 0, 0xFFFF, cmd.value))
        return "VALUE wants a number from 0 to 65535";
    return {};
}

// The answer, or the system's message when the exchange failed.
bool Check(const ModbusAnswer& answer, const ModbusRequest& request) {
    if (answer.ok(request)) return true;
    ShowMessage(kMsgTransmissionError);
    if (answer.exception())
        std::fprintf(stderr, "The converter answered with exception code %d.\n",
                     answer.exception());
    return false;
}

int Execute(const Command& cmd) {
    ModbusRequest request;
    if (cmd.operation == "echo")
        request = ModbusRequest::Echo(cmd.address);
    else if (cmd.operation == "read")
        request = ModbusRequest::Read(cmd.address, cmd.reg, cmd.count);
    else
        request = ModbusRequest::Write(cmd.address, cmd.reg, cmd.value);
    ModbusAnswer answer = Exchange(request);
    if (!Check(answer, request)) return kExitFailed;
    if (cmd.operation == "read") {
        for (int k = 0; k < cmd.count; ++k)
            std::printf("%d\n", answer.Register(k));
    }
    return kExitOk;
}

// A usage error: the reason, then how to call the program.
int UsageError(const std::string& problem) {
    std::fprintf(stderr, "velmora-cli: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
}

// The paths of the program directory, made the program's own; none (with the reason printed)
// when there is no usable program directory.
std::optional<AppPaths> UseProgramDirectory() {
    Result<std::string> dir = ChooseProgramDirectory(ExecutableDirectory());
    if (!dir) {
        std::fprintf(stderr, "velmora-cli: %s\n", dir.error().c_str());
        return std::nullopt;
    }
    AppPaths paths = MakePaths(*dir);
    AppState::Get().SetPaths(paths);
    return paths;
}

// The station commands; args start after "station".
int RunStation(const std::vector<std::string_view>& args) {
    const std::string_view op = args.empty() ? std::string_view() : args[0];
    const std::size_t rest = args.empty() ? 0 : args.size() - 1;
    std::string problem;
    if (op == "add") {
        if (rest < 4 || rest > 5)
            problem = "station add wants NAME VERSION POWER ADDRESS [COMMENT]";
    } else if (op == "list") {
        if (rest != 0) problem = "station list takes no arguments";
    } else if (op == "delete") {
        if (rest != 1) problem = "station delete wants NAME";
    } else {
        problem = op.empty() ? "a station command is required"
                             : "unknown station command '" + std::string(op) + "'";
    }
    if (!problem.empty()) return UsageError(problem);

    std::optional<AppPaths> paths = UseProgramDirectory();
    if (!paths) return kExitFailed;
    if (Status opened = OpenDatabases(*paths); !opened) {
        std::fprintf(stderr, "velmora-cli: %s\n", opened.error().c_str());
        return kExitFailed;
    }
    StationRegistry doc(UserDb(), DefaultDb());
    int status = kExitOk;
    if (op == "add") {
        NewStation station;
        station.name = args[1];
        station.version = args[2];
        station.power = args[3];
        station.address = args[4];
        if (rest == 5) station.comment = args[5];
        if (!doc.CheckStationLimit()) {
            status = kExitFailed;  // the message has been shown
        } else if (Status added = doc.AddStation(station); !added) {
            std::fprintf(stderr, "velmora-cli: station add %s: %s\n", station.name.c_str(),
                         added.error().c_str());
            status = kExitFailed;
        }
    } else if (op == "list") {
        Result<std::vector<StationRow>> stations = doc.Stations();
        if (!stations) {
            std::fprintf(stderr, "velmora-cli: %s\n", stations.error().c_str());
            status = kExitFailed;
        } else {
            for (const StationRow& s : *stations)
                std::printf("%s\t%s\t%s\t%s\t%s\n", s.node.c_str(), s.address.c_str(),
                            s.version.c_str(), s.power.c_str(), s.comment.c_str());
        }
    } else {
        const std::string name(args[1]);
        if (!doc.SelectStation(name)) {
            std::fprintf(stderr, "velmora-cli: station delete: there is no slave named \"%s\".\n",
                         name.c_str());
            status = kExitFailed;
        } else if (Status deleted = doc.DeleteStation(AppState::Get().Selected().table); !deleted) {
            std::fprintf(stderr, "velmora-cli: station delete %s: %s\n", name.c_str(),
                         deleted.error().c_str());
            status = kExitFailed;
        }
    }
    CloseDatabases();
    return status;
}

int Run(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (!args.empty() && args[0] == "station")
        return RunStation(std::vector<std::string_view>(args.begin() + 1, args.end()));
    Command cmd;
    if (std::string problem = Parse(args, cmd); !problem.empty()) return UsageError(problem);
    if (!UseProgramDirectory()) return kExitFailed;

    BaudRate = cmd.baud;
    CharFormat = cmd.format;
    ResponseDelayMs = cmd.delayMs;
    std::string device = ResolvePort(cmd.port);
    SerialPort port;
    if (device.empty() || !port.OpenDevice(device, cmd.baud, cmd.format)) {
        ShowError(kCantOpenPortText);
        PortOpenError why = SerialPort::LastOpenError();
        if (why.failure == PortOpenFailure::kPermission)
            std::fprintf(stderr, "%s\n", why.text.c_str());
        return kExitFailed;
    }
    PortOpen = 1;
    int status = Execute(cmd);
    port.Close();
    PortOpen = 0;
    return status;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    return velmora::Run(argc, argv);
}
