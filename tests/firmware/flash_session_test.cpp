// SPDX-License-Identifier: GPL-3.0-or-later
// Firmware updates against the simulator's boot loader: whole runs compared with the flash it
// ends up with and confirmed by the converter coming back, answers that do not come (judged in
// region 1, counted in region 2), cancelling, the connect after an interrupted run, and the
// line's state around the frames, and a line pulled out under a step.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/text.h"
#include "comm/line_state.h"
#include "comm/modbus.h"
#include "comm/pty_pair.h"
#include "comm/serial_port.h"
#include "data/param_value.h"
#include "firmware/boot_exchange.h"
#include "firmware/firmware_crc.h"
#include "firmware/flash_session.h"
#include "firmware/hex_file.h"
#include "firmware/update_confirmation.h"
#include "support/files.h"
#include "support/hex_records.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Control;
using test::SimProcess;

constexpr int kModbusBaud = 9600;  // the simulator's Modbus speed; its boot loader is at 38400
// A simulator descheduled on a busy machine may answer long after the boot loader's own wait.
// An answer ends its wait at its last byte, so only the answers that never come cost it.
constexpr std::chrono::milliseconds kLongWait{2000};

class FlashSessionTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SerialPort().Close();
        ResponseDelayMs = 0;
    }

    // A simulator and the line open to it at its Modbus speed, as a connection leaves it.
    void Start(std::vector<std::string> args) {
        args.push_back("--quiet");
        sim_ = std::make_unique<SimProcess>(args, 10000, log_);
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        ASSERT_TRUE(SerialPort().OpenDevice(sim_->slavePath(), kModbusBaud, 0));
    }

    Bytes Dump() {
        const std::string path = (dir_.path() / "dump.bin").string();
        Control(*sim_, "flash-dump " + path);
        const std::string bytes = test::ReadBytes(path);
        return Bytes(bytes.begin(), bytes.end());
    }

    // A firmware file covering the whole flash but one hole, read back as the program reads it.
    FirmwareImage LoadTestFirmware() {
        FirmwareImage source;
        std::uint32_t x = 12345;
        for (std::uint32_t a = kFlashStart; a < kFlashEnd; ++a) {
            x = x * 1103515245 + 12345;
            source.Set(a, static_cast<std::uint8_t>(x >> 16));
        }
        const std::string path = (dir_.path() / "firmware.hex").string();
        test::WriteBytes(path,
                         test::HexTextOf(source, {{kFlashStart, 0xC20000}, {0xC20400, kFlashEnd}}));
        FirmwareImage image;
        Result<HexLoad> load = LoadHexFile(path, image);
        EXPECT_TRUE(load.ok()) << load.error();
        return image;
    }

    // Connect, erase, program and reboot with the test firmware; the simulator's flash must end
    // as it was outside the two regions and as the image with its CRC block inside them.
    void FlashAndCompare() {
        const Bytes before = Dump();
        ASSERT_EQ(before.size(), kFlashBytes);
        const FirmwareImage image = LoadTestFirmware();

        std::array<int, 4> last{}, totals{};
        FlashProgress progress;
        progress.advanced = [&](FlashStep step, int done, int total) {
            const int s = static_cast<int>(step);
            EXPECT_EQ(done, last[s] + 1);
            last[s] = done;
            totals[s] = total;
        };
        FlashSession session{kLongWait};
        // The simulator answers region 2: its answers, however late, never meet the next frame.
        session.SetRegion2AnswerWait(kLongWait);
        Status s = session.Connect(progress);
        ASSERT_TRUE(s.ok()) << s.error();
        s = session.Erase(progress);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(session.sequence(), 71);  // 0 to 70 went to the erase frames
        s = session.Program(image, progress);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(session.sequence(), (71 + 2272) % 256);
        s = session.Reboot(progress);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(last, (std::array<int, 4>{1, 71, 2272, 1}));
        EXPECT_EQ(totals, last);

        FirmwareImage expected = image;
        WriteCrcBlock(expected, FirmwareCrc32(expected));
        Bytes want(expected.data());
        for (std::uint32_t a = kFlashStart; a < kFlashEnd; ++a) {
            bool programmed = (a >= kRegion1Start && a < kRegion1End) || a >= kRegion2Start;
            if (!programmed) want[a - kFlashStart] = before[a - kFlashStart];
        }
        const Bytes after = Dump();
        ASSERT_EQ(after.size(), want.size());
        auto diff = std::mismatch(after.begin(), after.end(), want.begin());
        EXPECT_TRUE(diff.first == after.end())
            << Format("first difference at 0x%06X",
                      static_cast<unsigned>(kFlashStart + (diff.first - after.begin())));
        const std::string log = test::ReadBytes(log_);
        EXPECT_NE(log.find("crc ok"), std::string::npos) << log;
        // Nothing but boot frames reached the boot loader while it had the line.
        EXPECT_EQ(log.find("while the boot loader has the line"), std::string::npos) << log;

        // Rebooted, the converter answers Modbus again at its own speed, with its version.
        Result<std::string> version = ConfirmUpdate({1, kModbusBaud, 0});
        ASSERT_TRUE(version.ok()) << version.error();
        EXPECT_EQ(*version, VersionText(std::to_string(test::SimRegister(*sim_, "0x0D11"))));
        EXPECT_EQ(version->size(), 5u);
    }

    test::ScratchDir dir_{"velmora-flash"};
    const std::string log_ = (dir_.path() / "sim.log").string();
    std::unique_ptr<SimProcess> sim_;
};

TEST_F(FlashSessionTest, AWholeUpdateEndsInTheSimulatorsFlash) {
    ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}));
    FlashAndCompare();
}

// About two minutes: every frame and answer at its wire time, as on a real line.
TEST_F(FlashSessionTest, AWholeUpdateAtTheWireTimes) {
    ASSERT_NO_FATAL_FAILURE(Start({"--baud", std::to_string(kModbusBaud)}));
    FlashAndCompare();
}

TEST_F(FlashSessionTest, AnAnswerThatDoesNotComeEndsTheStep) {
    struct Case {
        const char* what;
        FlashStep step;
        int dropAnswer;  // counted from the step's first frame
        std::string error;
    };
    const Case cases[] = {
        {"erase, a sector of region 2", FlashStep::kErase, 10,
         "Erase Flash Failure! Sector 0xC12000: 0 of 12 answer bytes came."},
        {"program, a block of region 1", FlashStep::kProgram, 100,
         "Program Flash Failure! Block 0xC0B180: 0 of 12 answer bytes came."},
        {"program, the last block of region 1", FlashStep::kProgram, 224,
         "Program Flash Failure! Block 0xC0EF80: 0 of 12 answer bytes came."},
        {"reboot", FlashStep::kReboot, 1, "Reboot Failure! 0 of 12 answer bytes came."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}));
        int done = 0;
        FlashProgress progress;
        progress.advanced = [&](FlashStep step, int d, int) {
            if (step == c.step) done = d;
        };
        FlashSession session{kLongWait};
        ASSERT_TRUE(session.Connect().ok());
        if (c.step == FlashStep::kProgram) {
            ASSERT_TRUE(session.Erase().ok());
        }
        Control(*sim_, "fault drop " + std::to_string(c.dropAnswer));
        Status s = c.step == FlashStep::kErase     ? session.Erase(progress)
                   : c.step == FlashStep::kProgram ? session.Program(FirmwareImage(), progress)
                                                   : session.Reboot(progress);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error(), c.error);
        EXPECT_EQ(done, c.dropAnswer - 1);  // nothing went on after the missing answer
        SerialPort().Close();
    }
}

// The adapter pulled out in the middle of a step (the simulator ends): the step ends at the
// next frame, not after its answer's wait, and fails with why, also in region 2 where missing
// answers are otherwise borne; the line is closed.
TEST_F(FlashSessionTest, APulledLineEndsTheStepAtOnceAsAFailure) {
    struct Case {
        const char* what;
        FlashStep step;
        int pullAfter;  // frames of the step answered before the plug is pulled
        const char* error;
    };
    const Case cases[] = {
        {"erase", FlashStep::kErase, 5, "Erase Flash Failure! Sector 0xC0D000: "},
        {"program, region 2", FlashStep::kProgram, 300, "Program Flash Failure! Block 0xC12600: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}));
        FlashSession session{kLongWait};
        ASSERT_TRUE(session.Connect().ok());
        if (c.step == FlashStep::kProgram) {
            ASSERT_TRUE(session.Erase().ok());
        }
        int done = 0;
        std::chrono::steady_clock::time_point pulled{};
        FlashProgress progress;
        progress.advanced = [&](FlashStep, int d, int) {
            done = d;
            if (d != c.pullAfter) return;
            sim_->Stop();
            pulled = std::chrono::steady_clock::now();
        };
        const std::string path = sim_->slavePath();
        Status s = c.step == FlashStep::kErase ? session.Erase(progress)
                                               : session.Program(LoadTestFirmware(), progress);
        EXPECT_LT(std::chrono::steady_clock::now() - pulled, std::chrono::seconds(1));
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error(), c.error + ("The serial adapter " + path + " was removed."));
        EXPECT_TRUE(session.lineFailed());
        EXPECT_EQ(done, c.pullAfter);
        EXPECT_FALSE(SerialPort::IsOpen());
        SerialPort().Close();
    }
}

// Boot loaders answer region 2 late or not at all: a missing or short answer there is counted
// and the run goes on to the CRC block.
TEST_F(FlashSessionTest, Region2AnswersThatDoNotComeAreCountedAndTheRunGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}));
    FlashSession session{kLongWait};
    // Only the dropped and cut answers may count, however late the others come.
    session.SetRegion2AnswerWait(kLongWait);
    ASSERT_TRUE(session.Connect().ok());
    ASSERT_TRUE(session.Erase().ok());
    int done = 0;
    FlashProgress progress;
    progress.advanced = [&](FlashStep, int d, int) { done = d; };
    // The answers to blocks 1000 and 2000 of the run are dropped, the one to block 1500 is cut
    // short: all three in region 2.
    Control(*sim_, "fault drop 1000");
    Control(*sim_, "fault truncate 1500");
    Status s = session.Program(FirmwareImage(), progress);
    Control(*sim_, "fault drop 0");
    Control(*sim_, "fault truncate 0");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(done, 2272);
    EXPECT_EQ(session.unansweredBlocks(), 3);
    EXPECT_EQ(session.sequence(), (71 + 2272) % 256);
    EXPECT_EQ(ProgramEndText(session.unansweredBlocks()),
              "Program Flash done, but 3 of 2048 blocks of region 2 went unanswered: the "
              "converter coming back after Reboot tells whether the update took.");
    EXPECT_EQ(ProgramEndText(0), "Program Flash Successfully!");
}

// A boot loader that answers region 2, if late, is waited for: a frame sent into its answer
// would collide with it on the line. Only one that leaves several blocks in a row unanswered
// gets the short wait, and the ordinary one again as soon as it answers.
TEST_F(FlashSessionTest, Region2AnswersThatComeLateAreWaitedFor) {
    ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}));
    FlashSession session{kLongWait};
    ASSERT_TRUE(session.Connect().ok());
    ASSERT_TRUE(session.Erase().ok());
    // Every 40th answer comes 4 short waits late.
    const auto late = 4 * kRegion2AnswerWait;
    Control(*sim_, "fault late-ms " + std::to_string(late.count()));
    Control(*sim_, "fault late 40");
    Status s = session.Program(FirmwareImage());
    Control(*sim_, "fault late 0");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(session.unansweredBlocks(), 0);
    EXPECT_EQ(session.sequence(), (71 + 2272) % 256);
}

// Right after an interrupted run the boot loader may still be sending an old answer: Connect
// waits for the line to fall silent, drops what came, and tries again when an old answer
// drowned its own.
TEST_F(FlashSessionTest, ConnectDrainsTheLineAndTriesAgain) {
    struct Case {
        int lateMs;  // how late the old answer comes after its frame
        int tries;   // connect frames it takes
    };
    // 10 ms: the silence waited for outlasts it (by 40 ms, for a loaded machine). 300 ms: it comes
    // after the first connect frame, which the boot loader, still holding the old answer, did not
    // take.
    const Case cases[] = {{10, 1}, {300, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lateMs);
        ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}));
        FlashSession session{kLongWait};
        ASSERT_TRUE(session.Connect().ok());
        EXPECT_EQ(session.connectTries(), 1);
        // An erase frame whose answer comes late and is never collected: the run was
        // interrupted.
        Control(*sim_, "fault late-ms " + std::to_string(c.lateMs));
        Control(*sim_, "fault late 1");
        const BootFrame erase = EraseFrame(0, 0xC08000);
        ASSERT_EQ(SerialPort().Write(erase.data(), static_cast<int>(erase.size())),
                  static_cast<int>(erase.size()));
        Control(*sim_, "fault late 0");
        Status s = session.Connect();
        EXPECT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(session.connectTries(), c.tries);
        SerialPort().Close();
    }

    // A boot loader that does not answer gets three tries.
    ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}));
    Control(*sim_, "silent on");
    FlashSession session{std::chrono::milliseconds(50)};
    Status s = session.Connect();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(),
              "The boot loader did not answer the connect frame (3 tries): 0 of 30 answer bytes "
              "came.");
    EXPECT_EQ(session.connectTries(), 3);
}

// The end of an old answer still trickling in: the connect frame waits until the line has
// been silent, as a boot loader still sending takes no frame. The far end is the test's own.
TEST_F(FlashSessionTest, ConnectWaitsForTheEndOfAnAnswerStillComing) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(SerialPort().OpenDevice(pty.slavePath(), kModbusBaud, 0));
    std::atomic<int> takenWhileSending{0};
    std::thread farEnd([&] {
        // A byte each 5 ms for 300 ms, far less than the silence Connect waits for.
        for (int i = 0; i < 60; ++i) {
            pty.Send({0x55});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            takenWhileSending += static_cast<int>(pty.Receive(64, 0).size());
        }
        const std::size_t frameLength = ConnectFrame().size();
        if (pty.Receive(frameLength, 5000).size() == frameLength)
            pty.Send(Bytes(kConnectAnswerLength, 0x11));
    });
    FlashSession session{kLongWait};
    Status s = session.Connect();
    farEnd.join();
    EXPECT_EQ(takenWhileSending.load(), 0) << "the connect frame went out under the old answer";
    EXPECT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(session.connectTries(), 1);
}

// Only the converter answering again tells that the update took: a converter rebooted with an
// erased flash stays in its boot loader, and one looked for at another address is not found.
TEST_F(FlashSessionTest, AConverterThatDoesNotComeBackIsNotConfirmed) {
    ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}));
    ResponseDelayMs = 50;
    // Before any update, at a wrong address.
    Result<std::string> version = ConfirmUpdate({9, kModbusBaud, 0}, std::chrono::seconds(1));
    ASSERT_FALSE(version.ok());
    EXPECT_EQ(version.error(),
              "The converter did not answer within 1 s at address 9, 9600 bit/s, N,8,1. Check "
              "that these are the converter's address and line settings, and the cable. A "
              "converter that stays silent may still be in its boot loader: Connect, Erase, "
              "Program and Reboot again.");

    FlashSession session{kLongWait};
    ASSERT_TRUE(session.Connect().ok());
    ASSERT_TRUE(session.Erase().ok());
    ASSERT_TRUE(session.Reboot().ok());
    EXPECT_NE(test::ReadBytes(log_).find("crc bad"), std::string::npos);
    version = ConfirmUpdate({1, kModbusBaud, 0}, std::chrono::seconds(1));
    ASSERT_FALSE(version.ok());
    EXPECT_NE(version.error().find("did not answer within 1 s at address 1, 9600 bit/s"),
              std::string::npos)
        << version.error();
}

TEST_F(FlashSessionTest, CancellingStopsBeforeTheNextFrame) {
    ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}));
    std::atomic<bool> cancel{false};
    int done = 0;
    FlashProgress progress;
    progress.cancel = &cancel;
    progress.advanced = [&](FlashStep, int d, int) {
        done = d;
        if (d == 5) cancel = true;
    };
    FlashSession session{kLongWait};
    ASSERT_TRUE(session.Connect().ok());
    Status s = session.Erase(progress);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "Erase Flash Failure! Cancelled before the sector at 0xC0D000.");
    EXPECT_EQ(done, 5);
}

TEST_F(FlashSessionTest, ConnectNeedsAnOpenLineAndTheBootLoadersAnswer) {
    FlashSession session{kLongWait};
    Status s = session.Connect();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "The port is not open.");

    ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}));
    Control(*sim_, "silent on");
    session.SetAnswerWait(std::chrono::milliseconds(50));
    s = session.Connect();
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("0 of 30 answer bytes came"), std::string::npos) << s.error();
    session.SetAnswerWait(kLongWait);
    // The line was brought to the boot loader's speed and stays open.
    {
        auto lock = LockLine();
        EXPECT_EQ(CurrentLine().baudRate, kBootBaudRate);
    }
    Control(*sim_, "silent off");
    s = session.Connect();
    EXPECT_TRUE(s.ok()) << s.error();
}

// An answer that comes after its frame was given up must not pass for the next frame's.
TEST_F(FlashSessionTest, ALateAnswerIsDrainedBeforeTheNextFrame) {
    ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}));
    ASSERT_TRUE(UseBootSpeed().ok());
    Result<Bytes> answer = ExchangeBootFrame(ConnectFrame(), kConnectAnswerLength, kLongWait);
    ASSERT_TRUE(answer.ok() && answer->size() == 30u);

    // An erase frame whose answer nobody collects: it waits in the input.
    const BootFrame erase = EraseFrame(0, 0xC08000);
    ASSERT_EQ(SerialPort().Write(erase.data(), static_cast<int>(erase.size())),
              static_cast<int>(erase.size()));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SerialPort().QueuedBytes() < kBootAnswerLength &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(SerialPort().QueuedBytes(), kBootAnswerLength);

    answer = ExchangeBootFrame(ConnectFrame(), kConnectAnswerLength, kLongWait);
    ASSERT_TRUE(answer.ok());
    ASSERT_EQ(answer->size(), 30u);
    EXPECT_EQ((*answer)[2], 30 - 8) << "the erase frame's answer was taken";
}

}  // namespace
}  // namespace velmora
