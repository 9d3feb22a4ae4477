// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/usb_adapter.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/text.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Guards the one AdapterPaths object that Paths() holds; CurrentAdapterPaths and SetAdapterPaths
// each take this lock around their read or write of it.
std::mutex g_pathsMutex;

AdapterPaths& Paths() {
    static AdapterPaths paths;
    return paths;
}

// ::ioctl takes variable arguments, so its address does not fit IoctlFn; this fixed three-argument
// wrapper does, and it is what the one-argument RequestLowLatency passes.
int SystemIoctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}

}  // namespace

std::string ResolveDeviceLinks(const std::string& device) {
    std::error_code ec;
    // canonical fails when a link on the way leads nowhere, as for an unplugged adapter; only then
    // is the chain followed by hand.
    if (fs::path p = fs::canonical(device, ec); !ec) return p.string();
    // An adapter unplugged leaves its by-id link dangling, or gone: follow what is there.
    fs::path p = device;
    // At most 16 hops, so a loop of links still ends. A relative target counts from the link's own
    // folder: /dev/serial/by-id/x pointing at ../../ttyUSB0 gives /dev/ttyUSB0 after
    // lexically_normal. read_symlink fails on a path that is no link or is missing, which ends the
    // walk at that path.
    for (int hops = 0; hops < 16; ++hops) {
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = (target.is_absolute() ? target : p.parent_path() / target).lexically_normal();
    }
    return p.string();
}

AdapterPaths CurrentAdapterPaths() {
    // Returns a copy made under the lock, so the caller keeps consistent paths even if
    // SetAdapterPaths runs meanwhile.
    std::lock_guard lock(g_pathsMutex);
    return Paths();
}

void SetAdapterPaths(AdapterPaths paths) {
    std::lock_guard lock(g_pathsMutex);
    Paths() = std::move(paths);
}

LowLatency RequestLowLatency(int fd, IoctlFn ioctlFn) {
    serial_struct settings{};
    if (ioctlFn(fd, TIOCGSERIAL, &settings) != 0) return LowLatency::kRefused;
    // Already set: granted without writing the settings back.
    if (settings.flags & ASYNC_LOW_LATENCY) return LowLatency::kGranted;
    settings.flags |= ASYNC_LOW_LATENCY;
    if (ioctlFn(fd, TIOCSSERIAL, &settings) != 0) return LowLatency::kRefused;
    return LowLatency::kGranted;
}

LowLatency RequestLowLatency(int fd) {
    return RequestLowLatency(fd, SystemIoctl);
}

std::string KernelTtyName(const std::string& device) {
    return fs::path(ResolveDeviceLinks(device)).filename().string();
}

std::optional<int> AdapterLatencyTimerMs(const std::string& device) {
    const std::string name = KernelTtyName(device);
    // Empty for a path ending in a separator, which names no folder under usb-serial/devices.
    if (name.empty()) return std::nullopt;
    std::ifstream in(fs::path(CurrentAdapterPaths().sysRoot) / "bus/usb-serial/devices" / name /
                     "latency_timer");
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    // A value that is not a whole number from 0 to 255 counts as no timer, the same as a missing
    // file.
    std::optional<long long> ms = ParseWholeNumber(Trim(text), 0, 255);
    if (!ms) return std::nullopt;
    return static_cast<int>(*ms);
}

std::string LatencyTimerNote(const std::string& port, const std::string& device, int timerMs) {
    // The limit itself needs no note: 2 ms gives an empty string, 3 ms a note.
    if (timerMs <= kLatencyTimerLimitMs) return {};
    const std::string name = KernelTtyName(device);
    // Worked cost: a 16 ms timer gives 300 * 16 / 1000 = 4.8 s for an upload, printed with one
    // decimal.
    return Format(
        "The adapter of %s (%s) holds received bytes for up to %d ms before passing them on "
        "(its latency timer): every exchange takes up to %d ms longer, a %d-parameter upload "
        "up to %.1f s. Lower it to 1 ms: as root, echo 1 > "
        "/sys/bus/usb-serial/devices/%s/latency_timer, or for good with the udev rule of the "
        "manual (USB adapters).",
        port.c_str(), device.c_str(), timerMs, timerMs, kUploadExchangesForCost,
        kUploadExchangesForCost * timerMs / 1000.0, name.c_str());
}

std::string ByIdName(const std::string& device) {
    const std::string target = ResolveDeviceLinks(device);
    std::error_code ec;
    std::string found;
    // An error opening or stepping the folder, a missing folder included, ends the loop and leaves
    // whatever was found so far.
    for (fs::directory_iterator it(CurrentAdapterPaths().byIdFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Entries are resolved the same way as the device, so a dangling link that once led to the
        // same tty still matches.
        if (ResolveDeviceLinks(it->path().string()) != target) continue;
        std::string name = it->path().filename().string();
        // Several interfaces of one adapter have links of their own; the first by name is
        // stable from one listing to the next.
        if (found.empty() || name < found) found = name;
    }
    return found;
}

}  // namespace velmora
