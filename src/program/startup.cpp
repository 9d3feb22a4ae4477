// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "base/files.h"
#include "data/ini_file.h"
#include "program/build_info.h"
#include "program/language.h"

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

std::string ShippedDataDirectory(const std::string& executableDir) {
    fs::path installed = fs::path(executableDir) / InstalledDataFromBin();
    std::error_code ec;
    if (fs::is_directory(installed, ec)) return installed.lexically_normal().string();
    return executableDir;
}

static Result<std::string> UserDataDirectory() {
    std::string dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        dataHome = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dataHome = std::string(home) + "/.local/share";
    } else {
        return Error{"No home directory is known for the program's data."};
    }
    return (fs::path(dataHome) / "velmora").string() + "/";
}

static Result<std::string> ProgramDirectoryPath(const std::string& executableDir,
                                                const std::string& shippedDir) {
    if (const char* home = std::getenv("VELMORA_HOME"); home && *home) {
        std::string dir = home;
        if (dir.back() != '/') dir += '/';
        return dir;
    }
    // Only a build folder is its own program directory; an installed program keeps each
    // user's data apart, even where its bin/ is writable (root under /usr/local).
    if (shippedDir == executableDir && DirectoryWritable(executableDir)) return executableDir;
    return UserDataDirectory();
}

Result<std::string> LocateProgramDirectory(const std::string& executableDir) {
    return ProgramDirectoryPath(executableDir, ShippedDataDirectory(executableDir));
}

Result<ProgramDirectory> ChooseProgramDirectory(const std::string& executableDir) {
    const std::string shipped = ShippedDataDirectory(executableDir);
    Result<std::string> dir = ProgramDirectoryPath(executableDir, shipped);
    if (!dir) return Error{dir.error()};
    Result<std::vector<LackingTexts>> lacking = RefreshShippedFiles(shipped, *dir);
    if (!lacking) return Error{lacking.error()};
    return ProgramDirectory{*dir, std::move(*lacking)};
}

Result<bool> EnsureSettingsFile(const AppPaths& paths) {
    std::error_code ec;
    if (fs::exists(paths.settingsFile, ec)) return false;
    // A first start opens in the language of the desktop, not in the default's. The file is
    // written whole at once: a start cut short leaves no file rather than one in the wrong
    // language that would then count as the operator's.
    Result<std::string> content = IniWithValue(std::string(embedded::DefaultSettingIni()),
                                               "Setting", "Language", DesktopLanguage());
    if (!content) return Error{content.error()};
    if (Status written = ReplaceFile(paths.settingsFile, *content); !written)
        return Error{"Cannot write the settings file " + paths.settingsFile + ": " +
                     written.error()};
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
