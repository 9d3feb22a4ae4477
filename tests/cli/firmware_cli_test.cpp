// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli's firmware commands as a script runs them: the image's CRC, and a whole update
// against the simulator's boot loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/firmware_crc.h"
#include "firmware/hex_file.h"
#include "support/cli_process.h"
#include "support/files.h"
#include "support/hex_records.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using test::HexRecord;
using test::Outcome;
using test::RunCli;

class FirmwareCliTest : public ::testing::Test {
  protected:
    // A file of the scratch folder with this text.
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = (dir_.path() / name).string();
        test::WriteBytes(path, text);
        return path;
    }
    Outcome Cli(const std::vector<std::string>& args) { return RunCli(args, dir_.path().string()); }

    test::ScratchDir dir_{"velmora-fw-cli"};
};

TEST_F(FirmwareCliTest, HexCrcPrintsTheImagesCrc) {
    const std::string empty = File("empty.hex", HexRecord(test::kHexEndOfFile, 0, {}) + "\n");
    Outcome o = Cli({"hex-crc", empty});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, "register 0xB7F4E0A3\nfinal 0x480B1F5C\n");

    // Two files in order: the second overwrites the first where both carry bytes.
    FirmwareImage first, second;
    for (std::uint32_t a = kRegion1Start; a < kRegion1End; ++a)
        first.Set(a, 0x11);
    for (std::uint32_t a = 0xC0A000; a < 0xC0A100; ++a)
        second.Set(a, 0x22);
    const std::string a = File("a.hex", test::HexTextOf(first, {{kRegion1Start, kRegion1End}}));
    const std::string b = File("b.hex", test::HexTextOf(second, {{0xC0A000, 0xC0A100}}));
    FirmwareImage both = first;
    for (std::uint32_t x = 0xC0A000; x < 0xC0A100; ++x)
        both.Set(x, 0x22);
    const FirmwareCrc crc = FirmwareCrc32(both);
    char expected[64];
    std::snprintf(expected, sizeof expected, "register 0x%08X\nfinal 0x%08X\n", crc.crcRegister,
                  crc.finalCrc);
    o = Cli({"hex-crc", a, b});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, expected);
    EXPECT_NE(Cli({"hex-crc", b, a}).out, expected) << "the order of the files counts";
}

TEST_F(FirmwareCliTest, RefusedFilesAndUsageErrors) {
    const std::string good = File("good.hex", HexRecord(test::kHexData, 0x8000, {1, 2, 3}) + "\n");
    const std::string bad = File("bad.hex", "\n" + HexRecord(test::kHexData, 0x8000, {1}) + "0\n");
    // Good records, none of them for the flash: programmed, it would send an image of zeros.
    const std::string nothing = File("nothing.hex", ":020000040000FA\n");
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;  // the start of what is on standard error
    };
    const Case cases[] = {
        {{"hex-crc", good, bad}, 1, "velmora-cli: " + bad + ", line 2: "},
        {{"hex-crc", good, dir_.dir() + "none.hex"},
         1,
         "velmora-cli: Cannot open " + dir_.dir() + "none.hex: "},
        {{"hex-crc"}, 2, "velmora-cli: hex-crc wants one or more HEX files"},
        {{"--port", "/dev/null", "hex-crc", good}, 2, "velmora-cli: unknown command 'hex-crc'"},
        {{"--port", "/dev/null", "flash"}, 2, "velmora-cli: flash wants one or more HEX files"},
        {{"flash", good}, 2, "velmora-cli: --port is required"},
        {{"--port", "/dev/null", "--baud", "9600", "flash", good},
         2,
         "velmora-cli: flash runs at 38400 bit/s only"},
        // A refused file ends the run before the port is even opened.
        {{"--port", "/nonexistent/tty", "flash", bad}, 1, "velmora-cli: " + bad + ", line 2: "},
        {{"--port", "/nonexistent/tty", "flash", good, nothing},
         1,
         "velmora-cli: " + nothing + " holds no byte for the flash an update programs"},
        // A directory opens without error and reads as no text: as a file it holds nothing.
        {{"hex-crc", dir_.path().string()},
         1,
         "velmora-cli: Cannot open " + dir_.path().string() + ": Is a directory"},
        {{"--port", "/nonexistent/tty", "flash", dir_.path().string()},
         1,
         "velmora-cli: Cannot open " + dir_.path().string() + ": Is a directory"},
    };
    for (const Case& c : cases) {
        Outcome o = Cli(c.args);
        EXPECT_EQ(o.exit, c.exit) << c.args.back() << ": " << o.err;
        EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST_F(FirmwareCliTest, FlashUpdatesTheSimulator) {
    const std::string log = dir_.dir() + "sim.log";
    test::SimProcess sim({"--boot-no-pacing", "--quiet"}, 10000, log);
    ASSERT_TRUE(sim.ok()) << sim.error();

    FirmwareImage image;
    for (std::uint32_t a = kRegion2Start; a < kRegion2End; ++a)
        image.Set(a, static_cast<std::uint8_t>(a * 13 >> 3));
    const std::string hex = File("fw.hex", test::HexTextOf(image, {{kRegion2Start, kRegion2End}}));
    // Each answer may be as late as a busy machine makes it; an answer ends its wait at its
    // last byte, so the long wait costs nothing.
    Outcome o = Cli({"--port", sim.slavePath(), "--delay-ms", "2000", "flash", hex});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.err.find("Erase Flash Successfully!\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("program 2272/2272\nProgram Flash Successfully!\nreboot 1/1\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(test::ReadBytes(log).find("crc ok"), std::string::npos);
    EXPECT_EQ(test::ReadBytes(log).find("while the boot loader has the line"), std::string::npos)
        << test::ReadBytes(log);
    const std::string dump = dir_.dir() + "dump.bin";
    test::Control(sim, "flash-dump " + dump);
    WriteCrcBlock(image, FirmwareCrc32(image));
    const std::string flash = test::ReadBytes(dump);
    ASSERT_EQ(flash.size(), kFlashBytes);
    EXPECT_TRUE(std::equal(
        image.data().begin() + (kRegion2Start - kFlashStart), image.data().end(),
        reinterpret_cast<const std::uint8_t*>(flash.data()) + (kRegion2Start - kFlashStart)));

    // A boot loader that does not answer: exit 1 with the reason.
    test::Control(sim, "silent on");
    o = Cli({"--port", sim.slavePath(), "flash", hex});
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.err.find("velmora-cli: The boot loader did not answer the connect frame"),
              std::string::npos)
        << o.err;
}

}  // namespace
}  // namespace velmora
