// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's boot loader, spoken to frame by frame: when it has the line, what it
// refuses, and what its flash holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "firmware/boot_exchange.h"
#include "firmware/boot_frames.h"
#include "support/files.h"
#include "support/sim_process.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Control;
using test::SimProcess;

constexpr std::uint8_t kOldFirmware = 0x5A;  // what the simulator's flash holds at start

class BootLoaderTest : public testing::Test {
  protected:
    void Start(std::vector<std::string> args, int baud) {
        args.push_back("--quiet");
        sim_ = std::make_unique<SimProcess>(std::move(args), 10000, log_);
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        ASSERT_TRUE(SerialPort().OpenDevice(sim_->slavePath(), baud, 0));
        ResponseDelayMs = 100;
    }
    void TearDown() override {
        SerialPort().Close();
        ResponseDelayMs = 0;
    }

    // How many answer bytes a frame gets.
    int Answered(const BootFrame& frame, int expected = kBootAnswerLength) {
        Result<Bytes> answer = ExchangeBootFrame(frame, expected, kBootAnswerWait);
        EXPECT_TRUE(answer.ok()) << answer.error();
        return answer.ok() ? static_cast<int>(answer->size()) : -1;
    }

    Bytes Dump() {
        const std::string path = (dir_.path() / "dump.bin").string();
        Control(*sim_, "flash-dump " + path);
        const std::string bytes = test::ReadBytes(path);
        return Bytes(bytes.begin(), bytes.end());
    }

    // What the simulator logged since the last call, once it has taken every byte sent so far
    // (it reads the line before its control input).
    std::string NewLog() {
        sim_->Command("stats");
        const std::string log = test::ReadBytes(log_);
        std::string fresh = log.substr(std::min(logSeen_, log.size()));
        logSeen_ = log.size();
        return fresh;
    }

    test::ScratchDir dir_{"velmora-boot"};
    const std::string log_ = (dir_.path() / "sim.log").string();
    std::unique_ptr<SimProcess> sim_;
    std::size_t logSeen_ = 0;
};

TEST_F(BootLoaderTest, ModbusWaitsWhileTheBootLoaderHasTheLine) {
    // Modbus at the boot loader's own speed, so both hear every frame.
    ASSERT_NO_FATAL_FAILURE(Start({"--baud", "38400"}, 38400));
    EXPECT_TRUE(EchoTest(1));
    EXPECT_EQ(Answered(EraseFrame(0, 0xC08000)), 0) << "taken before a connect";
    EXPECT_EQ(Answered(ConnectFrame(), kConnectAnswerLength), kConnectAnswerLength);
    NewLog();
    // A Modbus request while the boot loader has the line goes unanswered, but not unnoticed.
    EXPECT_FALSE(EchoTest(1));
    EXPECT_NE(NewLog().find("bytes that make no boot frame while the boot loader has the line"),
              std::string::npos);
    EXPECT_EQ(Answered(RebootFrame()), kBootAnswerLength);
    EXPECT_TRUE(EchoTest(1));
    // Nothing was erased: the erase frame before the connect was not for it.
    const Bytes flash = Dump();
    ASSERT_EQ(flash.size(), kFlashBytes);
    EXPECT_EQ(flash[kRegion1Start - kFlashStart], kOldFirmware);
    // The firmware it started with is whole: its CRC block matches.
    const std::string log = test::ReadBytes(log_);
    EXPECT_NE(log.find("crc ok"), std::string::npos) << log;
    EXPECT_EQ(log.find("crc bad"), std::string::npos) << log;
}

TEST_F(BootLoaderTest, ListensAt38400Only) {
    ASSERT_NO_FATAL_FAILURE(Start({"--baud", "19200"}, 19200));
    EXPECT_EQ(Answered(ConnectFrame(), kConnectAnswerLength), 0);
    ASSERT_TRUE(UseBootSpeed().ok());
    EXPECT_EQ(Answered(ConnectFrame(), kConnectAnswerLength), kConnectAnswerLength);
    NewLog();
    // Modbus at its own speed is noise to the boot loader that has the line: logged.
    ASSERT_TRUE(SerialPort::Configure(19200, 0));
    EXPECT_FALSE(EchoTest(1));
    EXPECT_NE(NewLog().find("at other line settings while the boot loader has the line"),
              std::string::npos);
}

TEST_F(BootLoaderTest, RefusedFramesGetNoAnswerAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing"}, kBootBaudRate));
    const Bytes data(kBlockSize, 0x3C);
    BootFrame badChecksum = ProgramFrame(1, 0xC08000, data);
    badChecksum[20] ^= 0x01;
    struct Step {
        const char* what;
        BootFrame frame;
        int answer;
        const char* logged;  // the refusal on the simulator's log; nullptr for none
    };
    // In order: each step sees what the ones before left.
    const Step script[] = {
        {"connect", ConnectFrame(), kConnectAnswerLength, nullptr},
        {"a program before any erase", ProgramFrame(0, 0xC08000, data), 0,
         "refused to program 0xC08000: it was not erased"},
        {"an erase numbered 1 before the run", EraseFrame(1, 0xC08000), 0,
         "sequence number 1 before an erase run"},
        {"the first erase", EraseFrame(0, 0xC08000), kBootAnswerLength, nullptr},
        {"a block that was not erased", ProgramFrame(1, 0xC09000, data), 0,
         "refused to program 0xC09000: it was not erased"},
        {"a sequence number not due", ProgramFrame(2, 0xC08000, data), 0,
         "sequence number 2, 1 was due"},
        {"a wrong checksum", badChecksum, 0, "a frame with a wrong checksum"},
        {"the boot loader's own sector", EraseFrame(1, 0xC00000), 0,
         "refused to erase 0x1000 bytes at 0xC00000"},
        {"the sector between the regions", EraseFrame(1, 0xC0F000), 0,
         "refused to erase 0x1000 bytes at 0xC0F000"},
        {"a block between the regions", ProgramFrame(1, 0xC0F000, data), 0,
         "refused to program 0xC0F000"},
        {"an address inside a sector", EraseFrame(1, 0xC08100), 0,
         "refused to erase 0x1000 bytes at 0xC08100"},
        {"the block, numbered as due", ProgramFrame(1, 0xC08000, data), kBootAnswerLength, nullptr},
        {"the same block again", ProgramFrame(2, 0xC08000, data), 0,
         "refused to program 0xC08000: it was not erased"},
        {"the next block", ProgramFrame(2, 0xC08080, data), kBootAnswerLength, nullptr},
    };
    for (const Step& s : script) {
        const int expected = s.frame == ConnectFrame() ? kConnectAnswerLength : kBootAnswerLength;
        EXPECT_EQ(Answered(s.frame, expected), s.answer) << s.what;
        const std::string logged = NewLog();
        if (s.logged)
            EXPECT_NE(logged.find(std::string("velmora-sim: boot loader: ") + s.logged + "\n"),
                      std::string::npos)
                << s.what << ": " << logged;
        else
            EXPECT_EQ(logged, "") << s.what;
    }
    const Bytes flash = Dump();
    ASSERT_EQ(flash.size(), kFlashBytes);
    auto at = [&](std::uint32_t a) { return flash[a - kFlashStart]; };
    EXPECT_EQ(at(0xC08000), 0x3C);
    EXPECT_EQ(at(0xC080FF), 0x3C);
    EXPECT_EQ(at(0xC08100), 0xFF);  // erased, not programmed
    EXPECT_EQ(at(0xC08FFF), 0xFF);
    EXPECT_EQ(at(0xC09000), kOldFirmware);
    EXPECT_EQ(at(0xC00000), kOldFirmware);
    EXPECT_EQ(at(0xC0F000), kOldFirmware);

    EXPECT_EQ(sim_->Command("flash-dump /nonexistent/dir/dump.bin").rfind("error cannot write", 0),
              0u);
}

// Only a firmware whose CRC block matches is started: after "crc bad" the boot loader keeps the
// line, Modbus stays unanswered, and the boot loader still takes its frames.
TEST_F(BootLoaderTest, ABadFirmwareIsNotStarted) {
    ASSERT_NO_FATAL_FAILURE(Start({"--baud", "38400", "--boot-no-pacing"}, 38400));
    EXPECT_EQ(Answered(ConnectFrame(), kConnectAnswerLength), kConnectAnswerLength);
    EXPECT_EQ(Answered(EraseFrame(0, 0xC08000)), kBootAnswerLength);
    EXPECT_EQ(Answered(RebootFrame()), kBootAnswerLength);
    EXPECT_NE(NewLog().find("velmora-sim: crc bad\n"), std::string::npos);
    EXPECT_FALSE(EchoTest(1));
    EXPECT_EQ(Answered(ConnectFrame(), kConnectAnswerLength), kConnectAnswerLength);
}

// --boot-silent-region2: blocks of region 2 are programmed but never answered; region 1 and the
// other frames are answered as ever.
TEST_F(BootLoaderTest, SilentRegion2ProgramsWithoutAnswering) {
    ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing", "--boot-silent-region2"}, kBootBaudRate));
    const Bytes data(kBlockSize, 0x3C);
    EXPECT_EQ(Answered(ConnectFrame(), kConnectAnswerLength), kConnectAnswerLength);
    EXPECT_EQ(Answered(EraseFrame(0, 0xC08000)), kBootAnswerLength);
    EXPECT_EQ(Answered(EraseFrame(1, 0xC10000)), kBootAnswerLength);
    EXPECT_EQ(Answered(ProgramFrame(2, 0xC08000, data)), kBootAnswerLength);
    EXPECT_EQ(Answered(ProgramFrame(3, 0xC10000, data)), 0);
    EXPECT_EQ(Answered(ProgramFrame(4, 0xC10080, data)), 0);
    EXPECT_EQ(NewLog(), "");
    const Bytes flash = Dump();
    ASSERT_EQ(flash.size(), kFlashBytes);
    EXPECT_EQ(flash[0xC08000 - kFlashStart], 0x3C);
    EXPECT_EQ(flash[0xC10000 - kFlashStart], 0x3C);
    EXPECT_EQ(flash[0xC100FF - kFlashStart], 0x3C);
    EXPECT_EQ(flash[0xC10100 - kFlashStart], 0xFF);
}

TEST_F(BootLoaderTest, InjectedFaultsSpoilItsAnswers) {
    ASSERT_NO_FATAL_FAILURE(Start({"--boot-no-pacing", "--truncate", "1"}, kBootBaudRate));
    EXPECT_EQ(Answered(ConnectFrame(), kConnectAnswerLength), kConnectAnswerLength / 2);
    Control(*sim_, "fault truncate 0");
    Control(*sim_, "fault drop 1");
    EXPECT_EQ(Answered(ConnectFrame(), kConnectAnswerLength), 0);
}

}  // namespace
}  // namespace velmora
