// Private-profile (ini) files as the program uses them: setting.ini, the language files,
// KVD7700_Module.ini and ports.ini. Files are bytes in GB18030 (a superset of GB2312/GBK);
// texts come back as UTF-8. Sections and keys compare without regard to ASCII letter case,
// the first match wins, values are trimmed, and a write keeps every other line of the file.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace velmora {

// A parsed ini file held in memory.
class IniFile {
  public:
    // Parses GB18030 bytes. Never fails: invalid bytes become U+FFFD, lines without '=' are
    // skipped.
    static IniFile Parse(std::string_view bytes);
    // Reads and parses a file; an unreadable or missing file gives an empty IniFile.
    static IniFile Load(const std::string& path);

    // The value of the first matching key, or def. bufferSize mirrors a fixed text buffer of
    // that many bytes: the text is cut to fit it (see the implementation for how it counts).
    std::string Get(std::string_view section, std::string_view key, std::string_view def = "",
                    std::size_t bufferSize = 1000) const;
    bool Has(std::string_view section, std::string_view key) const;

    // Section names in file order, and the keys of one section in file order.
    std::vector<std::string> Sections() const;
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

  private:
    struct Entry {
        std::string section, key, value;
    };
    std::vector<Entry> entries_;
    std::vector<std::string> sections_;
};

// Reads one key from a file (the file is read on every call, as the program reads its texts).
std::string IniRead(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view def = "", std::size_t bufferSize = 1000);

// Writes one key, creating the file, the section or the key when missing; every other line of
// the file stays byte for byte. The value is encoded in GB18030.
Status IniWrite(const std::string& path, std::string_view section, std::string_view key,
                std::string_view value);

}  // namespace velmora
