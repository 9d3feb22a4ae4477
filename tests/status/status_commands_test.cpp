// SPDX-License-Identifier: GPL-3.0-or-later
// The command words of the page's controls and the set-point as the register value.
#include <gtest/gtest.h>

#include "comm/modbus.h"
#include "status/status_commands.h"

namespace velmora {
namespace {

TEST(StatusCommands, WordsFollowTheReportedDirection) {
    struct Case {
        Action action;
        int forward, reverse;
    };
    const Case cases[] = {
        {Action::Forward, 0x0080, 0x0080},    {Action::Reverse, 0x0084, 0x0084},
        {Action::Run, 0x0081, 0x0085},        {Action::Stop, 0x0088, 0x008C},
        {Action::JogPress, 0x0082, 0x0086},   {Action::JogRelease, 0x0080, 0x0084},
        {Action::FaultReset, 0x00A0, 0x00A0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandWord(c.action, Direction::Forward), c.forward);
        EXPECT_EQ(CommandWord(c.action, Direction::Reverse), c.reverse);
    }
}

TEST(StatusCommands, SetPointIsTheExactDecimalWithinTheLimits) {
    struct Case {
        const char* text;
        int raw;  // -1: refused, nothing is sent
    };
    const Case cases[] = {
        {"0.29", 29},   {"1.13", 113}, {"35.5", 3550},   {"50", 5000},  {"50.00", 5000},
        {"0", 0},       {".5", 50},    {"12.340", 1234}, {"50.01", -1},  // above b1.06
        {"12.345", -1},  // finer than the converter takes: refused, not cut to 12.34
        {"", -1},       {"abc", -1},   {"12.5x", -1},    {"-1", -1},    {"1.2.3", -1},
        {".", -1},      {" 5", -1},    {"5e1", -1},
    };
    for (const Case& c : cases) {
        Result<std::uint16_t> raw = SetPointRegister(c.text, 0.0, 50.0);
        if (c.raw < 0) {
            EXPECT_FALSE(raw.ok()) << c.text;
        } else {
            ASSERT_TRUE(raw.ok()) << c.text << ": " << raw.error();
            EXPECT_EQ(*raw, c.raw) << c.text;
        }
    }
    // The reason is told, in the language in use.
    Result<std::uint16_t> fine = SetPointRegister("12.345", 0.0, 50.0);
    ASSERT_FALSE(fine.ok());
    EXPECT_EQ(fine.error(),
              "Not sent: the set frequency 12.345 Hz is finer than the converter takes "
              "(0.01 Hz).");
    // The lower limit b1.07 holds too.
    EXPECT_FALSE(SetPointRegister("4.99", 5.0, 50.0).ok());
    EXPECT_EQ(*SetPointRegister("5", 5.0, 50.0), 500);
}

}  // namespace
}  // namespace velmora
