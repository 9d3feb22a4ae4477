// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

namespace velmora {

namespace {

Error CannotWrite(const std::string& path, const std::string& why) {
    return Error{"Cannot write " + path + ": " + why};
}

Status WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Error{std::strerror(n < 0 ? errno : EIO)};
        done += static_cast<std::size_t>(n);
    }
    return Status::Ok();
}

// The file's bytes on the disk before it replaces the old one, so that a crash after the
// rename cannot leave an empty file where a good one was.
Status Flush(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error{std::strerror(errno)};
    int synced = ::fsync(fd);
    std::string why = synced != 0 ? std::strerror(errno) : "";
    ::close(fd);
    if (synced != 0) return Error{why};
    return Status::Ok();
}

// The file a path names once its symbolic links are followed, also when the last of them names a
// file that is not there yet; the path itself when it is no link.
std::string LinkTarget(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p = path;
    std::error_code failed;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, failed)); ++hops) {
        const fs::path to = fs::read_symlink(p, failed);
        if (failed) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p.string();
}

std::string RandomSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix)
        c = kLetters[pick(random)];
    return suffix;
}

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path) {
    return ReadWholeFile(path, std::numeric_limits<std::uintmax_t>::max());
}

Result<std::string> ReadWholeFile(const std::string& path, std::uintmax_t maxBytes) {
    // Without O_NONBLOCK a pipe with no writer would hang the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Error{std::strerror(errno)};
    // A directory opens and reads as nothing, a device or a pipe as whatever it delivers:
    // none of them is a file's content.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int why = errno;
        ::close(fd);
        return Error{std::strerror(why)};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error{S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file"};
    }
    auto tooLarge = [&](std::uintmax_t size) {
        ::close(fd);
        return Error{"it holds " + std::to_string(size) + " bytes, more than the " +
                     std::to_string(maxBytes) + " a file of its kind may hold"};
    };
    // Told before anything is read: a file of the wrong kind may be as large as a disk.
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) return tooLarge(st.st_size);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int why = errno;
            ::close(fd);
            return Error{std::strerror(why)};
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) return tooLarge(bytes.size());  // it grew
    }
    ::close(fd);
    return bytes;
}

Status ReplaceFileWith(const std::string& path,
                       const std::function<Status(const std::string& temporary)>& write) {
    // Through a symbolic link the file it names is replaced; the link stays as it is.
    const std::string target = LinkTarget(path);
    int fd = -1;
    std::string temp;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = target + "." + RandomSuffix();
        // Created as any new file is, with the mode the umask allows.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return CannotWrite(path, std::strerror(errno));
    }
    if (fd < 0) return CannotWrite(path, std::strerror(EEXIST));
    // A replaced file keeps its mode, a new one has the mode the umask gave the temporary file.
    // Until then the owner may write it by name, whatever the umask says.
    struct stat made {
    }, old{};
    ::fstat(fd, &made);
    const mode_t mode = (::stat(target.c_str(), &old) == 0 ? old.st_mode : made.st_mode) & 07777;
    ::fchmod(fd, 0600);
    ::close(fd);

    Status written = write(temp);
    if (written) written = Flush(temp);
    if (written && ::chmod(temp.c_str(), mode) != 0) written = Error{std::strerror(errno)};
    if (written && ::rename(temp.c_str(), target.c_str()) != 0)
        written = Error{std::strerror(errno)};
    if (!written) {
        ::unlink(temp.c_str());
        return CannotWrite(path, written.error());
    }
    return Status::Ok();
}

Status ReplaceFile(const std::string& path, const std::string& bytes) {
    return ReplaceFileWith(path, [&bytes](const std::string& temporary) -> Status {
        int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return Error{std::strerror(errno)};
        Status s = WriteAll(fd, bytes);
        if (::close(fd) != 0 && s) return Error{std::strerror(errno)};
        return s;
    });
}

}  // namespace velmora
