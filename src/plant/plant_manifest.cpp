// SPDX-License-Identifier: GPL-3.0-or-later
#include "plant/plant_manifest.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <optional>

namespace velmora {

namespace {

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", c);
                    out += code;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// A reader of the JSON the manifest is written in: objects, arrays, strings, numbers, true,
// false and null. Fields the entries do not know are passed over, so a later manifest with more
// of them still reads.
class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    // The top level must be one object holding a "stations" array; its other keys are skipped. If
    // "stations" appears twice, the entries of both arrays are appended.
    std::optional<std::vector<BackupEntry>> Manifest() {
        std::vector<BackupEntry> entries;
        bool found = false;
        bool ok = Object([&](const std::string& key) {
            if (key != "stations") return Skip();
            found = true;
            return Array([&] {
                BackupEntry e;
                if (!Entry(e)) return false;
                entries.push_back(std::move(e));
                return true;
            });
        });
        Blanks();
        // After the object only blanks may follow; any other trailing text refuses the whole
        // manifest.
        if (!ok || !found || at_ != text_.size()) return std::nullopt;
        return entries;
    }

    // at_ is the byte offset from the start where reading stopped, which for a refusal is at or
    // just past the offending byte.
    std::string Where() const { return "at byte " + std::to_string(at_); }

  private:
    // Keys are matched to fields through the two maps, and unknown keys are skipped. A key that is
    // missing leaves its field empty or 0. A key given twice keeps its last value, because String
    // clears its target first.
    bool Entry(BackupEntry& e) {
        std::map<std::string, std::string*> texts = {
            {"name", &e.name},   {"line", &e.line}, {"version", &e.version},
            {"power", &e.power}, {"file", &e.file}, {"sha256", &e.sha256},
            {"start", &e.start}, {"end", &e.end},   {"result", &e.result}};
        std::map<std::string, long long*> numbers;
        long long baud = 0, format = 0, address = 0, parameters = 0;
        numbers = {{"baudRate", &baud},
                   {"format", &format},
                   {"address", &address},
                   {"parameters", &parameters}};
        bool ok = Object([&](const std::string& key) {
            if (auto t = texts.find(key); t != texts.end()) return String(*t->second);
            if (auto n = numbers.find(key); n != numbers.end()) return Number(*n->second);
            return Skip();
        });
        // The numbers are narrowed with a plain cast, and a negative parameter count becomes 0.
        // The fields are filled even when ok is false, but Manifest then drops the entry.
        e.baudRate = static_cast<int>(baud);
        e.format = static_cast<int>(format);
        e.address = static_cast<int>(address);
        e.parameters = static_cast<std::size_t>(parameters < 0 ? 0 : parameters);
        return ok;
    }

    void Blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    // Every structural character may be preceded by blanks, because Take skips them first.
    bool Take(char c) {
        Blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    template <class Member>
    bool Object(Member member) {
        // An empty object "{}" is accepted. A trailing comma as in {"a": 1,} is refused, because
        // after the ',' String wants a '"'.
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::string key;
            if (!String(key) || !Take(':') || !member(key)) return false;
        } while (Take(','));
        return Take('}');
    }
    template <class Element>
    bool Array(Element element) {
        if (!Take('[')) return false;
        if (Take(']')) return true;
        do {
            if (!element()) return false;
        } while (Take(','));
        return Take(']');
    }
    // The opening quote may follow blanks, but raw control bytes inside the string are taken as
    // they are. A string with no closing quote returns false.
    bool String(std::string& out) {
        if (!Take('"')) return false;
        out.clear();
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            char e = text_[at_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    if (at_ + 4 > text_.size()) return false;
                    unsigned code = 0;
                    for (int i = 0; i < 4; ++i) {
                        char h = text_[at_++];
                        code <<= 4;
                        if (h >= '0' && h <= '9')
                            code |= static_cast<unsigned>(h - '0');
                        else if (h >= 'a' && h <= 'f')
                            code |= static_cast<unsigned>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F')
                            code |= static_cast<unsigned>(h - 'A' + 10);
                        else
                            return false;
                    }
                    // The manifest escapes control characters alone; others come as UTF-8.
                    if (code >= 0x80) return false;
                    out += static_cast<char>(code);
                    break;
                }
                default:
                    // Any other escaped character stands for itself, so an unknown escape like \x
                    // gives 'x'.
                    out += e;  // \" \\ \/
            }
        }
        return false;
    }
    // Only integers are read, with an optional '-'. The limit of 18 characters, sign included,
    // keeps stoll below the range of long long. Leading zeros are accepted. A fraction in a field
    // Entry reads stops Number at the '.', and the object is then refused at the next Take.
    bool Number(long long& out) {
        Blanks();
        std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        if (at_ == start || (at_ == start + 1 && text_[start] == '-') || at_ - start > 18)
            return false;
        out = std::stoll(text_.substr(start, at_ - start));
        return true;
    }
    // Skip reads a value of any kind and drops it. Nested objects and arrays are skipped by
    // calling Skip again, one call deeper for each level.
    bool Skip() {
        Blanks();
        if (at_ >= text_.size()) return false;
        char c = text_[at_];
        if (c == '{') return Object([this](const std::string&) { return Skip(); });
        if (c == '[') return Array([this] { return Skip(); });
        if (c == '"') {
            std::string ignored;
            return String(ignored);
        }
        for (const char* word : {"true", "false", "null"}) {
            std::string w(word);
            // The words are matched as a prefix, so "nullx" takes "null" and leaves 'x' for the
            // next Take to refuse.
            if (text_.compare(at_, w.size(), w) == 0) {
                at_ += w.size();
                return true;
            }
        }
        long long ignored = 0;
        if (!Number(ignored)) return false;
        // A fraction or exponent of a number the entries do not use.
        while (at_ < text_.size() &&
               std::string_view("0123456789.eE+-").find(text_[at_]) != std::string_view::npos)
            ++at_;
        return true;
    }

    // Only a reference is held, so the text must outlive the reader. ManifestFromJson's argument
    // does.
    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

// Writes one entry per line with its fields in a fixed order; the reader does not depend on that
// order. With no entries the result is {"stations": []} over three lines.
std::string ManifestJson(const std::vector<BackupEntry>& entries) {
    std::string out = "{\n  \"stations\": [";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BackupEntry& e = entries[i];
        out += i ? ",\n    {" : "\n    {";
        out += "\"name\": " + Quoted(e.name) + ", \"line\": " + Quoted(e.line) +
               ", \"baudRate\": " + std::to_string(e.baudRate) +
               ", \"format\": " + std::to_string(e.format) +
               ", \"address\": " + std::to_string(e.address) +
               ", \"version\": " + Quoted(e.version) + ", \"power\": " + Quoted(e.power) +
               ", \"file\": " + Quoted(e.file) + ", \"sha256\": " + Quoted(e.sha256) +
               ", \"parameters\": " + std::to_string(e.parameters) +
               ", \"start\": " + Quoted(e.start) + ", \"end\": " + Quoted(e.end) +
               ", \"result\": " + Quoted(e.result) + "}";
    }
    out += entries.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

Result<std::vector<BackupEntry>> ManifestFromJson(const std::string& text) {
    JsonReader reader(text);
    if (std::optional<std::vector<BackupEntry>> entries = reader.Manifest()) return *entries;
    // The reason names the byte where reading stopped, not the field it was reading.
    return Error{"The manifest is not one a plant backup writes (" + reader.Where() + ")."};
}

// gmtime_r gives UTC, not local time. The 20 characters of the ISO form fit the 32-byte buffer.
std::string UtcTimeText(std::int64_t secondsSinceEpoch) {
    std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string UtcNowText() {
    return UtcTimeText(static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace velmora
