// SPDX-License-Identifier: GPL-3.0-or-later
// Files of a test's own: a scratch folder that goes with the test, whole-file reads and writes,
// and copies of what the build ships in its program directory.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// A new empty folder "<prefix>-XXXXXX" in the temporary directory, removed with everything in
// it when the object goes.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }
    // The folder as a program directory is written: ending in '/'.
    std::string dir() const { return path_.string() + "/"; }

  private:
    std::filesystem::path path_;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// Replaces a file's bytes.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// Copies the shipped Default and User databases into `folder`, which is made when missing.
void CopyShippedDatabases(const std::filesystem::path& folder);
// Seeds a program directory with the shipped databases (in config/) and module file.
void CopyShippedProgramData(const std::filesystem::path& home);

// A ports.ini at `path`: COM<number> = device.
void WritePortMap(const std::filesystem::path& path,
                  const std::vector<std::pair<int, std::string>>& ports);

}  // namespace velmora::test
