// SPDX-License-Identifier: GPL-3.0-or-later
// Intel HEX text as any file may hold it: arbitrary bytes through the HEX reader, compared
// with a plain second reading of the same rules. A refused text must leave the image as it was
// and name the line the second reading stops at.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "firmware/hex_file.h"
#include "fuzz_support.h"

using namespace velmora;

namespace {

// The value of a hex digit, -1 for anything else.
int Digit(char c) {
    const std::string_view digits = "0123456789ABCDEF";
    std::size_t at = digits.find(UpperAscii(c));
    return c != '\0' && at != std::string_view::npos ? static_cast<int>(at) : -1;
}

// The second reading: 0 when the text is good (and `image` then holds its bytes), else the
// number of the first bad line.
int ReadPlainly(std::string_view text, FirmwareImage& image) {
    int bank = 0xC0;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos) stop = text.size();
        std::string line(text.substr(start, stop - start));
        start = stop + 1;
        ++number;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.pop_back();
        if (line.empty()) continue;
        if (line.size() > 127 || line[0] != ':' || line.size() < 11 || line.size() % 2 == 0)
            return number;
        std::string bytes;
        for (std::size_t i = 1; i < line.size(); i += 2) {
            int hi = Digit(line[i]), lo = Digit(line[i + 1]);
            if (hi < 0 || lo < 0) return number;
            bytes.push_back(static_cast<char>(hi * 16 + lo));
        }
        auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
        const std::size_t count = byte(0);
        if (bytes.size() != count + 5) return number;
        unsigned sum = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            sum += byte(i);
        if (sum % 256 != 0) return number;
        const unsigned offset = byte(1) * 256u + byte(2);
        const int type = byte(3);
        if (type == 4) {
            if (count != 2 || byte(4) != 0) return number;
            bank = byte(5);
        } else if (type == 2) {
            if (count != 2 || byte(4) != 0 || byte(5) != 0) return number;
        } else if (type == 0) {
            if (offset + count > 0x10000) return number;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t at = static_cast<std::uint32_t>(bank) << 16 | (offset + i);
                if (bank >= 0xC0 && bank <= 0xC4) image.Set(at, byte(4 + i));
            }
        }
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Input in(data, size);
    // The images live for the whole run: a fresh 320 KB image per input costs more than the
    // reading itself. Assigning one to another reuses its storage.
    static FirmwareImage before, image, plain, again;
    // An image that already holds something, so that a change shows.
    const std::uint8_t fill = in.Byte();
    for (std::uint32_t a = kRegion1Start; a < kRegion1Start + 0x100; ++a)
        before.Set(a, fill);
    const std::string_view text = in.Rest();

    image = before;
    const Result<HexLoad> load = LoadHexText(text, "f.hex", image);
    plain = before;
    const int badLine = ReadPlainly(text, plain);

    FUZZ_REQUIRE(load.ok() == (badLine == 0), text);
    if (!load.ok()) {
        FUZZ_REQUIRE(image == before, text);
        FUZZ_REQUIRE(load.error().rfind(Format("f.hex, line %d: ", badLine), 0) == 0, load.error());
        return 0;
    }
    FUZZ_REQUIRE(image == plain, text);
    // Reading the same file again changes nothing more.
    again = image;
    FUZZ_REQUIRE(LoadHexText(text, "f.hex", again).ok() && again == image, text);
    return 0;
}
