// SPDX-License-Identifier: GPL-3.0-or-later
#include "control.h"

#include "base/text.h"
#include "comm/modbus.h"
#include "drive_control.h"
#include "options.h"
#include "simulator.h"

namespace velmora::sim {
namespace {

std::string Ok(const std::string& text = "") {
    return text.empty() ? "ok" : "ok " + text;
}
std::string Fail(const std::string& text) {
    return "error " + text;
}

std::optional<int> Number(std::string_view text, long lo, long hi) {
    std::optional<long long> v = ParseWholeNumber(text, lo, hi);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

}  // namespace

std::string ExecuteControl(std::string_view line, Simulator& sim) {
    std::string trimmed = Trim(line);
    // "@5 get 0x100" runs "get 0x100" on the converter at address 5. The first converter is
    // selected again afterwards, whether the command succeeded or not.
    if (!trimmed.empty() && trimmed.front() == '@') {
        // "@ADDR command": the command acts on the converter at ADDR, this once.
        const std::size_t blank = trimmed.find(' ');
        // The substring skips the '@', so its length is one less than the blank's position. With
        // no blank, the whole rest is taken as the address.
        const std::string at = trimmed.substr(1, blank == std::string::npos ? blank : blank - 1);
        std::optional<int> address = Number(at, 1, 247);
        if (!address) return Fail("bad address '" + at + "'");
        if (!sim.Select(*address)) return Fail("no converter at address " + at);
        std::string reply = blank == std::string::npos
                                ? Fail("a command is wanted after @" + at)
                                : ExecuteControl(std::string_view(trimmed).substr(blank), sim);
        sim.SelectFirst();
        return reply;
    }
    std::vector<std::string> w = SplitSkipEmpty(trimmed, ' ');
    if (w.empty()) return Fail("empty command");
    // The drive commands are tried first. Only when ExecuteDriveControl returns nothing do the
    // commands below get their turn.
    sim.drive().Advance(Clock::now());  // what the control line sees is the motor as it is now
    if (std::optional<std::string> reply = ExecuteDriveControl(w, sim)) return *reply;
    const std::string& cmd = w[0];
    const std::size_t args = w.size() - 1;

    if (cmd == "get" && args == 1) {
        std::optional<int> reg = velmora::ParseRegister(w[1]);
        if (!reg) return Fail("bad register '" + w[1] + "'");
        std::optional<std::uint16_t> v =
            sim.converter().registers().Get(static_cast<std::uint16_t>(*reg));
        if (!v) return Fail(Format("no register 0x%04X", *reg));
        return Ok(std::to_string(*v));
    }
    if (cmd == "set" && args == 2) {
        std::optional<int> reg = velmora::ParseRegister(w[1]);
        if (!reg) return Fail("bad register '" + w[1] + "'");
        std::optional<int> v = Number(w[2], 0, 0xFFFF);
        if (!v) return Fail("bad value '" + w[2] + "' (0..65535)");
        sim.converter().registers().Set(static_cast<std::uint16_t>(*reg),
                                        static_cast<std::uint16_t>(*v));
        return Ok();
    }
    if (cmd == "silent" && args == 1 && (w[1] == "on" || w[1] == "off")) {
        sim.SetSilent(w[1] == "on");
        return Ok();
    }
    // "late-ms" is matched before the fault names. Its value is a delay of 0 to 60000 ms, whereas
    // every other fault takes a count of 0 to 1000000.
    if (cmd == "fault" && args == 2) {
        if (w[1] == "late-ms") {
            std::optional<int> ms = Number(w[2], 0, 60000);
            if (!ms) return Fail("bad delay '" + w[2] + "'");
            sim.SetLateMs(*ms);
            return Ok();
        }
        std::optional<Fault> f = FaultOfName(w[1]);
        if (!f) return Fail("unknown fault '" + w[1] + "'");
        std::optional<int> n = Number(w[2], 0, 1000000);
        if (!n) return Fail("bad count '" + w[2] + "'");
        sim.faults().Set(*f, *n);
        return Ok();
    }
    if (cmd == "model" && args == 1) {
        std::optional<int> code = Number(w[1], 0, 0xFFFF);
        if (!code) return Fail("bad model code '" + w[1] + "'");
        sim.converter().SetModel(*code);
        return Ok();
    }
    if (cmd == "version" && args == 1) {
        Status s = sim.SelectVersion(w[1]);
        if (!s) return Fail(s.error());
        return Ok();
    }
    if (cmd == "stats" && args == 0) {
        const Stats& s = sim.stats();
        return Ok(Format("requests %ld answers %ld bad-crc %ld other-station %ld busy %ld",
                         s.requests, s.answers, s.badCrc, s.otherStation, s.ignoredBusy));
    }
    // The path is taken from the raw line after the command word, not from the split words, so a
    // path with blanks stays whole.
    if (cmd == "flash-dump" && args >= 1) {
        Status dumped = sim.boot().Dump(Trim(Trim(line).substr(cmd.size())));
        return dumped ? Ok() : Fail(dumped.error());
    }
    if (cmd == "quit" && args == 0) {
        sim.Quit();
        return Ok("bye");
    }
    // An unknown command word, or a known one with the wrong number of arguments, ends here.
    return Fail("unknown command '" + std::string(Trim(line)) + "'");
}

}  // namespace velmora::sim
