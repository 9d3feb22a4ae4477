// SPDX-License-Identifier: GPL-3.0-or-later
// Writing one key into an ini file of any content, as the settings and port files are: the key
// reads back with the value written, and no other key changes, appears or goes away.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "data/ini_file.h"
#include "fuzz_support.h"

using namespace velmora;
using velmora::fuzz::IsStrictUtf8;

namespace {

std::string g_path;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads back exactly as written: no blanks at the ends, not enclosed in quotes.
bool IsPlain(std::string_view value) {
    if (value.empty()) return true;
    if (IsBlank(value.front()) || IsBlank(value.back())) return false;
    return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
             value.back() == value.front());
}

// The entries of a file other than those of the section and key.
std::vector<IniFile::Entry> Others(const IniFile& ini, std::string_view section,
                                   std::string_view key, std::size_t& matching) {
    std::vector<IniFile::Entry> others;
    matching = 0;
    for (const IniFile::Entry& e : ini.AllEntries()) {
        if (EqualsIgnoreCase(e.section, Trim(section)) && EqualsIgnoreCase(e.key, Trim(key)))
            ++matching;
        else
            others.push_back(e);
    }
    return others;
}

bool SameEntries(const std::vector<IniFile::Entry>& a, const std::vector<IniFile::Entry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].section != b[i].section || a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/velmora-fuzz-ini-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    g_path = std::string(dir) + "/fuzz.ini";
    static const std::string folder = dir;
    std::atexit([] {
        ::unlink(g_path.c_str());
        ::rmdir(folder.c_str());
    });
    return 0;
}

// Section, key and value up to a NUL each, then the file's bytes (none: no file).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto field = [&input]() {
        std::size_t nul = input.find('\0');
        std::string_view f = input.substr(0, nul);
        input.remove_prefix(nul == std::string_view::npos ? input.size() : nul + 1);
        return std::string(f);
    };
    const std::string section = field(), key = field(), value = field();
    const std::string old(input);

    ::unlink(g_path.c_str());
    if (!old.empty()) std::ofstream(g_path, std::ios::binary) << old;

    const Status written = IniWrite(g_path, section, key, value);
    const std::string now = old.empty() && !written.ok() ? "" : ReadAll(g_path);
    if (!written.ok()) {
        FUZZ_REQUIRE(now == old, written.error());
        return 0;
    }

    // Texts of the core are UTF-8; anything else is written with '?' and found no more.
    if (!IsStrictUtf8(section) || !IsStrictUtf8(key) || !IsStrictUtf8(value)) return 0;
    const IniFile before = IniFile::Parse(old), after = IniFile::Parse(now);
    if (IsPlain(value))
        FUZZ_REQUIRE(after.Get(Trim(section), Trim(key), "", SIZE_MAX) == value, now);
    std::size_t had = 0, has = 0;
    const std::vector<IniFile::Entry> othersBefore = Others(before, section, key, had);
    const std::vector<IniFile::Entry> othersAfter = Others(after, section, key, has);
    FUZZ_REQUIRE(has == had || has == had + 1, now);
    FUZZ_REQUIRE(SameEntries(othersBefore, othersAfter), now);

    std::vector<std::string> sections = before.Sections();
    if (after.Sections() != sections) {
        sections.push_back(Trim(section));
        FUZZ_REQUIRE(after.Sections() == sections, now);
    }
    return 0;
}
