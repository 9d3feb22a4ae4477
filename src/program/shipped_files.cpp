// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/shipped_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "base/embedded.h"
#include "base/files.h"
#include "base/text.h"
#include "data/factory_text.h"
#include "data/ini_file.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr char kBuiltinEnglishPath[] = "Language/Multi_eng.ini";
constexpr char kUserDatabasePath[] = "config/User Database.db";
// Written into the stamp where no checksum of ours applies.
constexpr char kNoSum[] = "-";

struct StampEntry {
    std::string written = kNoSum;  // checksum of the content the program last wrote
    std::string noted = kNoSum;    // the lacking texts were named for this pair of contents
    bool operator==(const StampEntry&) const = default;
};
using Stamp = std::map<std::string, StampEntry>;

// One line a file: "<written> <noted> <path>"; the path comes last, as it may hold blanks.
Stamp ReadStamp(const std::string& file) {
    Stamp stamp;
    Result<std::string> bytes = ReadWholeFile(file);
    if (!bytes) return stamp;
    std::istringstream lines(*bytes);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::size_t first = line.find(' ');
        std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos || second + 1 >= line.size()) continue;
        stamp[line.substr(second + 1)] = {line.substr(0, first),
                                          line.substr(first + 1, second - first - 1)};
    }
    return stamp;
}

std::string StampText(const Stamp& stamp) {
    std::string text =
        "# Files the program wrote here, with their checksums when written. A file that still\n"
        "# has its checksum is replaced by the current copy of the program at start.\n";
    for (const auto& [path, entry] : stamp)
        text += entry.written + " " + entry.noted + " " + path + "\n";
    return text;
}

// Writes a file under a temporary name and renames it into place, so that nobody reading it
// (another start, a running program) ever sees half of it.
Status WriteReplacing(const fs::path& target, std::string_view content) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::string temp = target.string() + ".new-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return Error{"Cannot write " + target.string() + ": " + std::strerror(errno)};
    bool ok = fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; ok && done < content.size();) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
        const std::string why = std::strerror(ok ? errno : error);
        unlink(temp.c_str());
        return Error{"Cannot write " + target.string() + ": " + why};
    }
    return Status::Ok();
}

// A file the program directory receives, and where its current copy comes from.
struct ShippedFile {
    std::string path;      // relative to both directories
    bool builtin = false;  // the copy compiled into the program, else the file in shippedDir
};

bool IsBuiltinEnglish(const std::string& path) {
    return EqualsIgnoreCase(path, kBuiltinEnglishPath);
}

// Every regular file under shippedDir/folder (recursively when asked), as relative paths.
void AddFolder(const fs::path& shipped, const std::string& folder, bool recursive,
               std::vector<ShippedFile>& files) {
    std::error_code ec;
    auto add = [&](const fs::directory_entry& e) {
        std::error_code typeError;
        if (!e.is_regular_file(typeError)) return;
        std::string path = e.path().lexically_relative(shipped).generic_string();
        if (!IsBuiltinEnglish(path)) files.push_back({path});
    };
    if (recursive) {
        for (fs::recursive_directory_iterator it(shipped / folder, ec), end; !ec && it != end;
             it.increment(ec))
            add(*it);
    } else {
        for (fs::directory_iterator it(shipped / folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (EqualsIgnoreCase(it->path().extension().string(), ".ini")) add(*it);
    }
}

// The shipped files in a fixed order: the Default Database, the module file, the language files and
// the manual from shippedDir (unless it is the program directory itself), then the built-in
// English file.
std::vector<ShippedFile> ShippedFiles(const fs::path& shipped, bool sameDirectory) {
    std::vector<ShippedFile> files;
    if (!sameDirectory) {
        std::error_code ec;
        for (const char* single : {"config/Default Database.db", "KVD7700_Module.ini"})
            if (fs::is_regular_file(shipped / single, ec)) files.push_back({single});
        AddFolder(shipped, "Language", false, files);
        AddFolder(shipped, "help", true, files);
    }
    files.push_back({kBuiltinEnglishPath, true});
    return files;
}

Result<std::string> CurrentCopy(const fs::path& shipped, const ShippedFile& file) {
    if (file.builtin) return std::string(embedded::BuiltinEnglishIni());
    Result<std::string> bytes = ReadWholeFile((shipped / file.path).string());
    if (!bytes)
        return Error{"Cannot read " + (shipped / file.path).string() + ": " + bytes.error()};
    return bytes;
}

// Keys of section "String" that `current` has and `mine` lacks, in the order of `current`.
std::vector<std::string> LackingKeys(std::string_view mine, std::string_view current) {
    const IniFile have = IniFile::Parse(mine);
    std::vector<std::string> lacking;
    std::set<std::string> seen;
    for (const auto& [key, value] : IniFile::Parse(current).Entries("String"))
        if (!have.Has("String", key) && seen.insert(LowerAscii(key)).second) lacking.push_back(key);
    return lacking;
}

bool IsLanguageFile(const std::string& path) {
    return path.rfind("Language/", 0) == 0;
}

// The earlier shipped copies: "<checksum> <path>" lines, '#' starts a remark.
std::set<std::string> ParseEarlier(std::string_view text) {
    std::set<std::string> earlier;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos && blank + 1 < line.size())
            earlier.insert(line.substr(blank + 1) + '\n' + line.substr(0, blank));
    }
    return earlier;
}

constexpr char kNewUserDatabaseFolder[] = ".new-user-database-";

// The folder of a User Database being made, locked for as long as it is made: an open
// descriptor of it holding its lock, -1 when it cannot be had.
int LockFolder(const std::string& folder, bool wait) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the folders that starts cut short while making the User Database left behind. The
// folder of a start still at work is locked by it and stays.
void RemoveLeftoverFolders(const fs::path& config) {
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(config, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.rfind(kNewUserDatabaseFolder, 0) == 0 && it->is_directory(typeError) &&
            !it->is_symlink(typeError))
            leftovers.push_back(it->path());
    }
    for (const fs::path& folder : leftovers) {
        const int fd = LockFolder(folder.string(), false);
        if (fd < 0) continue;
        fs::remove_all(folder, ec);
        ::close(fd);
    }
}

// The User Database of a directory that has none: made empty rather than copied, so that no
// stations of another directory (a build folder's bin/) come with it. It is made in a folder of
// its own and linked into place, so that a start cut short leaves none or a whole one, and one
// made meanwhile by another start is never replaced.
Status SeedUserDatabase(const fs::path& program) {
    const fs::path target = program / kUserDatabasePath;
    std::error_code ec;
    RemoveLeftoverFolders(target.parent_path());
    if (fs::exists(fs::symlink_status(target, ec))) return Status::Ok();
    fs::create_directories(target.parent_path(), ec);
    std::string folder;
    int lock = -1;
    // Another start may remove the folder between its making and its lock; then it is made
    // again.
    for (int attempt = 0; lock < 0 && attempt < 10; ++attempt) {
        folder = (target.parent_path() / (std::string(kNewUserDatabaseFolder) + "XXXXXX")).string();
        if (!mkdtemp(folder.data()))
            return Error{"Cannot make the User Database " + target.string() + ": " +
                         std::strerror(errno)};
        lock = LockFolder(folder, true);
        if (lock >= 0 && !fs::exists(folder, ec)) {
            ::close(lock);
            lock = -1;
        }
    }
    if (lock < 0)
        return Error{"Cannot make the User Database " + target.string() + ": the folder " + folder +
                     " cannot be locked."};
    const fs::path made = fs::path(folder) / target.filename();
    Status status = WriteUserDatabase(made.string());
    // Where the file system has no links, a rename does, at the small risk of replacing one
    // made in the same instant.
    if (status && link(made.c_str(), target.c_str()) != 0 && errno != EEXIST &&
        rename(made.c_str(), target.c_str()) != 0)
        status =
            Error{"Cannot make the User Database " + target.string() + ": " + std::strerror(errno)};
    fs::remove_all(folder, ec);
    ::close(lock);
    return status;
}

class Refresh {
  public:
    Refresh(const fs::path& shipped, const fs::path& program, std::string_view earlier)
        : shipped_(shipped),
          program_(program),
          stamp_(ReadStamp(StampPath())),
          earlier_(ParseEarlier(earlier)) {}

    Status Run(const std::vector<ShippedFile>& files) {
        if (Status s = SeedUserDatabase(program_); !s) return s;
        for (const ShippedFile& file : files)
            if (Status s = One(file); !s) return s;
        if (stamp_ == before_) return Status::Ok();
        return WriteReplacing(StampPath(), StampText(stamp_));
    }

    std::vector<LackingTexts>& lacking() { return lacking_; }

  private:
    std::string StampPath() const { return (program_ / kShippedStampFile).string(); }

    Status One(const ShippedFile& file) {
        const fs::path target = program_ / file.path;
        std::error_code ec;
        Result<std::string> current = CurrentCopy(shipped_, file);
        if (!current) return Status(Error{current.error()});
        const std::string currentSum = ShippedChecksum(*current);
        if (!fs::exists(target, ec)) return Write(file.path, *current, currentSum);

        Result<std::string> mine = ReadWholeFile(target.string());
        if (!mine) return Error{"Cannot read " + target.string() + ": " + mine.error()};
        const std::string mineSum = ShippedChecksum(*mine);
        if (mineSum == currentSum) {
            stamp_[file.path].written = currentSum;
            return Status::Ok();
        }
        auto known = stamp_.find(file.path);
        const bool wroteHere = known != stamp_.end() && known->second.written != kNoSum;
        if ((wroteHere && known->second.written == mineSum) ||
            earlier_.count(file.path + '\n' + mineSum))
            return Write(file.path, *current, currentSum);
        // The operator's file stays.
        if (IsLanguageFile(file.path))
            Note(file.path, *mine, mineSum, *current, currentSum, wroteHere);
        return Status::Ok();
    }

    Status Write(const std::string& path, std::string_view content, const std::string& sum) {
        if (Status s = WriteReplacing(program_ / path, content); !s) return s;
        stamp_[path] = {sum, kNoSum};
        return Status::Ok();
    }

    void Note(const std::string& path, std::string_view mine, const std::string& mineSum,
              std::string_view current, const std::string& currentSum, bool changedHere) {
        std::vector<std::string> keys = LackingKeys(mine, current);
        if (keys.empty()) return;
        const std::string pair = ShippedChecksum(mineSum + currentSum);
        StampEntry& entry = stamp_[path];
        if (entry.noted == pair) return;
        entry.noted = pair;
        lacking_.push_back({path, std::move(keys), changedHere});
    }

    fs::path shipped_, program_;
    Stamp stamp_;
    const Stamp before_ = stamp_;
    const std::set<std::string> earlier_;  // "<path>\n<checksum>" of earlier shipped copies
    std::vector<LackingTexts> lacking_;
};

}  // namespace

// 64-bit FNV-1a: enough to tell whether a file changed since it was written, which is all the
// stamp asks of it (scripts/shipped-history computes the same).
std::string ShippedChecksum(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return Format("%016" PRIx64, h);
}

Result<std::vector<LackingTexts>> RefreshShippedFiles(const std::string& shippedDir,
                                                      const std::string& programDir,
                                                      std::string_view earlier) {
    std::error_code ec;
    fs::create_directories(programDir, ec);
    if (ec) return Error{"Cannot create the folder " + programDir + ": " + ec.message()};
    const bool same = fs::equivalent(shippedDir, programDir, ec);
    Refresh refresh(shippedDir, programDir, earlier);
    if (Status s = refresh.Run(ShippedFiles(shippedDir, same)); !s) return Error{s.error()};
    return std::move(refresh.lacking());
}

Status RecordShippedFile(const std::string& programDir, const std::string& relativePath,
                         std::string_view content) {
    const std::string file = (fs::path(programDir) / kShippedStampFile).string();
    Stamp stamp = ReadStamp(file);
    stamp[relativePath] = {ShippedChecksum(content), kNoSum};
    return WriteReplacing(file, StampText(stamp));
}

}  // namespace velmora
