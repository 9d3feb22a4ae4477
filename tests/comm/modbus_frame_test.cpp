// SPDX-License-Identifier: GPL-3.0-or-later
// Frames, register addresses, identity tables and line timing: what needs no line.
#include <gtest/gtest.h>

#include "comm/line_timing.h"
#include "comm/modbus.h"

namespace velmora {
namespace {

// ModbusCrc16 computes the CRC over the first six bytes and writes it into frame[6] and frame[7],
// low byte first, so CRC 0x0A84 lands as 0x84 then 0x0A. Read builds the same frame with those two
// bytes already sealed.
TEST(ModbusFrame, CrcOfTheReferenceRequest) {
    std::uint8_t frame[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0, 0};
    ModbusCrc16(frame, 6);
    EXPECT_EQ(frame[6], 0x84);
    EXPECT_EQ(frame[7], 0x0A);
    EXPECT_EQ(ModbusRequest::Read(1, 0, 1).bytes,
              (std::array<std::uint8_t, 8>{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
}

// SetAddress computes the CRC again after changing the address byte, so the changed echo equals
// one built for address 0x11 from the start, with its sub-function and data unchanged.
TEST(ModbusFrame, SetAddressReseals) {
    ModbusRequest r = ModbusRequest::Echo(1);
    r.SetAddress(0x11);
    EXPECT_EQ(r.bytes, ModbusRequest::Echo(0x11).bytes);
    EXPECT_EQ(r.address(), 0x11);
    EXPECT_EQ(r.registerAddress(), kEchoSubFunction);
    EXPECT_EQ(r.data(), kEchoData);
}

// A read answer has address, function, byte count, two bytes per register and two CRC bytes: one
// register gives 5+2 = 7 and twelve give 5+24 = 29. Writes and echoes are answered with a copy of
// their 8-byte request.
TEST(ModbusFrame, ExpectedAnswerLengths) {
    EXPECT_EQ(ExpectedAnswerLength(ModbusRequest::Read(1, kRegModelCode, 1)), 7);
    EXPECT_EQ(ExpectedAnswerLength(ModbusRequest::Read(1, kRegMonitorFirst, 12)), 29);
    EXPECT_EQ(ExpectedAnswerLength(ModbusRequest::Write(1, kRegControlCommand, 0x81)), 8);
    EXPECT_EQ(ExpectedAnswerLength(ModbusRequest::Echo(1)), 8);
}

// Bytes that came for a request and are not its answer, judged by the frame at their front: a
// well-formed frame of the station's own that answers another request of this master is the
// late answer of that one ("no answer"), whatever its length; only what cannot be one is
// blamed on the line or on another device.
TEST(FailureVerdict, ALateAnswerOfThisMasterIsNoAnswer) {
    // A frame with its CRC sealed on.
    auto sealed = [](std::vector<std::uint8_t> frame) {
        // Two bytes are added at the end, and the CRC of all the bytes before them is written
        // there.
        frame.resize(frame.size() + 2);
        ModbusCrc16(frame.data(), static_cast<int>(frame.size()) - 2);
        return frame;
    };
    const ModbusRequest read = ModbusRequest::Read(1, 0x0C01, 3);  // wants 11 bytes
    const ModbusRequest echo = ModbusRequest::Echo(1);
    // A well-formed three-register answer with one data bit flipped after sealing, so only its CRC
    // no longer matches.
    std::vector<std::uint8_t> spoilt = sealed({0x01, 0x03, 0x06, 0, 1, 0, 2, 0, 3});
    spoilt[5] ^= 0x01;
    struct Case {
        const char* what;
        ModbusRequest request;
        std::vector<std::uint8_t> got;
        Verdict verdict;
    } cases[] = {
        {"nothing", read, {}, Verdict::kNoAnswer},
        {"a read answer with another count", read, sealed({0x01, 0x03, 0x02, 0x01, 0x7C}),
         Verdict::kNoAnswer},
        {"the same, with noise behind", read,
         [&] {
             std::vector<std::uint8_t> g = sealed({0x01, 0x03, 0x02, 0x01, 0x7C});
             g.insert(g.end(), {0x55, 0xAA, 0x00, 0x13});
             return g;
         }(),
         Verdict::kNoAnswer},
        {"a write's answer", read, sealed({0x01, 0x06, 0x00, 0x14, 0x00, 0x07}),
         Verdict::kNoAnswer},
        {"an echo with other data", read, sealed({0x01, 0x08, 0x00, 0x00, 0x11, 0x42}),
         Verdict::kNoAnswer},
        {"a write's exception answer", read, sealed({0x01, 0x86, 0x03}), Verdict::kNoAnswer},
        {"a read answer in an echo's window", echo, sealed({0x01, 0x03, 0x02, 0x01, 0x7C}),
         Verdict::kNoAnswer},
        {"a function this master never sends", read, sealed({0x01, 0x10, 0x00, 0x14, 0x00, 0x01}),
         Verdict::kWrongFunction},
        {"another station", read, sealed({0x02, 0x03, 0x02, 0x01, 0x7C}), Verdict::kWrongAddress},
        {"a damaged answer", read, spoilt, Verdict::kCrcError},
        {"an answer cut short", read, {0x01, 0x03, 0x06, 0x00, 0x01}, Verdict::kWrongLength},
        {"a damaged echo's answer",
         echo,
         {0x01, 0x08, 0x00, 0x00, 0x37, 0xDA, 0x00, 0x00},
         Verdict::kCrcError},
    };
    // Each case gives the bytes heard after its request; a failing case prints what it describes.
    for (const Case& c : cases)
        EXPECT_EQ(FailureVerdict(c.got, c.request), c.verdict) << c.what;
}

// In every case the number after the dot becomes the low byte as a decimal value (49 gives 0x31,
// 14 gives 0x0E). The lower-case "e2.49" gives a different high byte from "E2.49".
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

// A decimal number up to 65535 is accepted, and so is a 0x-prefixed hexadecimal one. "X9.12" is
// refused here although RegisterOfCode maps it, and so is the one-digit index of "b0.2". Overflow,
// trailing letters, empty text, a sign and a bare "0x" give no value.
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

// Every table entry must map both ways. An unlisted code such as 405 gives no value, while an
// unlisted power text gives 0.
TEST(Identity, ModelCodesBothWays) {
    for (const ModelCode& m : kModelCodes) {
        EXPECT_EQ(PowerOfModelCode(m.code), std::string(m.power));
        EXPECT_EQ(ModelCodeOfPower(m.power), m.code);
    }
    EXPECT_EQ(PowerOfModelCode(0x01B8), "three phase_4.0kW");
    EXPECT_FALSE(PowerOfModelCode(405).has_value());
    EXPECT_EQ(ModelCodeOfPower("three phase_5.5kW"), 0);
}

// "01V05" gives 1×100+5 = 105 from its first and last two characters. SupportedVersion returns the
// listed name with that number, so 205 finds "02A05". An unlisted number or an empty list finds
// nothing.
TEST(Identity, SupportedVersionMatchesFirstAndLastTwoCharacters) {
    const std::vector<std::string> versions = {"01V03", "01V05", "02A05"};
    EXPECT_EQ(VersionNumberOfName("01V05"), 105);
    EXPECT_EQ(SupportedVersion(105, versions), "01V05");
    EXPECT_EQ(SupportedVersion(205, versions), "02A05");
    EXPECT_FALSE(SupportedVersion(104, versions).has_value());
    EXPECT_FALSE(SupportedVersion(105, {}).has_value());
}

// Both times are rounded up to whole microseconds. With 10 bits, 8 bytes at 9600 take 80/9600 s =
// 8333.3 µs, giving 8334. A silence of 3.5 characters takes 35/9600 s = 3645.8 µs, giving 3646.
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
        // At 38400, 3.5 characters last only about 911 µs, so the silence is raised to its 1750 µs
        // floor whatever the format.
        EXPECT_EQ(FrameSilence(c.baud, c.format).count(), c.silenceUs) << c.baud << " " << c.format;
    }
}

}  // namespace
}  // namespace velmora
