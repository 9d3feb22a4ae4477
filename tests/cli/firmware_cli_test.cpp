// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli's firmware commands as a script runs them: the image's CRC, the files both
// commands refuse, and whole updates against the simulator's boot loader with their exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/param_value.h"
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
    Outcome o;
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
    const std::string empty = File("empty.hex", HexRecord(test::kHexEndOfFile, 0, {}) + "\n");
    const std::string highBank =
        File("high.hex", HexRecord(test::kHexExtendedLinear, 0, {1, 0xC1}) + "\n" +
                             HexRecord(test::kHexData, 0, {1}) + "\n");
    // Sparse: its size costs no disk.
    const std::string huge = File("huge.hex", "");
    std::filesystem::resize_file(huge, kMaxHexFileBytes + 1);
    const std::string tooLarge = huge + " is 16777217 bytes long";
    const std::string noBytes = " holds no byte for the flash an update programs";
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
         "velmora-cli: flash runs at 38400 bit/s only; --baud is the converter's own speed for "
         "--confirm"},
        // A refused file ends the run before the port is even opened.
        {{"--port", "/nonexistent/tty", "flash", bad}, 1, "velmora-cli: " + bad + ", line 2: "},
        {{"--port", "/nonexistent/tty", "flash", good, nothing},
         1,
         "velmora-cli: " + nothing + " holds no byte for the flash an update programs"},
        // hex-crc refuses what flash refuses, for the same reasons.
        {{"hex-crc", good, empty}, 1, "velmora-cli: " + empty + noBytes},
        {{"--port", "/nonexistent/tty", "flash", empty}, 1, "velmora-cli: " + empty + noBytes},
        {{"hex-crc", nothing}, 1, "velmora-cli: " + nothing + noBytes},
        {{"hex-crc", huge}, 1, "velmora-cli: " + tooLarge},
        {{"--port", "/nonexistent/tty", "flash", huge}, 1, "velmora-cli: " + tooLarge},
        {{"hex-crc", "/dev/null"}, 1, "velmora-cli: Cannot open /dev/null: Not a regular file"},
        {{"--port", "/nonexistent/tty", "flash", "/dev/null"},
         1,
         "velmora-cli: Cannot open /dev/null: Not a regular file"},
        {{"hex-crc", highBank},
         1,
         "velmora-cli: " + highBank + ", line 1: extended linear address 0x01C1"},
        // Good files whose image lacks region 2: nothing is erased.
        {{"--port", "/nonexistent/tty", "flash", good},
         1,
         "velmora-cli: The image holds no byte for region 2"},
        {{"--port", "/dev/null", "flash", good, "--confirm"},
         2,
         "velmora-cli: --confirm wants the converter's address (1..247)"},
        {{"--port", "/dev/null", "flash", good, "--confirm", "5", "--confirm", "6"},
         2,
         "velmora-cli: --confirm is given once"},
        {{"--port", "/dev/null", "flash", good, "--confirm", "248"},
         2,
         "velmora-cli: --confirm wants the converter's address (1..247)"},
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
    // The boot loader listens at 38400 bit/s in the converter's own character format.
    test::SimProcess sim(
        {"--boot-no-pacing", "--quiet", "--baud", "19200", "--format", "1", "--address", "7"},
        10000, log);
    ASSERT_TRUE(sim.ok()) << sim.error();

    FirmwareImage image;
    for (std::uint32_t a = kRegion1Start; a < kRegion1End; ++a)
        image.Set(a, static_cast<std::uint8_t>(a * 7 >> 2));
    for (std::uint32_t a = kRegion2Start; a < kRegion2End; ++a)
        image.Set(a, static_cast<std::uint8_t>(a * 13 >> 3));
    const std::string r1 = File("r1.hex", test::HexTextOf(image, {{kRegion1Start, kRegion1End}}));
    const std::string r2 = File("r2.hex", test::HexTextOf(image, {{kRegion2Start, kRegion2End}}));
    // Each answer may be as late as a busy machine makes it; an answer ends its wait at its
    // last byte, so the long wait costs nothing.
    Outcome o =
        Cli({"--port", sim.slavePath(), "--format", "1", "--delay-ms", "2000", "flash", r1, r2});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.err.find("Erasing sector 71 of 71\nErase Flash Successfully!\n"), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("Programming block 228 of 2272 (10 %), about "), std::string::npos)
        << o.err;
    // Nothing is left at the end: no estimate.
    EXPECT_NE(o.err.find("Programming block 2272 of 2272 (100 %)\n"
                         "Program Flash Successfully!\nRebooted.\n"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_NE(test::ReadBytes(log).find("crc ok"), std::string::npos);
    EXPECT_EQ(test::ReadBytes(log).find("while the boot loader has the line"), std::string::npos)
        << test::ReadBytes(log);
    const std::string dump = dir_.dir() + "dump.bin";
    test::Control(sim, "flash-dump " + dump);
    WriteCrcBlock(image, FirmwareCrc32(image));
    const std::string flash = test::ReadBytes(dump);
    ASSERT_EQ(flash.size(), kFlashBytes);
    for (auto [first, end] : {std::pair{kRegion1Start, kRegion1End}, {kRegion2Start, kRegion2End}})
        EXPECT_TRUE(std::equal(
            image.data().begin() + (first - kFlashStart),
            image.data().begin() + (end - kFlashStart),
            reinterpret_cast<const std::uint8_t*>(flash.data()) + (first - kFlashStart)));

    // Every block answered, but the converter looked for where it is not: programmed and
    // rebooted, not confirmed.
    o = Cli({"--port", sim.slavePath(), "--baud", "19200", "--format", "1", "--delay-ms", "2000",
             "flash", r1, r2, "--confirm", "8"});
    EXPECT_EQ(o.exit, 3) << o.err;
    EXPECT_NE(o.err.find("Program Flash Successfully!\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("velmora-cli: programmed and rebooted, not confirmed: The converter did "
                         "not answer within 15 s at address 8, 19200 bit/s, Even,8,1."),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.out, "");

    // A boot loader that does not answer: exit 1 with the reason.
    test::Control(sim, "silent on");
    o = Cli({"--port", sim.slavePath(), "--format", "1", "--delay-ms", "50", "flash", r1, r2});
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.err.find("velmora-cli: The boot loader did not answer the connect frame (3 tries)"),
              std::string::npos)
        << o.err;
}

// A boot loader that never answers region 2: the run completes, and only the converter coming
// back makes it a success. Over TCP, so that each unanswered block costs only the region 2
// answer wait.
// A boot loader that programs region 2 without answering: 2048 answers do not come, so each
// run waits them out. The two runs are cases of their own so that they can run side by side.
class SilentRegion2Test : public FirmwareCliTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        FirmwareImage image;
        for (std::uint32_t a = kRegion1Start; a < kRegion2End; ++a)
            image.Set(a, static_cast<std::uint8_t>(a * 5 >> 1));
        hex_ = File("fw.hex", test::HexTextOf(image, {{kRegion1Start, kRegion1End},
                                                      {kRegion2Start, kRegion2End}}));
    }
    // The long answer wait of the other runs: region 2 keeps its own short one, or the run
    // would take 2048 times it.
    Outcome Flash(std::vector<std::string> extra) {
        std::vector<std::string> args{"--port", sim_.slavePath(), "--delay-ms",
                                      "2000",   "flash",          hex_};
        args.insert(args.end(), extra.begin(), extra.end());
        return Cli(args);
    }

    std::string log_ = dir_.dir() + "sim.log";
    test::SimProcess sim_{
        {"--tcp", "0", "--boot-no-pacing", "--boot-silent-region2", "--quiet", "--address", "7"},
        10000,
        log_};
    std::string hex_;
};

TEST_F(SilentRegion2Test, WithoutConfirmationTheUpdateIsNotCalledGood) {
    const Outcome o = Flash({});
    EXPECT_EQ(o.exit, 3) << o.err;
    EXPECT_NE(o.err.find("Program Flash done, but 2048 of 2048 blocks of region 2 went "
                         "unanswered"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("velmora-cli: programmed and rebooted, not confirmed: 2048 blocks of "
                         "region 2 went unanswered"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_NE(test::ReadBytes(log_).find("crc ok"), std::string::npos);
}

TEST_F(SilentRegion2Test, TheConverterComingBackConfirmsTheUpdate) {
    const std::string version = VersionText(std::to_string(test::SimRegister(sim_, "0x0D11")));
    ASSERT_EQ(version.size(), 5u);
    const Outcome o = Flash({"--confirm", "7"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.err.find("Looking for the converter at address 7, 9600 bit/s, N,8,1.\n"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.out, "The converter answers again with firmware " + version + ".\n");
}

}  // namespace
}  // namespace velmora
