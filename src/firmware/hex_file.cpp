// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmware/hex_file.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/files.h"
#include "base/text.h"

namespace velmora {
namespace {

// Intel HEX text becomes firmware image bytes in two passes. ReadRecords checks every line with
// ParseRecord, follows the current bank through extended linear address records, and collects data
// bytes and counts into a Staged copy. Only when the whole text is good does Store copy those
// spans into the FirmwareImage, so a failing line leaves the image unchanged. ReadHexFile bounds
// the file size before and after reading. LoadFirmwareFile also refuses files with nothing to
// send, and LoadFirmwareFiles layers several files into one image in order.
constexpr int kTypeData = 0x00;
constexpr int kTypeExtendedSegment = 0x02;
constexpr int kTypeExtendedLinear = 0x04;
// ':', byte count, address, type and checksum: a record without data bytes.
constexpr std::size_t kEmptyRecordLength = 11;

// One line without its end and trailing blanks.
std::string_view RecordText(std::string_view line) {
    // Only spaces, tabs and CR are dropped from the end, so a CR LF ending leaves a bare record;
    // leading blanks stay and fail the ':' check.
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
        --end;
    return line.substr(0, end);
}

// The value of a hex digit of either case; -1 for any other character.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One checked record: data holds only the payload, without the count, address, type and checksum
// bytes.
struct Record {
    int type = 0;
    std::uint32_t address = 0;  // offset within the bank
    std::vector<std::uint8_t> data;
};

// The record of one line, or why it is none.
Result<Record> ParseRecord(std::string_view text) {
    // The length limit is checked before the per-character scan; the ':' test relies on the caller
    // never passing an empty line.
    if (text.size() > kMaxHexLine)
        return Error{Format("the line is %zu characters long; a record has at most %zu",
                            text.size(), kMaxHexLine)};
    if (text[0] != ':') return Error{"the line does not start with ':'"};
    for (std::size_t i = 1; i < text.size(); ++i)
        if (HexValue(text[i]) < 0)
            return Error{Format("character %zu is not a hex digit (code 0x%02X)", i + 1,
                                static_cast<unsigned char>(text[i]))};
    // After ':' come whole bytes, so the length minus one must be even, and the five fixed bytes
    // (eleven characters) must be there.
    if (text.size() < kEmptyRecordLength || (text.size() - 1) % 2 != 0)
        return Error{
            Format("the line is %zu characters long, which is no record's length", text.size())};
    std::vector<std::uint8_t> bytes((text.size() - 1) / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] =
            static_cast<std::uint8_t>(HexValue(text[1 + 2 * i]) << 4 | HexValue(text[2 + 2 * i]));

    // Count, two address bytes, type and checksum make five bytes besides the data, so 16 data
    // bytes need 21 bytes, or 43 characters.
    const std::size_t count = bytes[0];
    if (bytes.size() != count + 5)
        return Error{Format("the byte count %zu needs a line of %zu characters, not %zu", count,
                            kEmptyRecordLength + 2 * count, text.size())};
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += bytes[i];
    // The checksum makes the low byte of the sum of all bytes zero. A sum whose low byte is 0x3C
    // needs 0xC4, and a low byte of 0 needs 0x00, since 0x100 truncates to 0.
    const std::uint8_t needed = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    if (bytes.back() != needed)
        return Error{
            Format("the checksum is 0x%02X, the record needs 0x%02X", bytes.back(), needed)};

    Record r;
    // The 16-bit address is big-endian: bytes 0x12 and 0x34 give 0x1234.
    r.address = static_cast<std::uint32_t>(bytes[1] << 8 | bytes[2]);
    r.type = bytes[3];
    r.data.assign(bytes.begin() + 4, bytes.end() - 1);
    if (r.type == kTypeExtendedLinear) {
        if (count != 2)
            return Error{
                Format("an extended linear address record carries 2 bytes, not %zu", count)};
        // Taking only the low byte would fold an address such as 0x01C10000 onto the flash.
        if (r.data[0] != 0)
            return Error{
                Format("extended linear address 0x%02X%02X: the converter's addresses "
                       "have 24 bits, so its high byte must be 0",
                       r.data[0], r.data[1])};
    }
    if (r.type == kTypeExtendedSegment) {
        if (count != 2)
            return Error{
                Format("an extended segment address record carries 2 bytes, not %zu", count)};
        const unsigned segment = static_cast<unsigned>(r.data[0] << 8 | r.data[1]);
        if (segment != 0)
            return Error{
                Format("extended segment address 0x%04X: only segment 0 can be read; "
                       "the file needs extended linear address records",
                       segment)};
    }
    // Only data records are bounded here; an address of at most 0xFFFF plus a count of at most 255
    // cannot wrap.
    if (r.type == kTypeData && r.address + count > kBankSize)
        return Error{Format("the record of %zu bytes at 0x%04X runs past the end of its bank",
                            count, r.address)};
    return r;
}

// The bytes of a file, kept apart from the image until the whole file has been read.
struct Staged {
    // A run of count bytes from one data record, starting at bytes[from] and meant for image
    // address `address`.
    struct Span {
        std::uint32_t address;
        std::size_t from;  // into bytes
        std::size_t count;
    };
    std::vector<Span> spans;
    std::vector<std::uint8_t> bytes;
    HexLoad load;
};

// Splits the text at LF and numbers every line, empty ones too, so line numbers in messages match
// the file; a text ending in LF adds no extra line.
Result<Staged> ReadRecords(std::string_view text, const std::string& name) {
    Staged staged;
    HexLoad& load = staged.load;
    // Data records before any extended linear address record go to kFirstBank.
    int bank = kFirstBank;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = RecordText(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        if (line.empty()) continue;

        Result<Record> record = ParseRecord(line);
        if (!record)
            return Error{
                Format("%s, line %d: %s", name.c_str(), lineNumber, record.error().c_str())};
        if (record->type == kTypeExtendedLinear) {
            // Address bits 16 to 23; the high byte of the word lies beyond the 24-bit flash.
            bank = record->data[1];
        } else if (record->type == kTypeData) {
            // The bank supplies address bits 16 to 23: bank 0xC1 with record address 0x2000 gives
            // 0xC12000.
            const std::uint32_t start = static_cast<std::uint32_t>(bank) << 16 | record->address;
            const std::size_t count = record->data.size();
            // Bytes the image cannot hold are counted and skipped, not refused.
            if (!FirmwareImage::Holds(start)) {
                load.dropped += count;
                continue;
            }
            // The span notes where its bytes will start in the shared buffer before they are
            // appended.
            staged.spans.push_back({start, staged.bytes.size(), count});
            staged.bytes.insert(staged.bytes.end(), record->data.begin(), record->data.end());
            load.stored += count;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t at = start + static_cast<std::uint32_t>(i);
                if (!SentFromImage(at)) continue;
                // A byte an update sends counts for region 1 below kRegion1End and for region 2
                // from there on.
                ++(at < kRegion1End ? load.region1 : load.region2);
            }
        }
        // End of file, segment 0 and start address records: nothing to store, and reading
        // goes on, so that data after an end-of-file record in the middle is not lost.
    }
    return staged;
}

// Spans are copied in file order, so where records overlap, the later record's bytes remain.
void Store(const Staged& staged, FirmwareImage& image) {
    for (const Staged::Span& span : staged.spans)
        std::copy_n(staged.bytes.begin() + static_cast<std::ptrdiff_t>(span.from), span.count,
                    image.Bytes(span.address, span.count).begin());
}

Error TooLarge(const std::string& path, std::uintmax_t size) {
    return Error{
        Format("%s is %ju bytes long; a HEX file of the converter's firmware is about "
               "1 MB, and files over %ju bytes (16 MiB) are not read",
               path.c_str(), size, kMaxHexFileBytes)};
}

Result<std::string> ReadHexFile(const std::string& path) {
    // The size is looked at before reading; a device or a pipe is refused by the reading
    // itself, before anything of it is taken.
    std::error_code failed;
    // If either filesystem call fails, the size goes unchecked here; ReadWholeFile then decides,
    // and the check after reading still applies.
    if (std::filesystem::is_regular_file(path, failed)) {
        const std::uintmax_t size = std::filesystem::file_size(path, failed);
        if (!failed && size > kMaxHexFileBytes) return TooLarge(path, size);
    }
    Result<std::string> text = ReadWholeFile(path);
    if (!text) return Error{"Cannot open " + path + ": " + text.error()};
    if (text->size() > kMaxHexFileBytes) return TooLarge(path, text->size());  // it grew
    return text;
}

}  // namespace

Result<HexLoad> LoadHexText(std::string_view text, const std::string& name, FirmwareImage& image) {
    Result<Staged> staged = ReadRecords(text, name);
    if (!staged) return Error{staged.error()};
    // Store runs only after every record has passed, which keeps the image untouched on any error.
    Store(*staged, image);
    return staged->load;
}

Result<HexLoad> LoadHexFile(const std::string& path, FirmwareImage& image) {
    Result<std::string> text = ReadHexFile(path);
    if (!text) return Error{text.error()};
    return LoadHexText(*text, path, image);
}

Result<HexLoad> LoadFirmwareFile(const std::string& path, FirmwareImage& image) {
    Result<std::string> text = ReadHexFile(path);
    if (!text) return Error{text.error()};
    Result<Staged> staged = ReadRecords(*text, path);
    if (!staged) return Error{staged.error()};
    // This check sits between reading and storing, so a refused file leaves the image as it was.
    if (staged->load.sent() == 0)
        return Error{Format(
            "%s holds no byte for the flash an update programs (0x%06X to 0x%06X "
            "and 0x%06X to 0x%06X): nothing of it would be sent",
            path.c_str(), kRegion1Start, kRegion1End - 1, kRegion2Start, kCrcBlockAddress - 1)};
    Store(*staged, image);
    return staged->load;
}

// Field-by-field sums; sent() and ignored() are derived from these four counts.
HexLoad& HexLoad::operator+=(const HexLoad& other) {
    stored += other.stored;
    dropped += other.dropped;
    region1 += other.region1;
    region2 += other.region2;
    return *this;
}

Result<FirmwareFiles> LoadFirmwareFiles(const std::vector<std::string>& paths) {
    FirmwareFiles files;
    for (const std::string& path : paths) {
        // Every file writes into the same image, so a later file's bytes replace an earlier one's
        // where they overlap; on a refusal, the partly filled image is dropped along with files.
        Result<HexLoad> load = LoadFirmwareFile(path, files.image);
        if (!load) return Error{load.error()};
        files.load += *load;
    }
    return files;
}

Status ReadyToProgram(const HexLoad& load) {
    // Region 1 is checked first, so when both regions are empty the error names region 1.
    if (load.region1 == 0)
        return Error{
            Format("The image holds no byte for region 1 (0x%06X to 0x%06X): programmed, "
                   "that region would be filled with zeros.",
                   kRegion1Start, kRegion1End - 1)};
    if (load.region2 == 0)
        return Error{
            Format("The image holds no byte for region 2 (0x%06X to 0x%06X): programmed, "
                   "that region would be filled with zeros.",
                   kRegion2Start, kCrcBlockAddress - 1)};
    return {};
}

}  // namespace velmora
