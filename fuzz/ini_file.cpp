// SPDX-License-Identifier: GPL-3.0-or-later
// Ini and language files as anybody may have edited them: arbitrary bytes through the GB18030
// codec and the ini reader, and what reading them must guarantee.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/text.h"
#include "data/ini_file.h"
#include "data/text_codec.h"
#include "fuzz_support.h"

using namespace velmora;
using velmora::fuzz::IsStrictUtf8;

namespace {

// UTF-16 code units of well-formed UTF-8 text.
std::size_t Utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units;  // a lead byte or ASCII
        if (c >= 0xF0) ++units;           // outside the Basic Multilingual Plane: a pair
    }
    return units;
}

bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

void CheckCodec(std::string_view bytes) {
    const std::string text = Gb18030ToUtf8(bytes);
    FUZZ_REQUIRE(IsStrictUtf8(text), text);
    // What was read can be written and read back unchanged (U+FFFD included).
    FUZZ_REQUIRE(Gb18030ToUtf8(Utf8ToGb18030(text)) == text, text);
    if (IsAscii(bytes)) {
        FUZZ_REQUIRE(text == bytes, bytes);
        FUZZ_REQUIRE(Utf8ToGb18030(bytes) == bytes, bytes);
    }
    // Any text the program holds survives the trip through a file.
    if (IsStrictUtf8(bytes)) FUZZ_REQUIRE(Gb18030ToUtf8(Utf8ToGb18030(bytes)) == bytes, bytes);
}

void CheckCut(const IniFile& ini, const IniFile::Entry& e, const std::string& full,
              std::size_t bufferSize) {
    const std::string cut = ini.Get(e.section, e.key, "", bufferSize);
    FUZZ_REQUIRE(full.compare(0, cut.size(), cut) == 0, cut);
    FUZZ_REQUIRE(IsStrictUtf8(cut), cut);
    const std::size_t room = bufferSize == 0 ? 0 : bufferSize - 1;
    FUZZ_REQUIRE(Utf16Units(cut) <= room, cut);
    if (cut.size() < full.size()) {
        // Only a character that does not fit any more is left out.
        std::size_t next = cut.size() + 1;
        while (next < full.size() && (static_cast<unsigned char>(full[next]) & 0xC0) == 0x80)
            ++next;
        FUZZ_REQUIRE(Utf16Units(std::string_view(full).substr(0, next)) > room, full);
    }
}

void CheckIni(std::string_view bytes) {
    const IniFile ini = IniFile::Parse(bytes);
    const std::vector<std::string> sections = ini.Sections();
    std::set<std::string> lowered;
    for (const std::string& section : sections) {
        FUZZ_REQUIRE(Trim(section) == section, section);
        FUZZ_REQUIRE(IsStrictUtf8(section), section);
        FUZZ_REQUIRE(lowered.insert(LowerAscii(section)).second, section);
    }

    // The value of the first key line of each section and key, letter case aside.
    const std::vector<IniFile::Entry>& all = ini.AllEntries();
    std::map<std::pair<std::string, std::string>, const std::string*> first;
    for (const IniFile::Entry& e : all) {
        FUZZ_REQUIRE(!e.key.empty() && Trim(e.key) == e.key, e.key);
        FUZZ_REQUIRE(e.key.find('=') == std::string::npos, e.key);
        FUZZ_REQUIRE(IsStrictUtf8(e.key) && IsStrictUtf8(e.value), e.key + "=" + e.value);
        FUZZ_REQUIRE(lowered.count(LowerAscii(e.section)) == 1, e.section);
        first.try_emplace({LowerAscii(e.section), LowerAscii(e.key)}, &e.value);
    }
    std::size_t checked = 0;
    for (const IniFile::Entry& e : all) {
        if (++checked > 32) break;  // look-ups of the first keys are enough per input
        const std::string& value = *first.at({LowerAscii(e.section), LowerAscii(e.key)});
        FUZZ_REQUIRE(ini.Has(e.section, e.key), e.key);
        FUZZ_REQUIRE(ini.Get(e.section, e.key, "default", SIZE_MAX) == value, e.key);
        // Names compare without regard to letter case.
        FUZZ_REQUIRE(ini.Get(UpperAscii(e.section), UpperAscii(e.key), "", SIZE_MAX) == value,
                     e.key);
        for (std::size_t size : {0, 1, 2, 3, 5, 500})
            CheckCut(ini, e, value, size);
    }

    // Each section's keys in file order, however its name is spelt at each header.
    for (std::size_t n = 0; n < sections.size() && n < 16; ++n) {
        const std::string& s = sections[n];
        std::size_t k = 0;
        for (const auto& [key, value] : ini.Entries(s)) {
            while (k < all.size() && !EqualsIgnoreCase(all[k].section, s))
                ++k;
            FUZZ_REQUIRE(k < all.size() && all[k].key == key && all[k].value == value, key);
            ++k;
        }
        while (k < all.size() && !EqualsIgnoreCase(all[k].section, s))
            ++k;
        FUZZ_REQUIRE(k == all.size(), s);
    }

    // Keys the program reads: absent ones give the default, cut like a value.
    for (const char* key : {"ID_MIN", "ID_MINS8", "Language", "Port", "COM1"}) {
        for (const char* section : {"Language", "Setting", "Ports", "String"}) {
            if (ini.Has(section, key)) continue;
            FUZZ_REQUIRE(ini.Get(section, key, "d\u00E9f", 3) == "d\u00E9", key);
        }
    }
}

}  // namespace

// A file read as UTF-8 (ports.ini and setting.ini may be) gives UTF-8 texts, whatever bytes it
// holds; what a message quotes of it is shown whole.
void CheckUtf8AndShown(std::string_view bytes) {
    const IniFile utf8 = IniFile::Parse(bytes, IniEncoding::Utf8);
    for (const IniFile::Entry& e : utf8.AllEntries())
        FUZZ_REQUIRE(IsStrictUtf8(e.section) && IsStrictUtf8(e.key) && IsStrictUtf8(e.value),
                     e.key);
    const std::string shown = Visible(bytes);
    FUZZ_REQUIRE(IsStrictUtf8(shown) && !HasControlCharacter(shown), shown);
    FUZZ_REQUIRE(!HasControlCharacter(WithoutControlCharacters(bytes)), bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckCodec(bytes);
    CheckIni(bytes);
    CheckUtf8AndShown(bytes);
    return 0;
}
