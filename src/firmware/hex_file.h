// SPDX-License-Identifier: GPL-3.0-or-later
// Intel HEX files into the firmware image. Every record is checked before anything is stored:
// a file with one bad record could otherwise put corrupted code into a drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "firmware/firmware_image.h"

namespace velmora {

// HEX lines are at most this long; a longer one is not a record.
inline constexpr std::size_t kMaxHexLine = 127;
// The largest HEX file read. A whole image of 320 KB is about 1 MB of HEX text: a file many
// times that size is no firmware, and reading it would only cost memory.
inline constexpr std::uintmax_t kMaxHexFileBytes = 16 << 20;

struct HexLoad {
    std::size_t stored = 0;   // data bytes written into the image
    std::size_t dropped = 0;  // data bytes for banks outside 0xC0 to 0xC4
    // Of the stored bytes, those an update sends: in region 1, and in region 2 without the CRC
    // block.
    std::size_t region1 = 0;
    std::size_t region2 = 0;

    std::size_t sent() const { return region1 + region2; }
    // Data bytes of the file that no update sends: outside the flash, in the boot loader's
    // sectors, in the sector at 0xC0F000 or in the CRC block.
    std::size_t ignored() const { return dropped + stored - sent(); }
    HexLoad& operator+=(const HexLoad& other);
};

// Reads the file into `image`. Lines end in LF or CR LF; trailing blanks are ignored and empty
// lines skipped. Extended linear address records (type 04) choose the bank (the low byte of
// their data word; 0xC0 until the first one), data records (type 00) store their bytes at
// bank:address, and end-of-file and start address records are skipped without stopping the
// reading. Each record is checked: it starts with ':', is at most 127 characters, holds hex
// digits only, its byte count fits the line's length, its checksum is right, a type 02 or 04
// record carries two bytes, a data record does not run past the end of its bank, an
// extended segment address record (type 02) names segment 0: any other segment would move
// the data records after it by up to a megabyte, which banks of 64 KB cannot follow; and the
// high byte of an extended linear address (address bits 24 to 31) is 0, as the converter's
// addresses have 24 bits. A path that is not a regular file, or a file larger than
// kMaxHexFileBytes, is refused before anything is read. On the first bad record, or when the
// file cannot be read, the image is left exactly as it was and the error names the file and
// the line ("a.hex, line 7: the checksum is 0x3C, the record needs 0x3D").
Result<HexLoad> LoadHexFile(const std::string& path, FirmwareImage& image);

// The same for HEX text already read; `name` stands for the file in messages.
Result<HexLoad> LoadHexText(std::string_view text, const std::string& name, FirmwareImage& image);

// LoadHexFile for a file to be programmed: a file none of whose bytes an update would send
// (empty, or all of it outside regions 1 and 2) is refused as well, with the image left as
// it was, since programming it would put an image of nothing but zeros or older files into
// the converter.
Result<HexLoad> LoadFirmwareFile(const std::string& path, FirmwareImage& image);

// The image of several files to be programmed, loaded in order into an image of 0x00 bytes.
struct FirmwareFiles {
    FirmwareImage image;
    HexLoad load;  // of all the files together
};
// Each path with LoadFirmwareFile; the first that is refused ends it with that file's reason.
Result<FirmwareFiles> LoadFirmwareFiles(const std::vector<std::string>& paths);

// Whether an image of files with these counts may be programmed: it must carry bytes for
// region 1 and for region 2. An image lacking either would replace that region with zeros
// (or with what another file left there) under a CRC that matches, and the converter would
// start it. The error says which region is missing.
Status ReadyToProgram(const HexLoad& load);

}  // namespace velmora
