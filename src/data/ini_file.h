// SPDX-License-Identifier: GPL-3.0-or-later
// Private-profile (ini) files as the program uses them: setting.ini, the language files,
// KVD7700_Module.ini and ports.ini. Files are bytes in GB18030 (a superset of GB2312/GBK), or
// in UTF-8 where the caller says so; texts come back as UTF-8. A UTF-8 byte-order mark at the
// start of a file is no part of its first line. Sections and keys compare without regard to
// ASCII letter case, the first match wins, values are trimmed, and a write keeps every other
// line of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"

namespace velmora {

// The ini files hold a few hundred lines; a larger file than this is none of them and is not
// read at all.
inline constexpr std::uintmax_t kMaxIniFileBytes = 1 << 20;

// The bytes of an ini file, or a message naming the file that says why there are none (it
// cannot be read, or it is larger than kMaxIniFileBytes).
Result<std::string> ReadIniFile(const std::string& path);

// The encoding of an ini file's bytes.
enum class IniEncoding { Gb18030, Utf8 };

// A parsed ini file held in memory.
class IniFile {
  public:
    // Parses GB18030 (or UTF-8) bytes. Never fails: invalid bytes become U+FFFD, lines without
    // '=' are skipped.
    static IniFile Parse(std::string_view bytes, IniEncoding encoding = IniEncoding::Gb18030);
    // Reads and parses a file; an unreadable, missing or oversized file (ReadIniFile) gives an
    // empty IniFile.
    static IniFile Load(const std::string& path);

    // The value of the first matching key, or def. bufferSize mirrors the fixed wide-character
    // buffer the text is read into: it counts UTF-16 code units including the terminating NUL,
    // so at most bufferSize - 1 code units come back (a character outside the Basic
    // Multilingual Plane counts two and is never split). A caption read into a 1000-byte buffer
    // of two-byte characters is bufferSize 500 (at most 499 characters); a module value read
    // with a 100-character buffer is bufferSize 100 (at most 99). The default is cut the same
    // way. A value enclosed in matching single or double quotes loses the quotes, so a text may
    // keep leading or trailing blanks.
    std::string Get(std::string_view section, std::string_view key, std::string_view def = "",
                    std::size_t bufferSize = 1000) const;
    bool Has(std::string_view section, std::string_view key) const;

    // Section names in file order, and the keys of one section in file order.
    std::vector<std::string> Sections() const;
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

    // Every key line of the file, in file order (for tools that compare whole files).
    struct Entry {
        std::string section, key, value;
    };
    const std::vector<Entry>& AllEntries() const { return entries_; }

  private:
    const Entry* Find(std::string_view section, std::string_view key) const;

    std::vector<Entry> entries_;
    std::vector<std::string> sections_;
    // Lower-cased "section\nkey" -> position of its first entry, so look-ups stay cheap for
    // the several hundred keys of a language file.
    std::unordered_map<std::string, std::size_t> first_;
};

// Reads one key from a file (the file is read on every call, as the program reads its texts).
std::string IniRead(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view def = "", std::size_t bufferSize = 1000);

// The bytes of an ini file with one key set as IniWrite sets it, for a file that must be
// written whole at once.
Result<std::string> IniWithValue(const std::string& bytes, std::string_view section,
                                 std::string_view key, std::string_view value,
                                 IniEncoding encoding = IniEncoding::Gb18030);

// Writes one key, creating the file, the section or the key when missing; every other line of
// the file (a byte-order mark included) stays byte for byte. A file ReadIniFile refuses is
// left as it is, with its message. The key, and the value, are
// encoded in GB18030 or, for a file read as UTF-8, in UTF-8.
Status IniWrite(const std::string& path, std::string_view section, std::string_view key,
                std::string_view value, IniEncoding encoding = IniEncoding::Gb18030);

}  // namespace velmora
