// SPDX-License-Identifier: GPL-3.0-or-later
// COM port numbers on Linux. ports.ini in the program directory maps numbers to lines
// (section "Ports", "COM5=/dev/ttyUSB0" or "COM20=tcp://gateway.local:4001"); serial devices
// present but not in the map get the smallest free numbers in natural name order. A USB adapter
// mapped by its stable name ("COM5=/dev/serial/by-id/usb-Maker_Product_Serial-if00-port0")
// keeps its number when plugged in again or in another order; the device its link leads to
// takes no number of its own.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmora {

struct PortEntry {
    int number = 0;
    std::string name;    // "COM<number>"
    std::string device;  // "/dev/...", another path, or "tcp://host:port"
};

// The ports of a map file and a device class folder.
struct PortMap {
    std::vector<PortEntry> ports;  // usable ports, sorted by number
    // COM numbers the map file names without a usable device, and why; no device present
    // takes their number.
    std::map<int, std::string> unusable;
    // Why the map file, which exists, cannot be trusted: it names no port at all (a misspelt
    // section, for one), a line of [Ports] is not COMn, or a COMn is named twice; empty
    // otherwise. While it is set, no COM number is resolved: the operator meant the file to
    // say where the ports are.
    std::string problem;
};

// The program directory's ports.ini and /sys/class/tty.
PortMap ReadPortMap();
// The same from an explicit map file and device class folder (tests use their own). A map
// file may start with a UTF-8 byte-order mark; it is then read as UTF-8, else as GB18030.
// Devices are the entries of sysClassTty named ttyS*, ttyUSB*, ttyACM* or ttyAMA* that have a
// "device" link; a ttyS* whose "type" reads 0 has no UART behind it and is left out.
PortMap ReadPortMap(const std::string& portsFile, const std::string& sysClassTty);

// Every usable port, sorted by number.
std::vector<PortEntry> ListPorts();
std::vector<PortEntry> ListPorts(const std::string& portsFile, const std::string& sysClassTty);

// The device of port COM<number>, or why there is none (not a known port, named by the map
// file without a usable device, or the map file names no port at all).
Result<std::string> FindPortDevice(const PortMap& map, int number);
Result<std::string> FindPortDevice(int number);

// The device of port COM<number>; empty when there is none.
std::string PortDevice(int number);

// The number of a port name "COMn" (letters in any case, n >= 1); 0 when it is not one.
int PortNumberOfName(std::string_view name);

// What the operator typed as a port: "COMn" through FindPortDevice, anything else is already a
// device string.
Result<std::string> ResolvePort(std::string_view port);

}  // namespace velmora
