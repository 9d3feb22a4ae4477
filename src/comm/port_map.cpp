// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/port_map.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/files.h"
#include "base/text.h"
#include "comm/usb_adapter.h"
#include "data/ini_file.h"
#include "program/app_state.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// A name counts as a serial device only when one of these prefixes is followed directly by a
// digit. "ttyUSB3" qualifies; "ttyS" alone and "ttySx" do not.
constexpr std::string_view kDeviceKinds[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA"};
constexpr const char* kSysClassTty = "/sys/class/tty";

// The kind prefix of a device name ("ttyUSB" of "ttyUSB3"); empty when it is none of ours.
std::string_view KindOf(std::string_view name) {
    // When several kinds fit, the longest one wins, so a kind is never cut short by a shorter
    // prefix of it.
    std::string_view best;
    for (std::string_view kind : kDeviceKinds) {
        if (name.size() > kind.size() && name.substr(0, kind.size()) == kind &&
            name[kind.size()] >= '0' && name[kind.size()] <= '9' && kind.size() > best.size())
            best = kind;
    }
    return best;
}

// Natural order: by kind, then by the number after it (ttyS2 before ttyS10).
bool NaturalLess(const std::string& a, const std::string& b) {
    // Kinds compare as text: ttyACM, then ttyAMA, then ttyS, then ttyUSB. Within a kind the number
    // after the prefix decides, so ttyS2 (2) comes before ttyS10 (10). Equal numbers fall back to
    // the whole name.
    std::string_view ka = KindOf(a), kb = KindOf(b);
    if (ka != kb) return ka < kb;
    long long na = LeadingInt(std::string_view(a).substr(ka.size()));
    long long nb = LeadingInt(std::string_view(b).substr(kb.size()));
    if (na != nb) return na < nb;
    return a < b;
}

// True only when the first line of the entry's "type" file can be read and trims to "0". A missing
// or unreadable file keeps the device in the list.
bool HasNoUart(const fs::path& entry) {
    std::ifstream in(entry / "type");
    std::string type;
    return in && std::getline(in, type) && Trim(type) == "0";
}

std::vector<std::string> PresentDevices(const std::string& sysClassTty) {
    std::vector<std::string> names;
    std::error_code ec;
    // Errors are passed in through error codes, so an unreadable folder or a failing step ends the
    // listing quietly with whatever was gathered.
    for (fs::directory_iterator it(sysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::string_view kind = KindOf(name);
        if (kind.empty()) continue;
        std::error_code e2;
        // An entry with no "device" link is skipped. So is one whose check fails.
        if (!fs::exists(it->path() / "device", e2)) continue;
        if (kind == "ttyS" && HasNoUart(it->path())) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

// A by-id link ("/dev/serial/by-id/usb-...") names the device it leads to, so that device
// takes no number of its own, even while the adapter is unplugged.
std::string Canonical(const std::string& path) {
    return ResolveDeviceLinks(path);
}

}  // namespace

// Examples: "com7" gives 7. "COM", "COM5a" and "COM0" give 0. So does any number above 1000000,
// which also keeps the cast to int in range.
int PortNumberOfName(std::string_view name) {
    if (name.size() < 4 || !EqualsIgnoreCase(name.substr(0, 3), "COM")) return 0;
    std::string_view digits = name.substr(3);
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    long long n = LeadingInt(digits);
    return n >= 1 && n <= 1000000 ? static_cast<int>(n) : 0;
}

PortMap ReadPortMap(const std::string& portsFile, const std::string& sysClassTty) {
    PortMap result;
    std::set<int> used;
    std::set<std::string> mapped;
    // A map file that cannot be read is a problem only when it exists. A missing file just lets
    // every present device be numbered automatically.
    Result<std::string> bytes = ReadIniFile(portsFile);
    std::error_code ec;
    if (!bytes && fs::exists(portsFile, ec)) result.problem = bytes.error();
    if (bytes) {
        // A file that starts with the UTF-8 byte-order mark is UTF-8; otherwise GB18030.
        const bool utf8 =
            std::string_view(*bytes).substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark;
        IniFile map = IniFile::Parse(*bytes, utf8 ? IniEncoding::Utf8 : IniEncoding::Gb18030);
        // A line that is not COMn, or a COMn named twice, makes the whole map doubtful: skipping
        // it would hand its number to whatever device is present.
        std::string doubtful;
        auto doubt = [&](const std::string& why) {
            doubtful += (doubtful.empty() ? "" : " ") + why;
        };
        // Each [Ports] line reserves its number before anything else is decided. A malformed name
        // or a repeated number only adds to the doubt and is skipped.
        for (const auto& [key, value] : map.Entries("Ports")) {
            const std::string name = Trim(key);
            int number = PortNumberOfName(name);
            std::string device = Trim(value);
            if (number == 0) {
                doubt(Format("%s: \"%s\" in [Ports] is not a port name such as COM5.",
                             portsFile.c_str(), name.c_str()));
                continue;
            }
            if (used.count(number)) {
                doubt(Format("%s names COM%d twice.", portsFile.c_str(), number));
                continue;
            }
            // The number is reserved before the empty-device check, so a COMn named without a
            // device still keeps automatic numbering from handing its number to a present device.
            used.insert(number);
            if (device.empty()) {
                result.unusable[number] =
                    Format("%s names COM%d without a device.", portsFile.c_str(), number);
                continue;
            }
            // The device is recorded both as written and as its resolved link target. A present
            // /dev/ttyUSB0 that a by-id link leads to is then found in the set and takes no second
            // number.
            mapped.insert(device);
            mapped.insert(Canonical(device));
            result.ports.push_back({number, Format("COM%d", number), device});
        }
        // A doubtful line outweighs an empty map. Either way the ports are still listed, but
        // FindPortDevice refuses every number while the problem is set.
        if (!doubtful.empty())
            result.problem = doubtful;
        else if (used.empty())
            result.problem = portsFile +
                             " names no port: it needs a section [Ports] with lines such as "
                             "COM5=/dev/ttyUSB0.";
    }
    // Present devices that no map line covers take the smallest free numbers, in natural order.
    // Example: with COM1 and COM3 mapped, ttyS0 and ttyUSB0 get COM2 and COM4.
    int next = 1;
    for (const std::string& name : PresentDevices(sysClassTty)) {
        std::string device = "/dev/" + name;
        if (mapped.count(device) || mapped.count(Canonical(device))) continue;
        while (used.count(next))
            ++next;
        used.insert(next);
        result.ports.push_back({next, Format("COM%d", next), device});
    }
    // Mapped and automatic entries were appended separately, so one sort by number merges them.
    std::sort(result.ports.begin(), result.ports.end(),
              [](const PortEntry& a, const PortEntry& b) { return a.number < b.number; });
    return result;
}

// The map file and device folder are read afresh on every call, and so is every lookup built on
// it, so a plugged-in adapter shows up on the next call.
PortMap ReadPortMap() {
    return ReadPortMap(AppState::Get().Paths().portsFile, kSysClassTty);
}

std::vector<PortEntry> ListPorts(const std::string& portsFile, const std::string& sysClassTty) {
    return ReadPortMap(portsFile, sysClassTty).ports;
}

std::vector<PortEntry> ListPorts() {
    return ReadPortMap().ports;
}

// The problem is checked first, so a doubtful map refuses even a number it lists. Next come
// numbers named without a device, then the listed ports.
Result<std::string> FindPortDevice(const PortMap& map, int number) {
    if (!map.problem.empty()) return Error{map.problem};
    if (auto it = map.unusable.find(number); it != map.unusable.end()) return Error{it->second};
    for (const PortEntry& p : map.ports)
        if (p.number == number) return p.device;
    return Error{Format("COM%d is not a known port.", number)};
}

Result<std::string> FindPortDevice(int number) {
    return FindPortDevice(ReadPortMap(), number);
}

std::string PortDevice(int number) {
    Result<std::string> device = FindPortDevice(number);
    // Any refusal, and its reason, collapses to an empty string here.
    return device ? *device : std::string();
}

Result<std::string> ResolvePort(std::string_view port) {
    if (int number = PortNumberOfName(port)) return FindPortDevice(number);
    return std::string(port);
}

}  // namespace velmora
