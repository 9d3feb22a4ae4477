// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/kvp_codec.h"

#include <cstdint>

#include "data/text_codec.h"

namespace velmora {

namespace {

// kTagByte followed by kTagWord marks a UTF-16 text. kWideMark in a count or length field says
// that 32 bits follow.
constexpr unsigned kTagByte = 0xFF;
constexpr unsigned kTagWord = 0xFFFE;
constexpr unsigned kWideMark = 0xFFFF;

// Only the low 8 bits are kept.
void PutByte(std::string& out, unsigned b) {
    out.push_back(static_cast<char>(b & 0xFF));
}
// Little-endian: 0x1234 is written as 0x34 and then 0x12.
void PutWord(std::string& out, unsigned w) {
    PutByte(out, w);
    PutByte(out, w >> 8);
}
void PutLong(std::string& out, std::uint32_t l) {
    PutWord(out, l & 0xFFFF);
    PutWord(out, l >> 16);
}

// Worked examples: length 3 is written as 03. Length 255 is not below 0xFF, so it is written as FF
// FF 00. Length 300 is written as FF 2C 01. Lengths from 0xFFFE up are written as FF FF FF
// followed by 32 bits.
void PutLength(std::string& out, std::size_t length) {
    if (length < 0xFF) return PutByte(out, static_cast<unsigned>(length));
    PutByte(out, 0xFF);
    if (length < kTagWord) return PutWord(out, static_cast<unsigned>(length));
    PutWord(out, kWideMark);
    PutLong(out, static_cast<std::uint32_t>(length));
}

// Reads the little-endian numbers of the bytes from the front, never past the end.
class Reader {
  public:
    // Each read first checks left(), so the inner Byte and Word calls cannot fail. A failed read
    // moves nothing.
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t left() const { return bytes_.size() - pos_; }

    bool Byte(unsigned& b) {
        if (left() < 1) return false;
        b = static_cast<unsigned char>(bytes_[pos_++]);
        return true;
    }
    bool Word(unsigned& w) {
        unsigned lo = 0, hi = 0;
        if (left() < 2) return false;
        Byte(lo);
        Byte(hi);
        w = lo | (hi << 8);
        return true;
    }
    bool Long(std::uint32_t& l) {
        unsigned lo = 0, hi = 0;
        if (left() < 4) return false;
        Word(lo);
        Word(hi);
        l = lo | (static_cast<std::uint32_t>(hi) << 16);
        return true;
    }
    // The position moves by n whatever substr returns, so callers compare n with left() first.
    std::string_view Take(std::size_t n) {
        std::string_view part = bytes_.substr(pos_, n);
        pos_ += n;
        return part;
    }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The 0xFF, 0xFFFE tag may stand where a length begins; `unicode` says whether it stood there.
bool ReadLength(Reader& in, bool& unicode, std::uint64_t& length) {
    unsigned b = 0;
    if (!in.Byte(b)) return false;
    if (b < 0xFF) {
        length = b;
        return true;
    }
    unsigned w = 0;
    if (!in.Word(w)) return false;
    if (w == kTagWord) {
        if (unicode) return false;  // a second tag is no length
        unicode = true;
        return ReadLength(in, unicode, length);
    }
    // A word of 0xFFFF is the wide mark, so the length is the 32 bits that follow.
    if (w < kWideMark) {
        length = w;
        return true;
    }
    std::uint32_t l = 0;
    if (!in.Long(l)) return false;
    length = l;
    return true;
}

std::string Number(std::uint64_t n) {
    return std::to_string(n);
}

}  // namespace

// Every text is written with the tag, and its length counts UTF-16 code units, which is the byte
// count halved. For example, "AB" becomes FF FE FF 02 41 00 42 00.
std::string EncodeTextList(const std::vector<std::string>& texts) {
    std::string out;
    if (texts.size() < kWideMark) {
        PutWord(out, static_cast<unsigned>(texts.size()));
    } else {
        PutWord(out, kWideMark);
        PutLong(out, static_cast<std::uint32_t>(texts.size()));
    }
    for (const std::string& text : texts) {
        PutByte(out, kTagByte);
        PutWord(out, kTagWord);
        const std::string units = Utf8ToUtf16Le(text);
        PutLength(out, units.size() / 2);
        out += units;
    }
    return out;
}

Checked<std::vector<std::string>> DecodeTextList(std::string_view bytes) {
    Reader in(bytes);
    unsigned shortCount = 0;
    // Fewer than two bytes cannot hold the count.
    if (!in.Word(shortCount)) return KeyedText{"ID_KVP_NO_COUNT", {Number(bytes.size())}};
    std::uint64_t count = shortCount;
    if (shortCount == kWideMark) {
        std::uint32_t wide = 0;
        if (!in.Long(wide)) return KeyedText{"ID_KVP_ENDS_IN_COUNT", {}};
        count = wide;
    }
    // Every text takes at least one byte, so a count above the bytes left is a lie; checking it
    // first keeps a forged count from reserving memory the file cannot fill.
    if (count > in.left())
        return KeyedText{"ID_KVP_COUNT_TOO_LARGE", {Number(count), Number(in.left())}};

    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t k = 1; k <= count; ++k) {
        bool unicode = false;
        std::uint64_t length = 0;
        if (!ReadLength(in, unicode, length))
            return KeyedText{"ID_KVP_ENDS_IN_LENGTH", {Number(k), Number(count)}};
        // A tagged length counts two-byte code units. An untagged length counts single bytes.
        const std::uint64_t size = unicode ? 2 * length : length;
        if (size > in.left())
            return KeyedText{"ID_KVP_TEXT_TOO_LONG",
                             {Number(k), Number(count), Number(length), Number(in.left())}};
        const std::string_view raw = in.Take(static_cast<std::size_t>(size));
        texts.push_back(unicode ? Utf16LeToUtf8(raw) : Gb18030ToUtf8(raw));
    }
    // Bytes left after the last text mean the input is not exactly one list, so it is refused.
    if (in.left() != 0) return KeyedText{"ID_KVP_TRAILING", {Number(in.left())}};
    return texts;
}

}  // namespace velmora
