// Frames, register addresses, identity tables and line timing: what needs no line.
#include <gtest/gtest.h>

#include "comm/line_timing.h"
#include "comm/modbus.h"

namespace velmora {
namespace {

TEST(ModbusFrame, CrcOfTheReferenceRequest) {
    std::uint8_t frame[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0, 0};
    ModbusCrc16(frame, 6);
    EXPECT_EQ(frame[6], 0x84);
    EXPECT_EQ(frame[7], 0x0A);
    EXPECT_EQ(ModbusRequest::Read(1, 0, 1).bytes,
              (std::array<std::uint8_t, 8>{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
}

TEST(ModbusFrame, SetAddressReseals) {
    ModbusRequest r = ModbusRequest::Echo(1);
    r.SetAddress(0x11);
    EXPECT_EQ(r.bytes, ModbusRequest::Echo(0x11).bytes);
    EXPECT_EQ(r.address(), 0x11);
    EXPECT_EQ(r.registerAddress(), kEchoSubFunction);
    EXPECT_EQ(r.data(), kEchoData);
}

TEST(ModbusFrame, ExpectedAnswerLengths) {
    EXPECT_EQ(ExpectedAnswerLength(ModbusRequest::Read(1, kRegModelCode, 1)), 7);
    EXPECT_EQ(ExpectedAnswerLength(ModbusRequest::Read(1, kRegMonitorFirst, 12)), 29);
    EXPECT_EQ(ExpectedAnswerLength(ModbusRequest::Write(1, kRegControlCommand, 0x81)), 8);
    EXPECT_EQ(ExpectedAnswerLength(ModbusRequest::Echo(1)), 8);
}

TEST(RegisterOfCode, Table) {
    struct Case {
        const char* code;
        int reg;
    };
    const Case cases[] = {
        {"E2.49", 0x0831},
        {"S0.08", 0x0208},
        {"X9.12", 0x000C},
        {"b1.05", 0x0105},
        {"H0.14", 0x0B0E},
        {"b0.20", 0x0014},
        {"e2.49", 0x0031},  // groups are
                            // case-sensitive
        {"E4.20", kRegFaultRecord},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegisterOfCode(c.code), c.reg) << c.code;
}

TEST(ParseRegister, CodesAndWholeNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<int> reg;
    };
    const Case cases[] = {
        {"b0.20", 0x0014}, {"H0.03", 0x0B03}, {"20", 20},    {"0x0D11", 0x0D11},
        {"65535", 0xFFFF}, {"65536", {}},     {"X9.12", {}}, {"b0.2", {}},
        {"12abc", {}},     {"", {}},          {"-1", {}},    {"0x", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRegister(c.text), c.reg) << c.text;
}

TEST(Identity, ModelCodesBothWays) {
    for (const ModelCode& m : kModelCodes) {
        EXPECT_EQ(PowerOfModelCode(m.code), std::string(m.power));
        EXPECT_EQ(ModelCodeOfPower(m.power), m.code);
    }
    EXPECT_EQ(PowerOfModelCode(0x01B8), "three phase_4.0kW");
    EXPECT_FALSE(PowerOfModelCode(405).has_value());
    EXPECT_EQ(ModelCodeOfPower("three phase_5.5kW"), 0);
}

TEST(Identity, SupportedVersionMatchesFirstAndLastTwoCharacters) {
    const std::vector<std::string> versions = {"01V03", "01V05", "02A05"};
    EXPECT_EQ(VersionNumberOfName("01V05"), 105);
    EXPECT_EQ(SupportedVersion(105, versions), "01V05");
    EXPECT_EQ(SupportedVersion(205, versions), "02A05");
    EXPECT_FALSE(SupportedVersion(104, versions).has_value());
    EXPECT_FALSE(SupportedVersion(105, {}).has_value());
}

TEST(LineTiming, CharacterAndSilenceTimes) {
    struct Case {
        int baud, format, bytes;
        long long wireUs, silenceUs;
    };
    const Case cases[] = {
        {9600, 0, 8, 8334, 3646},   // 10 bits a character
        {9600, 1, 8, 9167, 4011},   // 11 with a parity bit
        {9600, 3, 1, 1146, 4011},   // 11 with two stop bits
        {19200, 0, 7, 3646, 1823},  // 3.5 characters still rule at 19200
        {38400, 0, 8, 2084, 1750},  // above 19200 the silence has a 1.75 ms floor
        {38400, 2, 7, 2006, 1750},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WireTime(c.bytes, c.baud, c.format).count(), c.wireUs)
            << c.baud << " " << c.format;
        EXPECT_EQ(FrameSilence(c.baud, c.format).count(), c.silenceUs) << c.baud << " " << c.format;
    }
}

}  // namespace
}  // namespace velmora
