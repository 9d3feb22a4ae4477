// SPDX-License-Identifier: GPL-3.0-or-later
// Intel HEX files into the firmware image: where bytes land, and which files are refused
// without a byte of them reaching the image.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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

// Appends `end` after every line, the last one included, so a file built from these lines ends in
// a line end; the default is CRLF, and one case passes plain text instead to test LF and no final
// line end.
std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string text;
    for (const std::string& l : lines)
        text += l + end;
    return text;
}

// An all-zero image with these bytes written over it.
FirmwareImage ImageWith(const std::vector<std::pair<std::uint32_t, Bytes>>& spans) {
    FirmwareImage image;
    // Spans are written in order, so a later span overwrites an earlier one where they meet.
    for (const auto& [at, bytes] : spans)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            image.Set(at + static_cast<std::uint32_t>(i), bytes[i]);
    return image;
}

// The first address where two images differ, for a readable failure.
std::string FirstDifference(const FirmwareImage& a, const FirmwareImage& b) {
    // Only the addresses from kFlashStart up to kFlashEnd are compared; when they all match,
    // "none" is returned.
    for (std::uint32_t at = kFlashStart; at < kFlashEnd; ++at)
        if (a.At(at) != b.At(at))
            return Format("0x%06X: 0x%02X, expected 0x%02X", at, a.At(at), b.At(at));
    return "none";
}

// Each case is loaded into its own fresh image. The expected bytes are placed over an all-zero
// image, so a byte written where the case expects none shows up as a difference.
TEST(HexFile, RecordsLandInTheirBanks) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<std::uint32_t, Bytes>> image;  // over an all-zero image
        // Counts only data bytes that reached the image. Record headers and bytes outside the
        // flash are not counted.
        std::size_t stored;                                  // data bytes written
        // Data bytes read but not stored because their address lies outside the flash. For
        // example, the sixteen bytes of bank 0x00 in the first case.
        std::size_t dropped = 0;
    };
    // Written out literally so the lower-case case below can lower-case the same record text.
    const std::string bankC1 = ":0200000400C139";
    // A data record's offset is added to its bank: bank 0xC1 with offset 0x8000 gives 0xC18000.
    // The LF case fills 0xC4FFF0 to 0xC4FFFF, and 0xFFFC plus four bytes ends at 0xFFFF, so both
    // end exactly at their bank's end.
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
        // The assertion stops the loop at the first case that is refused, because `load` has no
        // value to check after that.
        ASSERT_TRUE(load.ok()) << c.what << ": " << load.error();
        const FirmwareImage expected = ImageWith(c.image);
        // Equality compares the whole image. FirstDifference is called only to make the failure
        // message readable.
        EXPECT_TRUE(image == expected) << c.what << ": " << FirstDifference(image, expected);
        EXPECT_EQ(load->stored, c.stored) << c.what;
        EXPECT_EQ(load->dropped, c.dropped) << c.what;
    }
}

// The second file writes 4 bytes at offset 4 of the first file's 16 and leaves the other 12 as
// they were.
TEST(HexFile, ALaterFileKeepsTheBytesItDoesNotCarry) {
    FirmwareImage image;
    const std::string a = Lines({BankRecord(0xC1), HexRecord(kHexData, 0x0000, kSixteen)});
    const std::string b = Lines({BankRecord(0xC1), HexRecord(kHexData, 0x0004, kFour)});
    ASSERT_TRUE(LoadHexText(a, "a.hex", image).ok());
    ASSERT_TRUE(LoadHexText(b, "b.hex", image).ok());
    Bytes expected = kSixteen;
    // Builds the expected bytes: kSixteen with its bytes 4 to 7 replaced by kFour.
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
    // Switches the last checksum digit between '0' and '1', so it always differs from the correct
    // digit.
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    std::string badDigit = HexRecord(kHexData, 0x8010, kFour);
    // Index 10 is the 11th character of the line, which is why the expected message says character
    // 11.
    badDigit[10] = 'G';
    // 1 mark + 2 count + 4 address + 2 type digits + 60 × 2 data digits + 2 checksum digits = 131
    // characters.
    const std::string longRecord = HexRecord(kHexData, 0x8100, Bytes(60, 0x33));  // 131 chars
    std::string countTooBig = HexRecord(kHexData, 0x8010, kFour);
    // The count claims 5 data bytes while the line carries 4. The line below claims 3 for the same
    // 4.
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
        // Bank 0x01C1 is not bank 0xC1: taking its low byte would put the data onto the flash.
        {"an extended linear address with a high byte",
         {good, HexRecord(0x04, 0, {0x01, 0xC1}), HexRecord(kHexData, 0x0000, kFour)},
         2,
         "extended linear address 0x01C1: the converter's addresses have 24 bits"},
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
    // This earlier load gives every case the same non-empty starting image. A partial write from a
    // refused file would therefore show as a difference from `before`.
    ASSERT_TRUE(LoadHexText(Lines({BankRecord(0xC2), HexRecord(kHexData, 0, kSixteen)}),
                            "earlier.hex", before)
                    .ok());
    for (const Case& c : cases) {
        // Each case works on its own copy, so one case's outcome cannot carry over to the next.
        FirmwareImage image = before;
        Result<HexLoad> load = LoadHexText(Lines(c.lines), "f.hex", image);
        ASSERT_FALSE(load.ok()) << c.what;
        // `rfind(..., 0) == 0` only matches at position 0, so this checks that the error starts
        // with the file name and line.
        EXPECT_EQ(load.error().rfind(Format("f.hex, line %d: ", c.line), 0), 0u)
            << c.what << ": " << load.error();
        EXPECT_NE(load.error().find(c.because), std::string::npos)
            << c.what << ": " << load.error();
        // The first line of each case is a valid data record, so its bytes would show here if any
        // part of the file were applied.
        EXPECT_TRUE(image == before) << c.what << ": " << FirstDifference(image, before);
    }
}

// Reads from a real file on disk through the same parser. A path that cannot be opened is refused
// and leaves the image unchanged.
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

// Anything but a regular file, and a file far larger than any firmware, is refused before a byte
// of it is read: reading a device or a pipe could hang, and reading a huge file only costs memory.
TEST(HexFile, OnlyRegularFilesUpTo16MiBAreRead) {
    test::ScratchDir dir("velmora-hex");
    const std::string fifo = (dir.path() / "pipe.hex").string();
    // `mkfifo` creates a named pipe, which is not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse files: their size costs no disk.
    const std::string huge = (dir.path() / "huge.hex").string();
    test::WriteBytes(huge, "");
    // kMaxHexFileBytes + 1 is 16777217, one byte over the limit the expected message states.
    std::filesystem::resize_file(huge, kMaxHexFileBytes + 1);
    const std::string limit = (dir.path() / "limit.hex").string();
    test::WriteBytes(limit, "");
    // The file is exactly at the limit and is filled with zero bytes. It has no line end, so the
    // parser reads it as one line of 16777216 characters.
    std::filesystem::resize_file(limit, kMaxHexFileBytes);
    struct Case {
        std::string path;
        std::string because;
    };
    const Case cases[] = {
        {"/dev/null", "Cannot open /dev/null: Not a regular file"},
        {fifo, "Cannot open " + fifo + ": Not a regular file"},
        {dir.path().string(), "Cannot open " + dir.path().string() + ": Is a directory"},
        {huge, huge + " is 16777217 bytes long; a HEX file of the converter's firmware is about "
                      "1 MB, and files over 16777216 bytes (16 MiB) are not read"},
        // At the limit the file is read: its zero bytes are no record.
        {limit, limit + ", line 1: the line is 16777216 characters long"},
    };
    for (const Case& c : cases) {
        FirmwareImage image;
        Result<HexLoad> load = LoadHexFile(c.path, image);
        ASSERT_FALSE(load.ok()) << c.path;
        // Matches only at the start of the error text.
        EXPECT_EQ(load.error().rfind(c.because, 0), 0u) << load.error();
        // Every refusal here must leave the fresh image untouched.
        EXPECT_TRUE(image == FirmwareImage()) << c.path;
    }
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
    // One nonzero byte in region 1 makes the image non-empty. A refusal that cleared or rewrote
    // the image would show as a difference.
    before.Set(kRegion1Start, 0x11);
    for (const Case& c : cases) {
        std::string path = c.path;
        // Each case that has text rewrites the same fw.hex before loading it.
        if (path.empty()) {
            path = (dir.path() / "fw.hex").string();
            // The "holds no byte" cases each put their bytes only outside 0xC08000 to 0xC0EFFF and
            // 0xC10000 to 0xC4FF7F: at 0xC00000, 0xC0F000 and 0xC4FF80, or in banks 0x00 and 0xC5.
            test::WriteBytes(path, c.text);
        }
        FirmwareImage image = before;
        Result<HexLoad> load = LoadFirmwareFile(path, image);
        if (!c.because) {
            ASSERT_TRUE(load.ok()) << c.what << ": " << load.error();
            // 0xC4FF7F is the last address of region 2, so one byte there is enough for the file
            // to be accepted.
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

// The image of all the files is what gets programmed: it must carry both regions, or one of
// them would be replaced by zeros under a matching CRC. Bytes no update sends are counted.
TEST(HexFile, AnImageOfFilesIsReadyOnlyWithBothRegions) {
    test::ScratchDir dir("velmora-hex");
    // Writes the lines to a file in the scratch directory and returns its path for
    // LoadFirmwareFiles.
    auto file = [&](const std::string& name, const std::vector<std::string>& lines) {
        const std::string path = (dir.path() / name).string();
        test::WriteBytes(path, Lines(lines));
        return path;
    };
    const std::string region1 = file("r1.hex", {HexRecord(kHexData, 0x8000, kSixteen)});
    // Four bytes in region 2, four in the boot loader's sectors, four past the flash.
    const std::string region2 =
        file("r2.hex",
             {HexRecord(kHexData, 0x0100, kFour), BankRecord(0xC1),
              HexRecord(kHexData, 0x0000, kFour), BankRecord(0xC7), HexRecord(kHexData, 0, kFour)});
    // 0xC4FF80 lies just past region 2's end at 0xC4FF7F, so this file has nothing an update
    // sends.
    const std::string crcBlockOnly =
        file("crc.hex", {BankRecord(0xC4), HexRecord(kHexData, 0xFF80, kSixteen)});
    std::string bad = HexRecord(kHexData, 0x8010, kFour);
    // Switches the last checksum digit, as in the checksum case above.
    bad.back() = bad.back() == '0' ? '1' : '0';
    const std::string broken = file("broken.hex", {HexRecord(kHexData, 0x8000, kFour), bad});

    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::string refused;   // the start of the reason; empty: accepted
        std::string notReady;  // what ReadyToProgram says; empty: ready
        // Bytes loaded that lie outside both regions. In the cases with r2.hex it is 8: its four
        // bytes at 0xC00100 and its four in bank 0xC7.
        std::size_t ignored = 0;
    };
    const Case cases[] = {
        {"both regions, in two files", {region1, region2}, "", "", 8},
        {"region 1 alone",
         {region1},
         "",
         "The image holds no byte for region 2 (0xC10000 to 0xC4FF7F)"},
        {"region 2 alone",
         {region2},
         "",
         "The image holds no byte for region 1 (0xC08000 to 0xC0EFFF)",
         8},
        {"a file with nothing to send",
         {region1, region2, crcBlockOnly},
         crcBlockOnly + " holds no byte",
         ""},
        {"a bad record in the second file",
         {region1, broken},
         broken + ", line 2: the checksum",
         ""},
    };
    for (const Case& c : cases) {
        // Adds the case name to every failure reported inside this iteration.
        SCOPED_TRACE(c.what);
        // Loading all the files is separate from ReadyToProgram. The files below can load
        // correctly and still not be ready.
        Result<FirmwareFiles> files = LoadFirmwareFiles(c.paths);
        if (!c.refused.empty()) {
            ASSERT_FALSE(files.ok());
            // For a refused file, the message begins with that file's path. The earlier files in
            // the list were loaded correctly.
            EXPECT_EQ(files.error().rfind(c.refused, 0), 0u) << files.error();
            continue;
        }
        ASSERT_TRUE(files.ok()) << files.error();
        EXPECT_EQ(files->load.ignored(), c.ignored);
        Status ready = ReadyToProgram(files->load);
        if (c.notReady.empty()) {
            EXPECT_TRUE(ready.ok()) << ready.error();
        } else {
            ASSERT_FALSE(ready.ok());
            EXPECT_EQ(ready.error().rfind(c.notReady, 0), 0u) << ready.error();
        }
    }
    // The merged image holds a byte from each file: 0xC08000 from r1.hex and 0xC10003 from r2.hex.
    Result<FirmwareFiles> both = LoadFirmwareFiles({region1, region2});
    ASSERT_TRUE(both.ok());
    EXPECT_EQ(both->image.At(0xC08000), kSixteen[0]);
    EXPECT_EQ(both->image.At(0xC10003), kFour[3]);
}

}  // namespace
}  // namespace velmora
