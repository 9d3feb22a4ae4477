// SPDX-License-Identifier: GPL-3.0-or-later
// One complete reading of a converter's state for scripts and the trend chart: the status word and
// the monitoring registers, with the time it was taken; and the read of the monitoring registers
// 0x0D00..0x0D14 that the status page's poll shares.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "status/register_image.h"

namespace velmora {

// Reads the monitoring registers of one converter as one frame of 21 registers where it takes
// block reads that long, else as the two frames 0x0D00..0x0D0B and 0x0D0C..0x0D14. A long frame
// answered with an exception is read again as the two frames at once; when they are answered,
// that counts as a refusal, and after kBlockRefusalsToGiveUp refusals the converter is
// remembered as refusing block reads, as uploads remember it (under the same name), and read in
// two frames from then on. A long frame that is not answered at all is a failed read, not a
// refusal: a silent converter costs one exchange, not three.
class MonitorRead {
  public:
    // `converter`: the name its refusal of block reads is remembered under (the station's
    // table, as uploads use it).
    explicit MonitorRead(std::string converter = {});

    // Reads the registers of the converter at `address` into `image` (what came of them, and
    // the blocks marked read); true when all 21 came.
    bool Read(int address, RegisterImage& image);

  private:
    std::string converter_;
    int refusals_ = 0;
};

struct MonitorSample {
    std::chrono::system_clock::time_point time;
    RegisterImage image;  // complete: status word and both blocks read
};

// Reads the status word and the monitoring registers of the converter at `address` on the open
// line: a sample when all came, nothing otherwise.
std::optional<MonitorSample> ReadMonitorSample(int address, MonitorRead& monitor);

}  // namespace velmora
