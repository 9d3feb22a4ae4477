#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/embedded.h"
#include "program/app_state.h"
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
    Result<std::string> dir = ChooseProgramDirectory(exe.dir());
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(*dir, exe.dir());
}

TEST(ProgramDirectory, FallsBackToTheUsersDataDirectorySeededFromTheShippedData) {
    // /proc/ stands for an installed program's directory: nothing can be created there.
    ScratchDir data("velmora-startup");
    EnvGuard home("VELMORA_HOME", nullptr);
    EnvGuard xdg("XDG_DATA_HOME", data.path().c_str());
    Result<std::string> dir = ChooseProgramDirectory("/proc/");
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(*dir, data.dir() + "velmora/");
    EXPECT_TRUE(fs::is_directory(*dir));
}

TEST(ProgramDirectory, IsSeededOnItsFirstStartOnly) {
    ScratchDir shipped("velmora-startup"), user("velmora-startup");
    fs::create_directories(shipped.path() / "config");
    std::ofstream(shipped.path() / "config" / "User Database.db") << "shipped";
    std::ofstream(shipped.path() / "config" / "Default Database.db") << "shipped";
    std::ofstream(shipped.path() / "KVD7700_Module.ini") << "shipped module";
    EnvGuard home("VELMORA_HOME", user.path().c_str());

    // A first start copies everything.
    ASSERT_TRUE(ChooseProgramDirectory(shipped.dir()).ok());
    EXPECT_EQ(ReadBytes(user.path() / "config" / "Default Database.db"), "shipped");
    EXPECT_EQ(ReadBytes(user.path() / "KVD7700_Module.ini"), "shipped module");

    // Later starts copy nothing: the user's stations stay, and a database lost from the
    // user's copy stays lost, so that start-up names it instead of starting with an empty one.
    std::ofstream(user.path() / "config" / "User Database.db") << "mine";
    fs::remove(user.path() / "config" / "Default Database.db");
    fs::remove(user.path() / "KVD7700_Module.ini");
    Result<std::string> dir = ChooseProgramDirectory(shipped.dir());
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(ReadBytes(user.path() / "config" / "User Database.db"), "mine");
    EXPECT_FALSE(fs::exists(user.path() / "config" / "Default Database.db"));
    EXPECT_FALSE(fs::exists(user.path() / "KVD7700_Module.ini"));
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
