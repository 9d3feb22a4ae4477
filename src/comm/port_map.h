// COM port numbers on Linux. ports.ini in the program directory maps numbers to lines
// (section "Ports", "COM5=/dev/ttyUSB0" or "COM20=tcp://gateway.local:4001"); serial devices
// present but not in the map get the smallest free numbers in natural name order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct PortEntry {
    int number = 0;
    std::string name;    // "COM<number>"
    std::string device;  // "/dev/...", another path, or "tcp://host:port"
};

// Every port, sorted by number: the program directory's ports.ini and /sys/class/tty.
std::vector<PortEntry> ListPorts();

// The same from an explicit map file and device class folder (tests use their own).
// Devices are the entries of sysClassTty named ttyS*, ttyUSB*, ttyACM* or ttyAMA* that have a
// "device" link; a ttyS* whose "type" reads 0 has no UART behind it and is left out.
std::vector<PortEntry> ListPorts(const std::string& portsFile, const std::string& sysClassTty);

// The device of port COM<number>; empty when there is no such port.
std::string PortDevice(int number);

// The number of a port name "COMn" (letters in any case, n >= 1); 0 when it is not one.
int PortNumberOfName(std::string_view name);

// What the operator typed as a port: "COMn" through the port list, anything else is already
// a device string. Empty when a COM number is not known.
std::string ResolvePort(std::string_view port);

}  // namespace velmora
