// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up steps of the program that need no window: where the program directory is, the
// settings file, and the single-instance lock.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "program/app_state.h"
#include "program/shipped_files.h"

namespace velmora {

// The directory of the running executable (from /proc/self/exe), with a trailing '/'.
std::string ExecutableDirectory();

// Where the shipped data (config/, Language/, help/, KVD7700_Module.ini) lies: for an
// installed program in share/velmora beside its bin/ (see InstalledDataFromBin), otherwise in
// the executable's own directory (a build folder's bin/). Ends with '/'.
std::string ShippedDataDirectory(const std::string& executableDir);

struct ProgramDirectory {
    std::string path;                   // ends with '/'
    std::vector<LackingTexts> lacking;  // changed language files, named once (shipped_files.h)
};

// Chooses the program directory and brings its shipped files in step with this program
// (RefreshShippedFiles):
// - VELMORA_HOME, when set, names it outright (the demo and the tests use it);
// - an installed program uses <dataHome>/velmora, where dataHome is $XDG_DATA_HOME or
//   ~/.local/share, whether or not its bin/ is writable;
// - otherwise the executable's own directory when it is writable, else <dataHome>/velmora.
Result<ProgramDirectory> ChooseProgramDirectory(const std::string& executableDir);

// The program directory ChooseProgramDirectory would choose, left as it is: nothing shipped is
// copied and no User Database is made (for a command that reads only ports.ini and setting.ini
// and opens no store). Ends with '/'.
Result<std::string> LocateProgramDirectory(const std::string& executableDir);

// Step 3 of start-up: when setting.ini is missing, writes the built-in default with the
// desktop's language (DesktopLanguage) as its Language; an existing file is left as it is.
// Returns true when it wrote the file.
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
