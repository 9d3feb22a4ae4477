// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"
#include "comm/modbus.h"

namespace velmora::sim {

// The usage printed for --help and, after the error line, for option and version errors in main.
std::string UsageText() {
    return "usage: velmora-sim [--address A[,B|C-D]...] [--baud 9600|19200|38400] [--format 0..3]\n"
           "                   [--model CODE] [--version NAME] [--turnaround MS] [--latency MS]\n"
           "                   [--link PATH] [--tcp PORT] [--drop N] [--corrupt N]\n"
           "                   [--truncate N] [--late N] [--late-ms MS] [--wrong-address N]\n"
           "                   [--db PATH] [--quiet] [--boot-no-pacing] [--boot-silent-region2]\n"
           "                   [--max-block N] [--no-block-reads] [--stuck REG]...\n"
           "       velmora-sim --help | --version\n"
           "  A KVD7700 converter on a pseudo-terminal (or a TCP port): prints\n"
           "  'ready <path>' and then answers Modbus RTU requests at its own line settings.\n"
           "  Formats: 0 8N1, 1 8E1, 2 8O1, 3 8N2. Fault options act on every N-th answer.\n"
           "  --address 1,2,5-8 puts a converter at each address on the line, each with its\n"
           "  own registers, motor and faults (the options apply to each); only the one\n"
           "  addressed answers. '@ADDR' before a control line picks the converter it acts\n"
           "  on (without it, the first); the boot loader is the first converter's, and\n"
           "  'stats' counts the whole line.\n"
           "  --version NAME is the simulated firmware (default: the first of the factory\n"
           "  database); --version alone prints the version of this program.\n"
           "  --max-block N: reads of more than N registers get exception 0x03;\n"
           "  --no-block-reads: reads of several parameter registers get exception 0x02;\n"
           "  --stuck REG: writes to REG (code or number) are acknowledged, the value stays.\n"
           "  --latency MS holds each answer back by MS before its first byte, as the\n"
           "  latency timer of a USB serial adapter does (default 0).\n"
           "  Control lines on stdin: get REG, set REG VALUE, silent on|off,\n"
           "  fault drop|corrupt|truncate|late|wrong-address N, fault late-ms MS,\n"
           "  model CODE, version NAME, stats, quit; and for the motor:\n"
           "  input N on|off, trip CODE [ramp], commands.\n"
           "  Boot loader: connect, erase, program and reboot frames at 38400 bit/s (own\n"
           "  format); its flash starts as an old firmware of 0x5A bytes with a matching\n"
           "  CRC block; 'crc ok' or 'crc bad' on the log at a reboot. After 'crc ok' the\n"
           "  converter answers Modbus again at its own settings; after 'crc bad' the boot\n"
           "  loader keeps the line. It refuses, with a line on the log and no answer,\n"
           "  frames it cannot take (below 0xC08000 and the sector 0xC0F000 included), and\n"
           "  logs bytes that come while it has the line but make no boot frame.\n"
           "  --boot-no-pacing sends its answers at once, without the wire times and the\n"
           "  turnaround (for quick tests).\n"
           "  --boot-silent-region2 programs the blocks of region 2 (0xC10000..0xC4FFFF)\n"
           "  but never answers them, as some boot loaders do.\n"
           "  Control: flash-dump PATH writes its flash (0xC00000..0xC4FFFF) to a file.\n"
           "\n"
           "  The converter drives a motor. It takes the command word (register 0x4000) and\n"
           "  the frequency set-point (0x4001, Hz x 100) only while b1.00 = 5 and b1.02 = 2\n"
           "  (frequency and run commands over the line); under any other source they are\n"
           "  answered and ignored. Command word bits: 0x80 valid, 0x01 run, 0x02 jog,\n"
           "  0x04 reverse, 0x08 stop, 0x20 fault reset (0x81 runs forward, 0x88 stops,\n"
           "  0x82 jogs, 0x80 releases the jog, 0xA0 resets a fault). The output frequency\n"
           "  ramps to the set-point (within b1.07..b1.06) with the acceleration and\n"
           "  deceleration times b1.08 and b1.09 per b1.05 (jog: S3.00 with S3.01, S3.02).\n"
           "  Status word 0x5000: 0x01 reverse, 0x02 running, 0x04 jogging,\n"
           "  0x08 accelerating, 0x10 decelerating, 0x80 fault, fault code in the high byte.\n"
           "  Registers 0x0D00..0x0D14 follow the motor: output and set frequency and speed,\n"
           "  voltage, current, power, DC bus, inputs X1..X5 (0x0D0C), relay outputs,\n"
           "  module temperature, firmware versions, carrier frequency. A register changed\n"
           "  with 'set' keeps its value until the motor changes it.\n"
           "  input N on|off   digital input XN (1..5) active or inactive\n"
           "  trip CODE [ramp] converter fault CODE (1..255): the output stops at once\n"
           "                   (with 'ramp' it runs down on the deceleration ramp, reported\n"
           "                   running with the fault bit); Fault Reset (0xA0) clears it,\n"
           "                   the motor stays stopped until the next Run\n"
           "  commands         the words written to 0x4000 and 0x4001 since the last\n"
           "                   'commands', e.g. 'ok 0x4001=0x0DDE 0x4000=0x0081'\n"
           "  ('fault' spoils answers on the line; 'trip' is a fault of the converter.)\n";
}

namespace {

// The bounds are inclusive; on failure out is left as it was, and the error names the option and
// the text.
Status NumberInRange(std::string_view option, std::string_view text, long lo, long hi, int& out) {
    std::optional<long long> v = ParseWholeNumber(text, lo, hi);
    if (!v)
        return Error{std::string(option) + " wants a number from " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ", not '" + std::string(text) + "'"};
    out = static_cast<int>(*v);
    return {};
}

}  // namespace

// '1,5-7' gives 1, 5, 6, 7 in that order; an address given twice, even through overlapping ranges
// as in '1-3,2', is refused.
Result<std::vector<int>> ParseAddressList(std::string_view text) {
    std::vector<int> addresses;
    auto bad = [&](std::string_view why) {
        return Error{"--address wants addresses 1..247 or ranges A-B separated by commas, not '" +
                     std::string(text) + "' (" + std::string(why) + ")"};
    };
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        // When no comma follows, comma is npos, so the length comma - from runs past the end and
        // substr takes the rest of the text.
        const std::string_view item = text.substr(from, comma - from);
        const std::size_t dash = item.find('-');
        // Without a dash, substr(0, npos) is the whole item and last equals first; with a dash,
        // each side must be a number from 1 to 247.
        std::optional<long long> first = ParseWholeNumber(item.substr(0, dash), 1, 247);
        std::optional<long long> last = dash == std::string_view::npos
                                            ? first
                                            : ParseWholeNumber(item.substr(dash + 1), 1, 247);
        if (!first || !last) return bad("'" + std::string(item) + "'");
        // '7-5' is refused rather than read as 5..7.
        if (*last < *first) return bad("a range runs upwards");
        // Ranges expand in ascending order, and each address is checked against all those kept so
        // far, a linear search over at most 247.
        for (long long a = *first; a <= *last; ++a) {
            if (std::find(addresses.begin(), addresses.end(), a) != addresses.end())
                return bad(Format("address %lld twice", a));
            addresses.push_back(static_cast<int>(a));
        }
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return addresses;
}

// Flags without a value are handled first; every other option takes the next word as its value,
// even one starting with '--'. The first bad option ends parsing with its error.
Result<SimOptions> ParseOptions(int argc, const char* const* argv) {
    SimOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string_view opt = argv[i];
        if (opt == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (opt == "--boot-no-pacing") {
            o.bootNoPacing = true;
            continue;
        }
        if (opt == "--boot-silent-region2") {
            o.bootSilentRegion2 = true;
            continue;
        }
        if (opt == "--no-block-reads") {
            o.blockReads = false;
            continue;
        }
        // An option in the last position with no value fails here, including '--version' when
        // other arguments are present.
        if (i + 1 >= argc) return Error{"missing value after " + std::string(opt)};
        // ++i consumes the value, so the loop resumes at the next option.
        std::string_view val = argv[++i];
        // Each branch below leaves s as success or sets an error, and the check after the chain
        // returns it.
        Status s;
        if (opt == "--address") {
            Result<std::vector<int>> addresses = ParseAddressList(val);
            // A later --address replaces an earlier one rather than adding to it.
            if (addresses)
                o.addresses = *addresses;
            else
                s = Error{addresses.error()};
        } else if (opt == "--baud") {
            s = NumberInRange(opt, val, 0, 1000000, o.baud);
            // The range check first catches words that are not numbers; after it, only the three
            // rates are taken.
            if (s && o.baud != 9600 && o.baud != 19200 && o.baud != 38400)
                s = Error{"--baud wants 9600, 19200 or 38400"};
        } else if (opt == "--format") {
            // 0..3 index the formats 8N1, 8E1, 8O1 and 8N2, as in the table in main.
            s = NumberInRange(opt, val, 0, 3, o.format);
        } else if (opt == "--model") {
            // The model code may be any 16-bit value.
            s = NumberInRange(opt, val, 0, 0xFFFF, o.model);
        } else if (opt == "--version") {
            // The name is stored even when its length is wrong, but the error check after the
            // chain returns first.
            if (val.size() != 5) s = Error{"--version wants a five-character version name"};
            o.version = val;
        } else if (opt == "--turnaround") {
            s = NumberInRange(opt, val, 0, 60000, o.turnaroundMs);
        } else if (opt == "--latency") {
            s = NumberInRange(opt, val, 0, 1000, o.latencyMs);
        } else if (opt == "--link") {
            // An explicit empty path is refused; leaving out --link means no symlink.
            if (val.empty()) s = Error{"--link wants a path"};
            o.link = val;
        } else if (opt == "--tcp") {
            // Port 0 asks for any free port.
            s = NumberInRange(opt, val, 0, 65535, o.tcpPort);
        } else if (opt == "--drop") {
            // 0 turns a fault off; N spoils every N-th answer, as counted by FaultPlan.
            s = NumberInRange(opt, val, 0, 1000000, o.faults.drop);
        } else if (opt == "--corrupt") {
            s = NumberInRange(opt, val, 0, 1000000, o.faults.corrupt);
        } else if (opt == "--truncate") {
            s = NumberInRange(opt, val, 0, 1000000, o.faults.truncate);
        } else if (opt == "--late") {
            s = NumberInRange(opt, val, 0, 1000000, o.faults.late);
        } else if (opt == "--wrong-address") {
            s = NumberInRange(opt, val, 0, 1000000, o.faults.wrongAddress);
        } else if (opt == "--late-ms") {
            s = NumberInRange(opt, val, 0, 60000, o.lateMs);
        } else if (opt == "--db") {
            // The path is taken as given; without --db, main fills in its default.
            o.db = val;
        } else if (opt == "--max-block") {
            // At most 125, the default limit of Converter.
            s = NumberInRange(opt, val, 1, 125, o.maxBlock);
        } else if (opt == "--stuck") {
            // ParseRegister takes a parameter code or a register number; each --stuck adds one
            // register, so the option may repeat.
            std::optional<int> reg = ParseRegister(val);
            if (!reg)
                s = Error{"--stuck wants a parameter code or a register number, not '" +
                          std::string(val) + "'"};
            else
                o.stuck.push_back(*reg);
        } else {
            // An unknown option ends parsing at once, with its name.
            return Error{"unknown option " + std::string(opt)};
        }
        // The message is wrapped again so that the Result carries the same text.
        if (!s) return Error{s.error()};
    }
    // Checked after the loop, so the order of --tcp and --link does not matter.
    if (o.tcpPort >= 0 && !o.link.empty())
        return Error{"--link needs a pseudo-terminal, not --tcp"};
    // Options not given keep the defaults of SimOptions.
    return o;
}

}  // namespace velmora::sim
