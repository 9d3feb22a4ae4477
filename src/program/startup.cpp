#include "program/startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/embedded.h"

namespace velmora {

namespace fs = std::filesystem;

std::string ExecutableDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    std::string dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// Tried rather than asked: access() says yes to root even where nothing can be created.
static bool DirectoryWritable(const std::string& dir) {
    std::string probe = dir + ".velmora-probe-XXXXXX";
    int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// Copies the shipped data into a program directory on its first start, recognised by its
// lacking a config folder. Later starts copy nothing: a database or language file missing
// from a copy in use is the operator's to hear of (start-up names a missing database) or his
// own choice, never something to put back quietly.
static Status SeedFrom(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(to / "config", ec)) return Status::Ok();
    fs::create_directories(to, ec);
    if (ec) return Error{"Cannot create the folder " + to.string() + ": " + ec.message()};
    // The config folder goes last, so a first start cut short is finished by the next one.
    for (const char* item : {"Language", "help", "KVD7700_Module.ini", "config"}) {
        fs::path source = from / item;
        if (!fs::exists(source, ec)) continue;
        fs::copy(source, to / item, fs::copy_options::recursive | fs::copy_options::skip_existing,
                 ec);
        if (ec)
            return Error{"Cannot copy " + source.string() + " to " + to.string() + ": " +
                         ec.message()};
    }
    return Status::Ok();
}

Result<std::string> ChooseProgramDirectory(const std::string& executableDir) {
    if (const char* home = std::getenv("VELMORA_HOME"); home && *home) {
        std::string dir = home;
        if (dir.back() != '/') dir += '/';
        if (Status s = SeedFrom(executableDir, dir); !s) return Error{s.error()};
        return dir;
    }
    if (DirectoryWritable(executableDir)) return executableDir;

    std::string dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        dataHome = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dataHome = std::string(home) + "/.local/share";
    } else {
        return Error{"The program directory " + executableDir +
                     " is not writable and no home directory is known."};
    }
    fs::path dir = fs::path(dataHome) / "velmora";
    if (Status s = SeedFrom(executableDir, dir); !s) return Error{s.error()};
    return dir.string() + "/";
}

Result<bool> EnsureSettingsFile(const AppPaths& paths) {
    std::error_code ec;
    if (fs::exists(paths.settingsFile, ec)) return false;
    std::ofstream out(paths.settingsFile, std::ios::binary | std::ios::trunc);
    std::string_view content = embedded::DefaultSettingIni();
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) return Error{"Cannot write the settings file " + paths.settingsFile + "."};
    return true;
}

InstanceLock::InstanceLock(const std::string& lockFile) {
    fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error_ = "Cannot create the lock file " + lockFile + ": " + std::strerror(errno);
        return;
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Acquired;
        return;
    }
    if (errno == EWOULDBLOCK) {
        state_ = State::AlreadyRunning;
    } else {
        error_ = "Cannot lock " + lockFile + ": " + std::strerror(errno);
    }
    close(fd_);
    fd_ = -1;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock; the file stays for the next start
}

}  // namespace velmora
