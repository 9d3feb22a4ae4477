#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/embedded.h"
#include "program/app_state.h"
#include "program/build_info.h"
#include "program/startup.h"
#include "support/files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::ScratchDir;

// Restores an environment variable when the test ends.
class EnvGuard {
  public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProgramDirectory, IsTheExecutablesDirectoryWhenWritable) {
    ScratchDir exe("velmora-startup");
    EnvGuard home("VELMORA_HOME", nullptr);
    Result<ProgramDirectory> dir = ChooseProgramDirectory(exe.dir());
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir->path, exe.dir());
}

TEST(ProgramDirectory, FallsBackToTheUsersDataDirectoryWhenTheExecutablesIsNotWritable) {
    // /proc/ stands for a directory where nothing can be created.
    ScratchDir data("velmora-startup");
    EnvGuard home("VELMORA_HOME", nullptr);
    EnvGuard xdg("XDG_DATA_HOME", data.path().c_str());
    Result<ProgramDirectory> dir = ChooseProgramDirectory("/proc/");
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir->path, data.dir() + "velmora/");
    EXPECT_TRUE(fs::is_directory(dir->path));
}

TEST(ProgramDirectory, OfAnInstalledProgramIsTheUsersDataDirectoryFilledFromShare) {
    // prefix/bin is writable here, as it is for root under /usr/local.
    ScratchDir prefix("velmora-prefix"), data("velmora-startup");
    const fs::path share = prefix.path() / "bin" / InstalledDataFromBin();
    fs::create_directories(prefix.path() / "bin");
    fs::create_directories(share / "config");
    std::ofstream(share / "config" / "Default Database.db") << "shipped";
    EnvGuard home("VELMORA_HOME", nullptr);
    EnvGuard xdg("XDG_DATA_HOME", data.path().c_str());

    Result<ProgramDirectory> dir = ChooseProgramDirectory((prefix.path() / "bin").string() + "/");
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir->path, data.dir() + "velmora/");
    EXPECT_EQ(ReadBytes(data.path() / "velmora" / "config" / "Default Database.db"), "shipped");
    EXPECT_FALSE(fs::exists(prefix.path() / "bin" / "config"));

    // VELMORA_HOME still names the directory outright.
    ScratchDir chosen("velmora-home");
    EnvGuard named("VELMORA_HOME", chosen.path().c_str());
    dir = ChooseProgramDirectory((prefix.path() / "bin").string() + "/");
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir->path, chosen.dir());
    EXPECT_EQ(ReadBytes(chosen.path() / "config" / "Default Database.db"), "shipped");
}

TEST(SettingsFile, IsCreatedByteForByteFromTheBuiltInDefaultOnlyWhenMissing) {
    ScratchDir dir("velmora-startup");
    AppPaths paths = MakePaths(dir.dir());
    Result<bool> wrote = EnsureSettingsFile(paths);
    ASSERT_TRUE(wrote.ok());
    EXPECT_TRUE(*wrote);
    // "[Setting]" and "Language=" + the Chinese language name in GB18030, CR LF line ends.
    EXPECT_EQ(ReadBytes(paths.settingsFile), "[Setting]\r\nLanguage=\xD6\xD0\xCE\xC4\r\n");
    EXPECT_EQ(ReadBytes(paths.settingsFile), std::string(embedded::DefaultSettingIni()));

    std::ofstream(paths.settingsFile, std::ios::trunc) << "[Setting]\r\nLanguage=Deutsch\r\n";
    wrote = EnsureSettingsFile(paths);
    ASSERT_TRUE(wrote.ok());
    EXPECT_FALSE(*wrote);
    EXPECT_EQ(ReadBytes(paths.settingsFile), "[Setting]\r\nLanguage=Deutsch\r\n");
}

TEST(InstanceLock, ASecondInstanceIsRefusedUntilTheFirstEnds) {
    ScratchDir dir("velmora-startup");
    AppPaths paths = MakePaths(dir.dir());
    {
        InstanceLock first(paths.lockFile);
        ASSERT_EQ(first.state(), InstanceLock::State::Acquired);
        InstanceLock second(paths.lockFile);
        EXPECT_EQ(second.state(), InstanceLock::State::AlreadyRunning);
        // The refused start leaves the first one's lock in force.
        InstanceLock third(paths.lockFile);
        EXPECT_EQ(third.state(), InstanceLock::State::AlreadyRunning);
    }
    InstanceLock after(paths.lockFile);
    EXPECT_EQ(after.state(), InstanceLock::State::Acquired);
}

}  // namespace
}  // namespace velmora
