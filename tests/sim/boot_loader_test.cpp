// The simulator's boot loader, spoken to frame by frame: when it has the line, what it
// refuses, and what its flash holds afterwards.
#include <gtest/gtest.h>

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

    test::ScratchDir dir_{"velmora-boot"};
    const std::string log_ = (dir_.path() / "sim.log").string();
    std::unique_ptr<SimProcess> sim_;
};

TEST_F(BootLoaderTest, ModbusWaitsWhileTheBootLoaderHasTheLine) {
    // Modbus at the boot loader's own speed, so both hear every frame.
    ASSERT_NO_FATAL_FAILURE(Start({"--baud", "38400"}, 38400));
    EXPECT_TRUE(EchoTest(1));
    EXPECT_EQ(Answered(EraseFrame(0, 0xC08000)), 0) << "taken before a connect";
    EXPECT_EQ(Answered(ConnectFrame(), kConnectAnswerLength), kConnectAnswerLength);
    EXPECT_FALSE(EchoTest(1));
    EXPECT_EQ(Answered(RebootFrame()), kBootAnswerLength);
    EXPECT_TRUE(EchoTest(1));
    // Nothing was erased: the erase frame before the connect was not for it.
    const Bytes flash = Dump();
    ASSERT_EQ(flash.size(), kFlashBytes);
    EXPECT_EQ(flash[kRegion1Start - kFlashStart], kOldFirmware);
    // Its flash was never programmed, so its CRC block cannot match.
    EXPECT_NE(test::ReadBytes(log_).find("crc bad"), std::string::npos);
}

TEST_F(BootLoaderTest, ListensAt38400Only) {
    ASSERT_NO_FATAL_FAILURE(Start({"--baud", "19200"}, 19200));
    EXPECT_EQ(Answered(ConnectFrame(), kConnectAnswerLength), 0);
    ASSERT_TRUE(UseBootSpeed().ok());
    EXPECT_EQ(Answered(ConnectFrame(), kConnectAnswerLength), kConnectAnswerLength);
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
    };
    // In order: each step sees what the ones before left.
    const Step script[] = {
        {"connect", ConnectFrame(), kConnectAnswerLength},
        {"a program before any erase", ProgramFrame(0, 0xC08000, data), 0},
        {"an erase numbered 1 before the run", EraseFrame(1, 0xC08000), 0},
        {"the first erase", EraseFrame(0, 0xC08000), kBootAnswerLength},
        {"a block that was not erased", ProgramFrame(1, 0xC09000, data), 0},
        {"a sequence number not due", ProgramFrame(2, 0xC08000, data), 0},
        {"a wrong checksum", badChecksum, 0},
        {"the boot loader's own sector", EraseFrame(1, 0xC00000), 0},
        {"an address inside a sector", EraseFrame(1, 0xC08100), 0},
        {"the block, numbered as due", ProgramFrame(1, 0xC08000, data), kBootAnswerLength},
        {"the same block again", ProgramFrame(2, 0xC08000, data), 0},
        {"the next block", ProgramFrame(2, 0xC08080, data), kBootAnswerLength},
    };
    for (const Step& s : script) {
        const int expected = s.frame == ConnectFrame() ? kConnectAnswerLength : kBootAnswerLength;
        EXPECT_EQ(Answered(s.frame, expected), s.answer) << s.what;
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

    EXPECT_EQ(sim_->Command("flash-dump /nonexistent/dir/dump.bin").rfind("error cannot write", 0),
              0u);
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
