// SPDX-License-Identifier: GPL-3.0-or-later
#include "hex_records.h"

#include "base/text.h"

namespace velmora::test {

std::string HexRecord(int type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
    // The checksum covers the length byte, both bytes of the low 16 address bits and the type; the
    // data bytes are added in the loop.
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8 & 0xFF) + (address & 0xFF) +
                   static_cast<unsigned>(type);
    // Only the low 16 bits of the address go in the record; the upper bits belong in an extended
    // linear address record.
    std::string line = Format(":%02zX%04X%02X", data.size(), address & 0xFFFF, type);
    for (std::uint8_t b : data) {
        line += Format("%02X", b);
        sum += b;
    }
    // Two's complement of the low byte of the sum, e.g. end of file: 0+0+0+1 = 1, 0x100-1 = 0xFF,
    // giving ":00000001FF".
    return line + Format("%02X", (0x100 - (sum & 0xFF)) & 0xFF);
}

std::string BankRecord(int bank) {
    // The upper address bits as two big-endian data bytes, e.g. bank 0xC0: sum 2+4+0xC0 = 0xC6,
    // checksum 0x3A, ":0200000400C03A".
    return HexRecord(kHexExtendedLinear, 0, {0x00, static_cast<std::uint8_t>(bank)});
}

std::string HexTextOf(const FirmwareImage& image,
                      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
    std::string text;
    // Starting at -1 makes the first data record always preceded by a bank record.
    int bank = -1;
    for (const auto& [first, end] : ranges) {
        for (std::uint32_t a = first; a < end; a += 16) {
            // A new bank record is emitted only when the upper 16 bits change, also between
            // ranges.
            if (static_cast<int>(a >> 16) != bank) {
                bank = static_cast<int>(a >> 16);
                text += BankRecord(bank) + "\r\n";
            }
            // The last record of a range is shorter, e.g. [0x10000, 0x10014) gives 16 bytes, then
            // 4.
            const std::uint32_t n = end - a < 16 ? end - a : 16;
            std::span<const std::uint8_t> bytes = image.Bytes(a, n);
            text += HexRecord(kHexData, a & 0xFFFF, {bytes.begin(), bytes.end()}) + "\r\n";
        }
    }
    return text + HexRecord(kHexEndOfFile, 0, {}) + "\r\n";
}

}  // namespace velmora::test
