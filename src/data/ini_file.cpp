// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/ini_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/files.h"
#include "base/text.h"
#include "data/text_codec.h"

namespace velmora {

namespace {

// Parse and Find both build their map key here, so a look-up matches regardless of ASCII case. The
// newline cannot occur inside a parsed section or key, because lines are split at it, so "a" with
// "b" never collides with another pair.
std::string IndexKey(std::string_view section, std::string_view key) {
    return LowerAscii(section) + '\n' + LowerAscii(key);
}

// A matching pair of quotes around a value is dropped, as the private-profile reader does, so
// that a text can keep blanks at its ends.
std::string Unquote(std::string value) {
    // A quote must open and close the value: "\" x \"" becomes " x ", while a lone "\"" or a mixed
    // pair such as "\"x'" stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Cuts UTF-8 text so that it fits a wide-character buffer of bufferSize code units including
// the terminating NUL; a character is kept whole or not at all.
std::string CutToBuffer(std::string_view text, std::size_t bufferSize) {
    // Example: bufferSize 3 leaves room for 2 units. "a" followed by a four-byte character needs 1
    // + 2 = 3 units, so only "a" comes back. bufferSize 1 gives an empty text.
    if (bufferSize == 0) return {};
    std::size_t room = bufferSize - 1;
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::size_t width = length == 4 ? 2 : 1;  // outside the BMP: a surrogate pair
        // Also stops at a multi-byte sequence that the text cuts short, so a partial character is
        // never returned.
        if (units + width > room || i + length > text.size()) break;
        units += width;
        i += length;
    }
    return std::string(text.substr(0, i));
}

// The result of reading one decoded line. Lines that are blank, comments (";") or lack a key
// before "=" stay Other and are ignored by both the reader and the writer.
struct ParsedLine {
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;   // section name or key, trimmed
    std::string value;  // value of a key line, trimmed and unquoted
};

// Lines are decoded before they are examined, because the second byte of a GB18030 character can
// equal an ASCII bracket. Searching the raw bytes could then find a section header that is not
// there.
std::string Decoded(std::string_view bytes, IniEncoding encoding) {
    return encoding == IniEncoding::Utf8 ? ValidUtf8(bytes) : Gb18030ToUtf8(bytes);
}

std::string Encoded(std::string_view text, IniEncoding encoding) {
    return encoding == IniEncoding::Utf8 ? std::string(text) : Utf8ToGb18030(text);
}

// The first line without the byte-order mark some editors write; other lines as they are.
std::string_view WithoutMark(std::string_view line, std::size_t index) {
    // Only the first line can carry the mark, so a later line that happens to start with those
    // bytes is left whole.
    if (index == 0 && line.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
        line.remove_prefix(kUtf8ByteOrderMark.size());
    return line;
}

ParsedLine ParseLine(std::string_view rawLine, IniEncoding encoding) {
    ParsedLine parsed;
    std::string line = Trim(Decoded(rawLine, encoding));
    // A section line without "]" takes the rest of the line as its name. Text after "]" is
    // ignored, so "[a] x" names section "a".
    if (line.empty() || line[0] == ';') return parsed;
    if (line[0] == '[') {
        std::size_t close = line.find(']');
        parsed.kind = ParsedLine::Section;
        parsed.name = Trim(std::string_view(line).substr(
            1, close == std::string::npos ? std::string::npos : close - 1));
        return parsed;
    }
    std::size_t eq = line.find('=');
    // Only the first "=" splits the line, so a value may itself contain "=". A line with "=" but
    // an empty key stays Other.
    if (eq == std::string::npos) return parsed;
    parsed.name = Trim(std::string_view(line).substr(0, eq));
    if (parsed.name.empty()) return parsed;
    parsed.kind = ParsedLine::Key;
    // The value is trimmed before quotes are removed, so the quotes must sit at the trimmed ends
    // to count.
    parsed.value = Unquote(Trim(std::string_view(line).substr(eq + 1)));
    return parsed;
}

// The lines of a file with their line ends attached, so that joining them gives the file back.
std::vector<std::string_view> SplitKeepingEnds(std::string_view bytes) {
    // A final line without a line end is still kept, and a CR stays with its line. Empty input
    // gives no lines.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t nl = bytes.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? bytes.size() : nl + 1;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Strips every trailing CR and LF, so both "\r\n" and "\n" files parse the same.
std::string_view WithoutEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

bool HasLineBreak(std::string_view text) {
    return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

}  // namespace

// Keys that appear before any section header are dropped. A section that repeats, in any letter
// case, is listed once under its first spelling. Its keys from every occurrence still go into
// entries_.
IniFile IniFile::Parse(std::string_view bytes, IniEncoding encoding) {
    IniFile ini;
    std::string section;
    bool inSection = false;
    const std::vector<std::string_view> lines = SplitKeepingEnds(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ParsedLine line = ParseLine(WithoutMark(WithoutEnd(lines[i]), i), encoding);
        if (line.kind == ParsedLine::Section) {
            section = line.name;
            inSection = true;
            bool known = false;
            for (const std::string& s : ini.sections_)
                known = known || EqualsIgnoreCase(s, section);
            if (!known) ini.sections_.push_back(section);
        } else if (line.kind == ParsedLine::Key && inSection) {
            // try_emplace keeps the first position, so a repeated key leaves the earlier value
            // visible to Get and Has. The repeat is still kept in AllEntries and Entries.
            ini.first_.try_emplace(IndexKey(section, line.name), ini.entries_.size());
            ini.entries_.push_back({section, std::move(line.name), std::move(line.value)});
        }
    }
    return ini;
}

Result<std::string> ReadIniFile(const std::string& path) {
    Result<std::string> bytes = ReadWholeFile(path, kMaxIniFileBytes);
    if (!bytes) return Error{"The file \"" + path + "\" cannot be read: " + bytes.error() + "."};
    return bytes;
}

IniFile IniFile::Load(const std::string& path) {
    Result<std::string> bytes = ReadIniFile(path);
    // The reason for the failure is dropped; callers see a file with no sections.
    if (!bytes) return {};
    // Load always decodes as GB18030, since the encoding parameter is left at its default.
    return Parse(*bytes);
}

const IniFile::Entry* IniFile::Find(std::string_view section, std::string_view key) const {
    auto it = first_.find(IndexKey(section, key));
    // The pointer points into entries_ and stays valid only as long as this IniFile does.
    return it == first_.end() ? nullptr : &entries_[it->second];
}

std::string IniFile::Get(std::string_view section, std::string_view key, std::string_view def,
                         std::size_t bufferSize) const {
    const Entry* entry = Find(section, key);
    return CutToBuffer(entry ? std::string_view(entry->value) : def, bufferSize);
}

bool IniFile::Has(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

std::vector<std::string> IniFile::Sections() const {
    return sections_;
}

// Sections are compared without regard to case, so a section that appears twice yields the keys of
// both occurrences, in file order.
std::vector<std::pair<std::string, std::string>> IniFile::Entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Entry& e : entries_)
        if (EqualsIgnoreCase(e.section, section)) out.emplace_back(e.key, e.value);
    return out;
}

std::string IniRead(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view def, std::size_t bufferSize) {
    return IniFile::Load(path).Get(section, key, def, bufferSize);
}

Result<std::string> IniWithValue(const std::string& bytes, std::string_view section,
                                 std::string_view key, std::string_view value,
                                 IniEncoding encoding) {
    // A "]" would end the header early, a line break would split the line, and a key starting with
    // "[" or ";" would read back as a header or a comment.
    if (Trim(section).empty() || section.find(']') != std::string_view::npos ||
        HasLineBreak(section))
        return Error{"Invalid ini section name \"" + std::string(section) + "\"."};
    if (Trim(key).empty() || key.find('=') != std::string_view::npos || HasLineBreak(key) ||
        Trim(key)[0] == '[' || Trim(key)[0] == ';')
        return Error{"Invalid ini key \"" + std::string(key) + "\"."};
    if (HasLineBreak(value))
        return Error{"An ini value cannot hold a line break (key \"" + std::string(key) + "\")."};

    // New lines follow the file's own line ends; a new file gets CR LF like the shipped ones.
    std::string nl = bytes.find("\r\n") != std::string::npos ? "\r\n"
                     : bytes.find('\n') != std::string::npos ? "\n"
                                                             : "\r\n";
    std::string newEntry = Encoded(Trim(key), encoding) + "=" + Encoded(value, encoding);

    std::vector<std::string_view> lines = SplitKeepingEnds(bytes);
    bool inTarget = false, sectionSeen = false;
    std::size_t insertAfter = 0;  // last header or key line of the target section
    std::size_t replaceAt = lines.size();
    // The loop stops at the first matching key. The break below also stops it at the header after
    // the target section, so a later repeat of that section is never touched.
    for (std::size_t i = 0; i < lines.size() && replaceAt == lines.size(); ++i) {
        ParsedLine line = ParseLine(WithoutMark(WithoutEnd(lines[i]), i), encoding);
        if (line.kind == ParsedLine::Section) {
            if (inTarget) break;  // only the first matching section counts
            inTarget = EqualsIgnoreCase(line.name, Trim(section));
            if (inTarget) {
                sectionSeen = true;
                // insertAfter moves only on header and key lines. In "[A]\r\nx=1\r\n\r\n[B]", a
                // new key in A goes right after "x=1", before the blank line.
                insertAfter = i;
            }
        } else if (line.kind == ParsedLine::Key && inTarget) {
            if (EqualsIgnoreCase(line.name, Trim(key)))
                replaceAt = i;
            else
                insertAfter = i;
        }
    }

    std::string out;
    out.reserve(bytes.size() + newEntry.size() + section.size() + 8);
    auto appendLine = [&](std::string_view line) {
        out.append(line);
        // Adds a line end only when the line lacks one, which happens at a last line that has no
        // end.
        if (line.empty() || line.back() != '\n') out.append(nl);
    };
    if (replaceAt < lines.size()) {
        // Keep the key as the file spells it and the line's own line end.
        std::string_view raw = lines[replaceAt];
        std::string_view body = WithoutEnd(raw);
        // Keeps the key exactly as written up to "=", including leading blanks, but drops blanks
        // before "=". The old value and anything after it are replaced.
        std::string_view keyPart = body.substr(0, body.find('='));
        while (!keyPart.empty() && (keyPart.back() == ' ' || keyPart.back() == '\t'))
            keyPart.remove_suffix(1);
        std::string_view end = raw.substr(body.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i != replaceAt) {
                out.append(lines[i]);
                continue;
            }
            out.append(keyPart);
            out += '=';
            out.append(Encoded(value, encoding));
            // The line's own end is reused. A replaced last line that had no end still ends the
            // file without one.
            out.append(end);
        }
    } else if (sectionSeen) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i != insertAfter) {
                out.append(lines[i]);
                continue;
            }
            appendLine(lines[i]);
            out.append(newEntry).append(nl);
        }
    } else {
        out = bytes;
        // The new section starts on a line of its own. A byte-order mark at the start of the file
        // stays in place.
        if (!out.empty() && out.back() != '\n') out.append(nl);
        out.append("[").append(Encoded(Trim(section), encoding)).append("]").append(nl);
        out.append(newEntry).append(nl);
    }
    return out;
}

Status IniWrite(const std::string& path, std::string_view section, std::string_view key,
                std::string_view value, IniEncoding encoding) {
    std::string bytes;
    // A missing file starts from empty bytes and is created. A file that exists but cannot be read
    // returns its error and is left unchanged.
    if (::access(path.c_str(), F_OK) == 0) {
        Result<std::string> old = ReadIniFile(path);
        if (!old) return Error{old.error()};
        bytes = std::move(*old);
    }
    Result<std::string> written = IniWithValue(bytes, section, key, value, encoding);
    if (!written) return Error{written.error()};
    return ReplaceFile(path, *written);
}

}  // namespace velmora
