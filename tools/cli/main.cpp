// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli: converter exchanges and the program directory's stations from the command line,
// for scripts and checks. Exit status: 0 success, 1 the port, the exchange or the operation
// failed (the reason on standard error), 2 usage error, 3 a flash programmed and rebooted the
// converter but could not confirm the update.
#include <cstdio>
#include <string>

#include "comm/serial_port.h"
#include "commands.h"
#include "program/build_info.h"
#include "stations/station_line.h"

namespace velmora::cli {
namespace {

// One command: a line command (after --port ...) or a local one (no leading options).
struct CommandEntry {
    // FindCommand compares it exactly, case included, with the word the user typed.
    const char* name;
    // Each entry of kCommands sets exactly one of line and local. Which one is set decides whether
    // Run parses the leading options before calling the command.
    LineCommandFn line;
    LocalCommandFn local;
    const char* usage;     // its lines of the usage text
    const char* synopsis;  // a local command's line in the usage's head
};

// The entries' order is the order of the usage text. A line command's usage lines are indented two
// spaces and listed under "commands:". A local command's usage is a section of its own starting at
// the margin, with a synopsis line in the usage's head.
const CommandEntry kCommands[] = {
    {"echo", RunEcho, nullptr,
     "  echo ADDR                   is a converter at address ADDR (1..247)?\n", nullptr},
    {"read", RunRead, nullptr,
     "  read ADDR REG|CODE [COUNT]  read COUNT (1..125, default 1) registers, one value a line\n",
     nullptr},
    {"write", RunWrite, nullptr,
     "  write ADDR REG|CODE VALUE   write one register (VALUE 0..65535)\n", nullptr},
    {"monitor", RunMonitor, nullptr,
     "  monitor ADDR [--interval MS] [--count N]\n"
     "                              print the status and the monitoring values as CSV,\n"
     "                              one line every MS (default 1000) ms, N lines or until\n"
     "                              Ctrl+C; exit 1 after four polls without an answer\n",
     nullptr},
    {"upload", RunUpload, nullptr,
     "  upload NAME [--group G]     read the station's parameters (or group G) from the\n"
     "                              converter at its address into its table\n",
     nullptr},
    {"download", RunDownload, nullptr,
     "  download NAME [--group G]   write the station's parameters (or group G) to the\n"
     "                              converter at its address, then read them back\n",
     nullptr},
    {"report", nullptr, RunReport,
     "report NAME [--since YYYY-MM-DD] [--read] [--html PATH] [--pdf PATH]\n"
     "                               the station's commissioning report for the period from\n"
     "                               the day given (default today) until now, in the language\n"
     "                               of setting.ini: as found (the period's first snapshot),\n"
     "                               as left (--read: read from the converter at the station's\n"
     "                               address on the station's line; else the last snapshot),\n"
     "                               written as HTML and/or PDF (replaced whole);\n"
     "                               prints the summary\n",
     "       velmora-cli report NAME [--since YYYY-MM-DD] [--read] [--html PATH] [--pdf PATH]\n"},
    {"stats", RunStats, nullptr,
     "  stats ADDR [--count N]      N echoes (1..100000, default 100), then the counts of the\n"
     "                              address, one 'name value' line each\n",
     nullptr},
    {"scan", RunScan, nullptr,
     "  scan [--from A] [--to B] [--add]\n"
     "                              every converter that answers at the line's settings at\n"
     "                              an address from A to B (default 1 to 247), one a line:\n"
     "                              address, model code, power, version, the station\n"
     "                              registered on this port at that address (or -),\n"
     "                              separated by tabs; --add registers those not yet\n"
     "                              registered under automatic names, on this line\n",
     nullptr},
    {"station", nullptr, RunStation,
     "station commands (the User Database of the program directory):\n"
     "  add NAME VERSION POWER ADDRESS [COMMENT] [--line PORT[,BAUD[,FORMAT]]]\n"
     "                              a new station with the factory values of VERSION, e.g.\n"
     "                              station add Pump 01V03 \"three phase_4.0kW\" 5\n"
     "                              on its line (baud 9600 and format 0 unless given;\n"
     "                              without --line: the line settings in force); at most\n"
     "                              31 stations on one port\n"
     "  list                        one station a line: name, address, version, power,\n"
     "                              comment, line (PORT,BAUD,FORMAT), separated by tabs\n"
     "  delete NAME                 the station and its parameter table\n"
     "  export NAME PATH            the station's parameter file (PATH ending in .kvp) or\n"
     "                              spreadsheet (.xlsx); an existing PATH is replaced\n"
     "                              (through a symbolic link, its target)\n"
     "  import PATH [--name NAME] [--address N] [--comment TEXT] [--use-defaults]\n"
     "                              a .kvp file as a new station; name, address and comment\n"
     "                              from the file unless given; values the parameter rules\n"
     "                              refuse stop the import unless --use-defaults gives\n"
     "                              those parameters their factory defaults\n"
     "  compare A B                 the differences of A and B: station names, parameter\n"
     "                              files as 'files' names them (NAME_VERSION), or\n"
     "                              'defaults' (the other side's factory defaults); code,\n"
     "                              name, value A, value B, then the count\n"
     "  restore NAME FILE.kvp [--delay-ms D]\n"
     "                              a backup's file into the converter at the station's\n"
     "                              line and address (a replacement): identified against\n"
     "                              the file, the file's values into the station's table\n"
     "                              as the import checks them, downloaded and read back;\n"
     "                              exit 0 only when nothing differs\n",
     "       velmora-cli station STATION-COMMAND\n"},
    {"plant", nullptr, RunPlant,
     "plant commands (every station on its own line, the lines at once):\n"
     "  backup DIR [--line PORT]... [--delay-ms D]\n"
     "                              every station (or those of the lines named) identified,\n"
     "                              uploaded into its table and written to\n"
     "                              DIR/LINE/STATION_VERSION.kvp, then DIR/manifest.json;\n"
     "                              a summary line per line; exit 0 only when every station\n"
     "                              was backed up\n"
     "  diff DIR [--delay-ms D]     each station of DIR's manifest read from its converter\n"
     "                              and compared with its file: station, code, name, value\n"
     "                              in the backup, value now; exit 0 nothing changed, 1\n"
     "                              something did, 2 a station could not be read\n"
     "  --delay-ms: each line's wait for an answer (default 100)\n",
     "       velmora-cli plant backup DIR [--line PORT]... | plant diff DIR\n"},
    {"files", nullptr, RunFiles,
     "files (the parameter files stored in the User Database):\n"
     "  files                       one a line: name, version, the station using it or -\n"
     "  files delete NAME_VERSION   one that no station uses\n",
     "       velmora-cli files [delete NAME_VERSION]\n"},
    {"flash", RunFlash, nullptr,
     "  flash FILE... [--confirm ADDR]\n"
     "                              update the firmware from Intel HEX files (loaded in order\n"
     "                              into one image of 0x00 bytes, which must hold bytes for\n"
     "                              both regions): connect to the boot loader, erase,\n"
     "                              program, reboot; always at 38400 bit/s, --delay-ms waits\n"
     "                              for each answer; progress on stderr. --confirm then\n"
     "                              looks for the converter at ADDR with --baud/--format for\n"
     "                              up to 15 s (echo, firmware version). Exit 0 only when\n"
     "                              region 1 was answered throughout and every block of\n"
     "                              region 2 was answered (without --confirm) or the\n"
     "                              converter came back (with it); 3 when programmed and\n"
     "                              rebooted, not confirmed\n",
     nullptr},
    {"hex-crc", nullptr, RunHexCrc,
     "hex-crc FILE...                the CRC register and final CRC of the image of the files\n"
     "                               (refused as flash refuses them)\n",
     "       velmora-cli hex-crc FILE...\n"},
};

// A linear search for the exact name. It returns null for an unknown word, which Run turns into a
// usage error.
const CommandEntry* FindCommand(std::string_view name) {
    for (const CommandEntry& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// Fills the leading options; returns the reason of a usage error, empty when fine. `next` is
// the index of the command.
std::string ParseLineOptions(const Args& args, LineOptions& options, std::size_t& next) {
    // Options are read as option and value pairs until the first argument that does not start with
    // "--", which is taken as the command.
    std::size_t i = 0;
    for (; i < args.size() && args[i].substr(0, 2) == "--"; i += 2) {
        std::string_view option = args[i];
        if (option == "--trace") {  // the one option without a value
            options.trace = true;
            // --trace has no value, so the decrement and the loop's += 2 advance by one. For
            // "--trace --port COM3 read 5 10", i goes 0, 1, 3, and the command is found at index
            // 3.
            --i;
            continue;
        }
        // The value is taken as given, even when it starts with "--"; an option repeated later
        // overrides the earlier one.
        if (i + 1 >= args.size()) return "missing value after " + std::string(option);
        std::string_view value = args[i + 1];
        if (option == "--port") {
            if (value.empty()) return "--port wants a port";
            options.port = value;
        } else if (option == "--baud") {
            if (!ParseLineBaud(value, options.baud))
                return "unsupported baud rate '" + std::string(value) + "'";
            // baudGiven tells a command that --baud was written out rather than left at 9600;
            // flash uses it to refuse a speed other than the boot loader's when there is no
            // --confirm.
            options.baudGiven = true;
        } else if (option == "--format") {
            if (!ParseLineFormat(value, options.format)) return "--format wants 0, 1, 2 or 3";
        } else if (option == "--delay-ms") {
            // The wait for an answer may be 0 up to 60000 ms; a value outside that range, or one
            // that is not a number, is a usage error.
            if (!ParseNumber(value, 0, 60000, options.delayMs))
                return "--delay-ms wants milliseconds from 0 to 60000";
        } else {
            return "unknown option " + std::string(option);
        }
    }
    // next is set before the checks below, but Run reads it only when no problem is returned.
    next = i;
    // The port is checked before the command, so "velmora-cli echo 5" reports the missing --port
    // rather than a missing command.
    if (options.port.empty()) return "--port is required";
    if (i >= args.size()) return "a command is required";
    return {};
}

int Run(int argc, char** argv) {
    // argv[0] is left out, so args[0] is the first word the user typed; the views point into argv,
    // which stays valid until main returns.
    const Args args(argv + 1, argv + argc);
    // --help and --version count only when they stand alone. With anything after them they reach
    // ParseLineOptions and are refused as an unknown option.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("velmora-cli %s\n%s", ProgramVersion(), kLicenceNotice);
        return kExitOk;
    }
    // A local command is recognised only as the very first word, so it takes no leading options.
    // "--port COM3 files" is refused at the unknown-command check below. A line command named
    // first, as in "echo 5", falls through and gets "--port is required".
    if (!args.empty()) {
        if (const CommandEntry* c = FindCommand(args[0]); c && c->local)
            return c->local(Args(args.begin() + 1, args.end()));
    }
    LineOptions options;
    std::size_t next = 0;
    if (std::string problem = ParseLineOptions(args, options, next); !problem.empty())
        return UsageError(problem);
    // When ParseLineOptions returns no problem, next is below args.size(), so args[next] exists.
    const CommandEntry* c = FindCommand(args[next]);
    if (!c || !c->line) return UsageError("unknown command '" + std::string(args[next]) + "'");
    // Only the words after the command go to it; the cast gives the iterator offset a signed type.
    return c->line(options, Args(args.begin() + static_cast<long>(next) + 1, args.end()));
}

}  // namespace

// The usage is printed in sections: the line-command head, each local command's synopsis, the line
// commands' lines, the shared notes, each local command's section, then the exit statuses. Within
// each section, kCommands' order sets the order.
void PrintUsage(std::FILE* to) {
    std::fputs(
        "usage: velmora-cli --port COMn|/dev/...|tcp://host:port [--baud B] [--format F]\n"
        "                   [--delay-ms D] [--trace] COMMAND\n",
        to);
    for (const CommandEntry& c : kCommands)
        if (c.synopsis) std::fputs(c.synopsis, to);
    std::fputs("       velmora-cli --help | --version\n", to);
    std::fputs("commands:\n", to);
    for (const CommandEntry& c : kCommands)
        if (c.line) std::fputs(c.usage, to);
    std::fputs(
        "REG is decimal or 0x-hexadecimal, CODE a parameter code such as b0.20.\n"
        "Defaults: --baud 9600, --format 0 (0 8N1, 1 8E1, 2 8O1, 3 8N2), --delay-ms 100.\n"
        "--trace prints each exchange on standard error: time, port, request -> answer,\n"
        "response ms, verdict; before them, a note when the port's USB adapter holds\n"
        "answers back longer than 2 ms (its latency timer).\n"
        "COMn is looked up in ports.ini of the program directory, then among the serial devices.\n",
        to);
    // The local commands' sections come after the notes on REG, the defaults and --trace, which
    // concern line commands.
    for (const CommandEntry& c : kCommands)
        if (c.local) std::fputs(c.usage, to);
    std::fputs(
        "Exit status: 0 success, 1 the port, the exchange or the operation failed,\n"
        "2 usage error (plant diff: also a station that could not be read), 3 flash\n"
        "programmed and rebooted the converter, not confirmed.\n",
        to);
}

}  // namespace velmora::cli

// Run's result becomes the process's exit status: kExitOk, kExitFailed, kExitUsage or the code a
// command returns.
int main(int argc, char** argv) {
    return velmora::cli::Run(argc, argv);
}
