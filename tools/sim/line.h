// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's side of the line: a pseudo-terminal master, or a TCP socket that carries the
// same RTU frames as a serial device server would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "wire_time.h"

namespace velmora::sim {

class Line {
  public:
    virtual ~Line() = default;
    // What the program opens: the slave path, or tcp://127.0.0.1:<port>.
    virtual const std::string& Path() const = 0;
    // The descriptor to wait on for input (POLLIN).
    virtual int Fd() const = 0;
    // Appends what has arrived to bytes; false when the line is broken for good.
    virtual bool Receive(std::vector<std::uint8_t>& bytes) = 0;
    // True when the line settings the program applied equal ours, as far as they can be seen.
    virtual bool SettingsMatch(const LineFormat& own) const = 0;
    // Writes what the line takes now; returns the count written, -1 when the line is broken.
    virtual long Send(const std::uint8_t* bytes, std::size_t count) = 0;
};

// A pseudo-terminal pair set to raw mode at our own settings. With a link path, a symlink to
// the slave is made there (a stale one is replaced) and removed when the line goes.
Result<std::unique_ptr<Line>> OpenPtyLine(const LineFormat& own, const std::string& link);

// A TCP listener on 127.0.0.1 (port 0: any free port), one client at a time.
Result<std::unique_ptr<Line>> OpenTcpLine(int port);

}  // namespace velmora::sim
