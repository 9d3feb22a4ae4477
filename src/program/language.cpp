// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/language.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/embedded.h"
#include "base/files.h"
#include "base/text.h"
#include "data/ini_file.h"
#include "program/shared_flags.h"
#include "program/shipped_files.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr char kStringSection[] = "String";
constexpr char kBuiltinFileName[] = "Multi_eng.ini";

const IniFile& BuiltinEnglish() {
    static const IniFile ini = IniFile::Parse(embedded::BuiltinEnglishIni());
    return ini;
}

// The parsed language file in use. LoadText runs for every caption, column heading and status
// text, so the file is parsed once and parsed again only when it changes on disk; what the
// operator sees is the same as reading the file each time.
struct CachedFile {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    std::shared_ptr<const IniFile> ini;
};

std::mutex g_cacheMutex;
CachedFile g_cache;

// The parsed file at path, parsed again only when it changed on disk; nullptr when it is not
// a readable file.
std::shared_ptr<const IniFile> ParsedFile(const std::string& path, CachedFile& cache) {
    if (path.empty()) return nullptr;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    std::lock_guard lock(g_cacheMutex);
    if (cache.ini && cache.path == path && cache.device == st.st_dev && cache.inode == st.st_ino &&
        cache.size == st.st_size && cache.modified.tv_sec == st.st_mtim.tv_sec &&
        cache.modified.tv_nsec == st.st_mtim.tv_nsec)
        return cache.ini;
    cache = {path,       st.st_dev,  st.st_ino,
             st.st_size, st.st_mtim, std::make_shared<const IniFile>(IniFile::Load(path))};
    return cache.ini;
}

std::shared_ptr<const IniFile> CurrentFile() {
    return ParsedFile(AppState::Get().LanguageFile(), g_cache);
}

// Reads a key from the file in use, or from the built-in English file when there is none.
std::string Read(std::string_view key, std::string_view def, std::size_t bufferSize) {
    std::shared_ptr<const IniFile> file = CurrentFile();
    const IniFile& ini = file ? *file : BuiltinEnglish();
    return ini.Get(kStringSection, key, def, bufferSize);
}

std::string WithLineBreaks(std::string text) {
    std::size_t at = 0;
    while ((at = text.find("\\n", at)) != std::string::npos) {
        text.replace(at, 2, "\n");
        ++at;
    }
    return text;
}

// The order in which the Windows file system lists names: compared as if upper-cased, so that
// '_' (0x5F) sorts after the letters, as it does there.
bool ListingOrderLess(const std::string& a, const std::string& b) {
    auto upper = [](char c) { return static_cast<unsigned char>(UpperAscii(c)); };
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (upper(a[i]) != upper(b[i])) return upper(a[i]) < upper(b[i]);
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // names that differ only in case: a fixed order all the same
}

// The language files of the folder in listing order; an unreadable folder lists nothing.
std::vector<std::string> LanguageFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        if (name.size() >= 4 &&
            EqualsIgnoreCase(std::string_view(name).substr(name.size() - 4), ".ini"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), ListingOrderLess);
    return names;
}

// Writes the built-in English file and records it as written by the program, so that a later
// version replaces it while nobody has changed it.
Status WriteBuiltinEnglish(const AppPaths& paths, const std::string& path) {
    std::error_code ec;
    fs::create_directories(paths.languageDir, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string_view content = embedded::BuiltinEnglishIni();
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) return Error{"Cannot write the language file " + path + "."};
    return RecordShippedFile(paths.programDir, std::string("Language/") + kBuiltinFileName,
                             content);
}

// The language named in setting.ini, and the encoding the name was read in. Editors on Linux
// save the file in UTF-8, the program writes GB18030: a name is taken in either form, GB18030
// first, whichever names a present language file. A file that starts with the UTF-8
// byte-order mark is UTF-8.
struct StoredLanguage {
    std::string name;
    IniEncoding encoding = IniEncoding::Gb18030;
};

std::vector<StoredLanguage> StoredLanguageCandidates(const std::string& settingsFile) {
    Result<std::string> bytes = ReadIniFile(settingsFile);
    const std::string content = bytes ? *bytes : std::string();
    auto named = [&](IniEncoding encoding) {
        return StoredLanguage{IniFile::Parse(content, encoding)
                                  .Get("Setting", "Language", "English", kTextBufferSize),
                              encoding};
    };
    if (content.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
        return {named(IniEncoding::Utf8)};
    std::vector<StoredLanguage> candidates{named(IniEncoding::Gb18030)};
    if (IsValidUtf8(content)) {
        StoredLanguage utf8 = named(IniEncoding::Utf8);
        if (utf8.name != candidates.front().name) candidates.push_back(std::move(utf8));
    }
    return candidates;
}

// The first language file whose [Setting] Language is the name; empty when none.
std::string LanguageFileFor(const std::string& name, const AppPaths& paths) {
    for (const std::string& file : LanguageFiles(paths.languageDir)) {
        std::string path = paths.languageDir + file;
        if (IniRead(path, "Setting", "Language", "", kTextBufferSize) == name) return path;
    }
    return std::string();
}

}  // namespace

int LanguageIndexOf(std::string_view name) {
    if (name == "中文") return 0;
    if (name == "English") return 1;
    if (name == "Deutsch") return 2;
    return -1;
}

std::string DesktopLanguage() {
    std::string_view locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // The language code is what comes before the territory, the code set and the modifier
    // (a tag such as "de-AT" or "zh-Hans" as some desktops set it counts the same).
    const std::string_view code = locale.substr(0, locale.find_first_of("_.@-"));
    if (code == "de") return "Deutsch";
    if (code == "zh") return "中文";
    return "English";
}

namespace {

// Why an ini file the language depends on is not read because of its size, empty when none
// is too large: such a file is passed over, and the operator is told which it is.
std::string OversizedFiles(const AppPaths& paths) {
    std::vector<std::string> files{paths.settingsFile};
    for (const std::string& file : LanguageFiles(paths.languageDir))
        files.push_back(paths.languageDir + file);
    std::string why;
    for (const std::string& path : files) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec || size <= kMaxIniFileBytes) continue;
        if (Result<std::string> read = ReadIniFile(path); !read)
            why += (why.empty() ? "" : "\n") + read.error();
    }
    return why;
}

}  // namespace

Status SetLanguage(const std::string& requested, const AppPaths& paths) {
    const std::string oversized = OversizedFiles(paths);
    std::vector<StoredLanguage> candidates = StoredLanguageCandidates(paths.settingsFile);
    // The name is written back in the encoding the file was read in.
    IniEncoding encoding = candidates.back().encoding;
    if (!requested.empty()) candidates = {{requested, encoding}};

    std::string name, chosen;
    for (const StoredLanguage& candidate : candidates) {
        chosen = LanguageFileFor(candidate.name, paths);
        if (chosen.empty()) continue;
        name = candidate.name;
        encoding = candidate.encoding;
        break;
    }

    Status result = Status::Ok();
    if (chosen.empty()) {
        chosen = paths.languageDir + kBuiltinFileName;
        result = WriteBuiltinEnglish(paths, chosen);
        name = "English";
    }
    AppState::Get().SetLanguageFile(chosen);
    if (int index = LanguageIndexOf(name); index >= 0) LanguageIndex = index;

    // An oversized setting.ini is left as it is; it is told about once, not again as the write
    // that refuses it.
    Status stored = IniWrite(paths.settingsFile, "Setting", "Language", name, encoding);
    if (!oversized.empty()) return Error{oversized + (result ? "" : "\n" + result.error())};
    if (result && !stored) result = stored;
    return result;
}

std::vector<std::string> AvailableLanguages(const AppPaths& paths) {
    std::vector<std::string> names;
    for (const std::string& file : LanguageFiles(paths.languageDir)) {
        std::string name =
            IniRead(paths.languageDir + file, "Setting", "Language", "", kTextBufferSize);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

std::string LanguageInUse() {
    const std::string file = AppState::Get().LanguageFile();
    if (file.empty()) return "English";
    return IniRead(file, "Setting", "Language", "English", kTextBufferSize);
}

Status StoreLanguageForNextStart(const std::string& name, const AppPaths& paths) {
    const IniEncoding encoding = StoredLanguageCandidates(paths.settingsFile).back().encoding;
    return IniWrite(paths.settingsFile, "Setting", "Language", name, encoding);
}

Status SetLanguage(const std::string& name) {
    return SetLanguage(name, AppState::Get().Paths());
}

std::string LoadText(std::string_view key) {
    return WithLineBreaks(Read(key, kTextNotFound, kTextBufferSize));
}

std::string FillPlaces(const std::string& text, const std::vector<std::string>& places) {
    std::string out;
    std::size_t next = 0, from = 0;
    for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", from)) {
        out.append(text, from, at - from);
        if (next < places.size()) out += places[next++];
        from = at + 2;
    }
    out.append(text, from);
    return out;
}

std::string LoadText(std::string_view key, const std::vector<std::string>& places) {
    return FillPlaces(LoadText(key), places);
}

std::string LoadDialogTitle(int dialog) {
    return Read(Format("IDD%d_Title", dialog), "", kCaptionBufferSize);
}

std::string LoadControlCaption(int dialog, int control) {
    return Read(Format("IDD%d_%d", dialog, control), "", kCaptionBufferSize);
}

namespace {

// A key of section "String" in the built-in English file and in each language file of the
// folder of the file in use.
std::vector<std::string> EveryLanguage(const std::string& key, std::size_t bufferSize) {
    std::vector<std::string> texts;
    auto add = [&](const IniFile& ini) {
        if (ini.Has(kStringSection, key))
            texts.push_back(ini.Get(kStringSection, key, "", bufferSize));
    };
    add(BuiltinEnglish());
    const std::string inUse = AppState::Get().LanguageFile();
    if (inUse.empty()) return texts;
    const std::string folder = fs::path(inUse).parent_path().string() + "/";
    static std::map<std::string, CachedFile> caches;
    for (const std::string& file : LanguageFiles(folder)) {
        CachedFile* cache;
        {
            std::lock_guard lock(g_cacheMutex);
            cache = &caches[folder + file];
        }
        if (std::shared_ptr<const IniFile> ini = ParsedFile(folder + file, *cache)) add(*ini);
    }
    return texts;
}

}  // namespace

std::vector<std::string> DialogTitleInEveryLanguage(int dialog) {
    return EveryLanguage(Format("IDD%d_Title", dialog), kCaptionBufferSize);
}

std::vector<std::string> ControlCaptionInEveryLanguage(int dialog, int control) {
    return EveryLanguage(Format("IDD%d_%d", dialog, control), kCaptionBufferSize);
}

std::string BuiltinEnglishText(std::string_view key) {
    return WithLineBreaks(
        BuiltinEnglish().Get(kStringSection, key, kTextNotFound, kTextBufferSize));
}

bool LanguageHasKey(std::string_view key) {
    std::shared_ptr<const IniFile> file = CurrentFile();
    return (file ? *file : BuiltinEnglish()).Has(kStringSection, key);
}

}  // namespace velmora
