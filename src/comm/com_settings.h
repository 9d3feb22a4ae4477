// SPDX-License-Identifier: GPL-3.0-or-later
// Line settings: the COMOption row of the User Database, the list of serial ports, and the
// choices of the communication settings dialog (port, baud rate, character format).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "comm/port_map.h"
#include "data/store.h"

namespace velmora {

// Baud-rate choices in list order; COMOption.Baudrate is the index into it.
inline constexpr std::array<int, 3> kBaudRates = {9600, 19200, 38400};

// The baud rate of a stored index (an index outside the list gives 9600).
int BaudRateOfIndex(int index);
// The stored index of a baud rate: 1 for 19200, 2 for 38400, 0 for anything else.
int BaudIndexOf(int baudRate);

// How the device search shows a character format: "N,8,1", "Even,8,1", "Odd,8,1", "N,8,2";
// empty for a selector outside 0..3.
std::string_view FormatLabel(int format);

// The single COMOption row: port number, baud-rate index, character format.
struct ComOption {
    int interfaceNumber = 1;  // n of COMn
    int baudIndex = 0;        // into kBaudRates
    int format = 0;           // CharFormat 0..3
};

// Reads the row. A table without a row is reported (the row is never added by the program).
Result<ComOption> ReadComOption(Database& userDb);
// Updates the row in place.
Status WriteComOption(Database& userDb, const ComOption& option);

// The serial ports of the port map, sorted by number. None at all is reported to the operator
// with "No valid port!" and gives an error (already shown).
Result<std::vector<PortEntry>> ListSerialPorts();

// Ports ordered by the number of their names ("COM12" -> 12), ascending; equal numbers keep
// their order.
std::vector<PortEntry> SortPortsByNumber(std::vector<PortEntry> ports);

// How a port list shows a port: "COM3  (/dev/ttyUSB0)", and for a USB adapter with a stable
// name "COM3  (/dev/ttyUSB0, usb-Maker_Product_Serial-if00-port0)"; a port mapped to a by-id
// path shows the device it leads to now.
std::string PortListText(const PortEntry& port);

// What the settings dialog edits. Opening it preselects the stored port (or the first one
// when the stored port is gone), the stored baud rate and format, and sets CharFormat to that
// format at once; each format choice sets CharFormat at once too. Cancel puts CharFormat back
// to what it was before the dialog opened, so a cancelled dialog changes nothing.
class ComSettingsEdit {
  public:
    ComSettingsEdit(std::vector<PortEntry> ports, const ComOption& stored);

    const std::vector<PortEntry>& ports() const { return ports_; }
    int portIndex() const { return portIndex_; }
    int baudIndex() const { return baudIndex_; }
    int format() const { return format_; }

    void SelectPort(int index);
    void SelectBaud(int index);
    void SelectFormat(int format);

    // The settings chosen, for the Connection command to open the line with.
    struct Chosen {
        int portNumber = 0;
        int baudRate = 0;
        int format = 0;
    };
    // OK: stores the choice in COMOption and returns it. Fails without a port to choose.
    Result<Chosen> Accept(Database& userDb);
    // Cancel: CharFormat as it was before the dialog opened.
    void Cancel();

  private:
    std::vector<PortEntry> ports_;
    int portIndex_ = 0;
    int baudIndex_ = 0;
    int format_ = 0;
    int formatBefore_ = 0;
};

}  // namespace velmora
