// SPDX-License-Identifier: GPL-3.0-or-later
// Intel HEX files into the firmware image: where bytes land, and which files are refused
// without a byte of them reaching the image.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "firmware/hex_file.h"
#include "support/files.h"
#include "support/hex_records.h"

namespace velmora {
namespace {

using test::BankRecord;
using test::HexRecord;
using test::kHexData;
using test::kHexEndOfFile;

using Bytes = std::vector<std::uint8_t>;
const Bytes kSixteen = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                        0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
const Bytes kFour = {0xDE, 0xAD, 0xBE, 0xEF};
const Bytes kOther = {0x01, 0x02, 0x03, 0x04};

std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string text;
    for (const std::string& l : lines)
        text += l + end;
    return text;
}

// An all-zero image with these bytes written over it.
FirmwareImage ImageWith(const std::vector<std::pair<std::uint32_t, Bytes>>& spans) {
    FirmwareImage image;
    for (const auto& [at, bytes] : spans)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            image.Set(at + static_cast<std::uint32_t>(i), bytes[i]);
    return image;
}

// The first address where two images differ, for a readable failure.
std::string FirstDifference(const FirmwareImage& a, const FirmwareImage& b) {
    for (std::uint32_t at = kFlashStart; at < kFlashEnd; ++at)
        if (a.At(at) != b.At(at))
            return Format("0x%06X: 0x%02X, expected 0x%02X", at, a.At(at), b.At(at));
    return "none";
}

TEST(HexFile, RecordsLandInTheirBanks) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<std::uint32_t, Bytes>> image;  // over an all-zero image
        std::size_t stored;                                  // data bytes written
        std::size_t dropped = 0;
    };
    const std::string bankC1 = ":0200000400C139";
    const Case cases[] = {
        {"bank 0x00 is not flash: nothing is stored",
         Lines({":020000040000FA", HexRecord(kHexData, 0x8000, kSixteen),
                HexRecord(kHexEndOfFile, 0, {})}),
         {},
         0,
         16},
        {"bank 0xC1, 16 bytes at 0x8000",
         Lines({bankC1, HexRecord(kHexData, 0x8000, kSixteen)}),
         {{0xC18000, kSixteen}},
         16},
        {"lower-case digits read as upper-case ones",
         Lines({LowerAscii(bankC1), LowerAscii(HexRecord(kHexData, 0x8000, kSixteen))}),
         {{0xC18000, kSixteen}},
         16},
        {"records before the first extended address go to bank 0xC0",
         Lines({HexRecord(kHexData, 0x9000, kFour), BankRecord(0xC2),
                HexRecord(kHexData, 0x0010, kOther)}),
         {{0xC09000, kFour}, {0xC20010, kOther}},
         8},
        {"an end-of-file record in the middle does not stop the reading",
         Lines({BankRecord(0xC3), HexRecord(kHexData, 0, kFour), HexRecord(kHexEndOfFile, 0, {}),
                HexRecord(kHexData, 0x100, kOther)}),
         {{0xC30000, kFour}, {0xC30100, kOther}},
         8},
        {"segment 0 and start address records are skipped",
         Lines({HexRecord(0x02, 0, {0x00, 0x00}), HexRecord(0x03, 0, {0, 0, 0, 0}),
                HexRecord(0x05, 0, {0, 0, 0, 0}), HexRecord(kHexData, 0x8000, kFour)}),
         {{0xC08000, kFour}},
         4},
        {"LF line ends, trailing blanks and empty lines",
         BankRecord(0xC4) + " \t\n\n   \n" + HexRecord(kHexData, 0xFFF0, kSixteen) + "  \n",
         {{0xC4FFF0, kSixteen}},
         16},
        {"a bank past the flash is dropped, the last bytes of bank 0xC4 are kept",
         Lines({BankRecord(0xC5), HexRecord(kHexData, 0, kFour), BankRecord(0xC4),
                HexRecord(kHexData, 0xFFFC, kOther)}),
         {{0xC4FFFC, kOther}},
         4,
         4},
        {"a later record overwrites an earlier one",
         Lines({HexRecord(kHexData, 0x8000, kFour), HexRecord(kHexData, 0x8002, kOther)}),
         {{0xC08000, {0xDE, 0xAD, 0x01, 0x02, 0x03, 0x04}}},
         8},
        {"no line end after the last record",
         HexRecord(kHexData, 0xA000, kFour),
         {{0xC0A000, kFour}},
         4},
    };
    for (const Case& c : cases) {
        FirmwareImage image;
        Result<HexLoad> load = LoadHexText(c.text, "f.hex", image);
        ASSERT_TRUE(load.ok()) << c.what << ": " << load.error();
        const FirmwareImage expected = ImageWith(c.image);
        EXPECT_TRUE(image == expected) << c.what << ": " << FirstDifference(image, expected);
        EXPECT_EQ(load->stored, c.stored) << c.what;
        EXPECT_EQ(load->dropped, c.dropped) << c.what;
    }
}

TEST(HexFile, ALaterFileKeepsTheBytesItDoesNotCarry) {
    FirmwareImage image;
    const std::string a = Lines({BankRecord(0xC1), HexRecord(kHexData, 0x0000, kSixteen)});
    const std::string b = Lines({BankRecord(0xC1), HexRecord(kHexData, 0x0004, kFour)});
    ASSERT_TRUE(LoadHexText(a, "a.hex", image).ok());
    ASSERT_TRUE(LoadHexText(b, "b.hex", image).ok());
    Bytes expected = kSixteen;
    std::copy(kFour.begin(), kFour.end(), expected.begin() + 4);
    EXPECT_TRUE(image == ImageWith({{0xC10000, expected}}));
}

TEST(HexFile, ABadRecordRefusesTheWholeFileAndNamesItsLine) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // good data records first, so a partial load shows
        int line;
        const char* because;
    };
    const std::string good = HexRecord(kHexData, 0x8000, kSixteen);
    std::string badChecksum = HexRecord(kHexData, 0x8010, kFour);
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    std::string badDigit = HexRecord(kHexData, 0x8010, kFour);
    badDigit[10] = 'G';
    const std::string longRecord = HexRecord(kHexData, 0x8100, Bytes(60, 0x33));  // 131 chars
    std::string countTooBig = HexRecord(kHexData, 0x8010, kFour);
    countTooBig.replace(1, 2, "05");
    std::string countTooSmall = HexRecord(kHexData, 0x8010, kFour);
    countTooSmall.replace(1, 2, "03");
    const Case cases[] = {
        {"wrong checksum", {BankRecord(0xC1), "", good, badChecksum}, 4, "the checksum is"},
        {"not a hex digit", {good, badDigit}, 2, "character 11 is not a hex digit"},
        {"a line over 127 characters", {good, longRecord}, 2, "131 characters long"},
        {"byte count larger than the line", {good, countTooBig}, 2, "the byte count 5 needs"},
        {"byte count smaller than the line", {good, countTooSmall}, 2, "the byte count 3 needs"},
        {"no record mark", {good, good.substr(1)}, 2, "does not start with ':'"},
        {"a blank before the record mark", {good, " " + good}, 2, "does not start with ':'"},
        {"shorter than any record", {good, ":00000001"}, 2, "no record's length"},
        {"an odd number of digits", {good, good + "0"}, 2, "no record's length"},
        {"a record running past the end of its bank",
         {good, HexRecord(kHexData, 0xFFF8, kSixteen)},
         2,
         "runs past the end of its bank"},
        {"an extended address record of one byte",
         {good, HexRecord(0x04, 0, {0xC1})},
         2,
         "carries 2 bytes, not 1"},
        // Segment 0x1000 would move the records after it 64 KB on, past what a bank holds:
        // read as bank 0xC0 they would land over the start of the bank.
        {"an extended segment address record of a segment other than 0",
         {good, HexRecord(0x02, 0, {0x10, 0x00}), HexRecord(kHexData, 0x8000, kFour)},
         2,
         "extended segment address 0x1000"},
        {"an extended segment address record of one byte",
         {good, HexRecord(0x02, 0, {0x00})},
         2,
         "carries 2 bytes, not 1"},
    };
    // The image already holds an earlier file; a refused file changes none of it.
    FirmwareImage before;
    ASSERT_TRUE(LoadHexText(Lines({BankRecord(0xC2), HexRecord(kHexData, 0, kSixteen)}),
                            "earlier.hex", before)
                    .ok());
    for (const Case& c : cases) {
        FirmwareImage image = before;
        Result<HexLoad> load = LoadHexText(Lines(c.lines), "f.hex", image);
        ASSERT_FALSE(load.ok()) << c.what;
        EXPECT_EQ(load.error().rfind(Format("f.hex, line %d: ", c.line), 0), 0u)
            << c.what << ": " << load.error();
        EXPECT_NE(load.error().find(c.because), std::string::npos)
            << c.what << ": " << load.error();
        EXPECT_TRUE(image == before) << c.what << ": " << FirstDifference(image, before);
    }
}

TEST(HexFile, FilesAreReadFromDiskAndAMissingOneIsReported) {
    test::ScratchDir dir("velmora-hex");
    const std::string path = (dir.path() / "fw.hex").string();
    test::WriteBytes(path, Lines({BankRecord(0xC3), HexRecord(kHexData, 0x1234, kFour)}));
    FirmwareImage image;
    Result<HexLoad> load = LoadHexFile(path, image);
    ASSERT_TRUE(load.ok()) << load.error();
    EXPECT_TRUE(image == ImageWith({{0xC31234, kFour}}));

    const FirmwareImage before = image;
    const std::string missing = (dir.path() / "missing.hex").string();
    load = LoadHexFile(missing, image);
    ASSERT_FALSE(load.ok());
    EXPECT_NE(load.error().find("Cannot open " + missing), std::string::npos) << load.error();
    EXPECT_TRUE(image == before);
}

// What is to be programmed must put bytes into what an update sends; otherwise the image would
// go out as it was (all zeros in a fresh one) and be reported as programmed.
TEST(HexFile, AFileToProgramMustCarryBytesForTheFlash) {
    test::ScratchDir dir("velmora-hex");
    struct Case {
        const char* what;
        std::string text;  // empty with `path` set: that path is loaded instead
        std::string path;
        const char* because;  // nullptr: accepted
    };
    const Case cases[] = {
        {"an empty file", "", "", "holds no byte for the flash an update programs"},
        {"an extended address record only", Lines({":020000040000FA"}), "",
         "holds no byte for the flash an update programs"},
        {"every record outside banks 0xC0 to 0xC4",
         Lines({BankRecord(0xC5), HexRecord(kHexData, 0, kSixteen)}), "",
         "holds no byte for the flash an update programs"},
        {"bytes only where an update sends nothing (the boot loader, 0xC0F000, the CRC block)",
         Lines({HexRecord(kHexData, 0x0000, kFour), HexRecord(kHexData, 0xF000, kFour),
                BankRecord(0xC4), HexRecord(kHexData, 0xFF80, kSixteen)}),
         "", "holds no byte for the flash an update programs"},
        {"a directory", "", dir.path().string(), "Is a directory"},
        {"one byte of region 2", Lines({BankRecord(0xC4), HexRecord(kHexData, 0xFF7F, {7})}), "",
         nullptr},
    };
    FirmwareImage before;
    before.Set(kRegion1Start, 0x11);
    for (const Case& c : cases) {
        std::string path = c.path;
        if (path.empty()) {
            path = (dir.path() / "fw.hex").string();
            test::WriteBytes(path, c.text);
        }
        FirmwareImage image = before;
        Result<HexLoad> load = LoadFirmwareFile(path, image);
        if (!c.because) {
            ASSERT_TRUE(load.ok()) << c.what << ": " << load.error();
            EXPECT_EQ(image.At(0xC4FF7F), 7) << c.what;
            continue;
        }
        ASSERT_FALSE(load.ok()) << c.what;
        EXPECT_NE(load.error().find(path), std::string::npos) << c.what << ": " << load.error();
        EXPECT_NE(load.error().find(c.because), std::string::npos)
            << c.what << ": " << load.error();
        EXPECT_TRUE(image == before) << c.what << ": " << FirstDifference(image, before);
    }
}

}  // namespace
}  // namespace velmora
