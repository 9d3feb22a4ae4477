// SPDX-License-Identifier: GPL-3.0-or-later
// A master nobody here wrote reads the simulator: what it prints must be the simulator's
// registers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "base/text.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using test::SimProcess;

constexpr const char* kMbpoll = "/usr/bin/mbpoll";

// Runs one poll of holding registers; returns register -> value as mbpoll printed them.
std::map<unsigned, unsigned> PollWithMbpoll(const std::string& device, int address, unsigned first,
                                            int count, std::string& output) {
    std::string cmd =
        Format("%s -m rtu -b 9600 -P none -0 -1 -t 4:hex -o 2 -a %d -r %u -c %d %s 2>&1", kMbpoll,
               address, first, count, device.c_str());
    std::map<unsigned, unsigned> values;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return values;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        output += line;
        unsigned reg = 0, value = 0;
        // Lines of values look like "[3073]: \t0x01B8".
        if (std::sscanf(line, "[%u]: 0x%x", &reg, &value) == 2) values[reg] = value;
    }
    pclose(p);
    return values;
}

TEST(SimPeer, MbpollReadsTheSimulatorsRegisters) {
    if (access(kMbpoll, X_OK) != 0) GTEST_SKIP() << "mbpoll is not installed";
    SimProcess sim({"--address", "7", "--model", "407"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // Registers outside the parameter groups, with values that show byte order and all 16 bits.
    const unsigned block = 0x0E00;
    const unsigned blockValues[] = {0x0000, 0x0001, 0x1234, 0x8000, 0xFFFF};
    for (unsigned i = 0; i < 5; ++i)
        ASSERT_EQ(sim.Command(Format("set %u %u", block + i, blockValues[i])), "ok");

    struct Case {
        unsigned first;
        int count;
    };
    // Identity, status, parameters of the factory table (b1.04..b1.08), and the block.
    const Case cases[] = {{0x0C01, 1}, {0x0D11, 1}, {0x5000, 1},
                          {0x0104, 5}, {block, 5},  {block + 3, 2}};
    for (const Case& c : cases) {
        std::string out;
        std::map<unsigned, unsigned> got =
            PollWithMbpoll(sim.slavePath(), 7, c.first, c.count, out);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(c.count)) << out;
        for (unsigned reg = c.first; reg < c.first + c.count; ++reg) {
            ASSERT_TRUE(got.count(reg)) << Format("0x%04X missing\n", reg) << out;
            EXPECT_EQ("ok " + std::to_string(got[reg]), sim.Command(Format("get %u", reg)))
                << Format("register 0x%04X", reg);
        }
    }
}

}  // namespace
}  // namespace velmora
