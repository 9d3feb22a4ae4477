// Start-up steps of the program that need no window: where the program directory is, the
// settings file, and the single-instance lock.
#pragma once

#include <string>

#include "base/result.h"
#include "program/app_state.h"

namespace velmora {

// The directory of the running executable (from /proc/self/exe), with a trailing '/'.
std::string ExecutableDirectory();

// Chooses the program directory: the executable's own directory when it is writable;
// otherwise <dataHome>/velmora, where dataHome is $XDG_DATA_HOME or ~/.local/share, seeded on
// first use with the data shipped beside the executable (config/, Language/, help/ and
// KVD7700_Module.ini; files already there are kept). VELMORA_HOME, when set, names the program
// directory outright (used by the demo and the tests).
Result<std::string> ChooseProgramDirectory(const std::string& executableDir);

// Step 3 of start-up: writes the built-in default setting.ini byte for byte when the file is
// missing. Returns true when it wrote the file.
Result<bool> EnsureSettingsFile(const AppPaths& paths);

// The single-instance rule: an exclusive lock on a file named after the application title in
// the program directory. The lock lives as long as this object (or the process).
class InstanceLock {
  public:
    enum class State { Acquired, AlreadyRunning, Failed };

    explicit InstanceLock(const std::string& lockFile);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    State state_ = State::Failed;
    std::string error_;
};

}  // namespace velmora
