// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/embedded.h"
#include "data/ini_file.h"
#include "program/app_state.h"
#include "program/build_info.h"
#include "program/language.h"
#include "program/shared_flags.h"
#include "program/startup.h"
#include "support/environment.h"
#include "support/files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using test::EnvGuard;
using test::ReadBytes;
using test::ScratchDir;

// With VELMORA_HOME unset, a writable executable directory is kept as the program directory,
// compared as the same string that `dir()` gives.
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
    // XDG_DATA_HOME points into a scratch directory, so the fallback lands there. The expected
    // result is its velmora/ subdirectory, which must exist afterwards.
    EnvGuard xdg("XDG_DATA_HOME", data.path().c_str());
    Result<ProgramDirectory> dir = ChooseProgramDirectory("/proc/");
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir->path, data.dir() + "velmora/");
    EXPECT_TRUE(fs::is_directory(dir->path));
}

TEST(ProgramDirectory, OfAnInstalledProgramIsTheUsersDataDirectoryFilledFromShare) {
    // prefix/bin is writable here, as it is for root under /usr/local.
    ScratchDir prefix("velmora-prefix"), data("velmora-startup");
    // The shipped data is laid out where an installed program finds it, relative to its bin/. The
    // single file lets the test check that this data was copied into the chosen directory.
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
    // bin/ is writable here, yet it gets no config/: an installed program never uses its own bin/
    // as the program directory.
    EXPECT_FALSE(fs::exists(prefix.path() / "bin" / "config"));

    // VELMORA_HOME still names the directory outright.
    ScratchDir chosen("velmora-home");
    // Once VELMORA_HOME is set, it wins over the user's data directory, and the directory it names
    // is filled from share in the same way.
    EnvGuard named("VELMORA_HOME", chosen.path().c_str());
    dir = ChooseProgramDirectory((prefix.path() / "bin").string() + "/");
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir->path, chosen.dir());
    EXPECT_EQ(ReadBytes(chosen.path() / "config" / "Default Database.db"), "shipped");
}

// The locale variables of a desktop session; nullptr leaves the variable unset.
struct Locale {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
};

// Sets all three locale variables together, each through its own EnvGuard, so a case never picks
// one up from the environment the tests run in.
class DesktopLocale {
  public:
    explicit DesktopLocale(const Locale& l)
        : lcAll_("LC_ALL", l.lcAll),
          lcMessages_("LC_MESSAGES", l.lcMessages),
          lang_("LANG", l.lang) {}

  private:
    // Members are constructed in declaration order, LC_ALL first, whatever order the initializer
    // list shows.
    EnvGuard lcAll_, lcMessages_, lang_;
};

TEST(SettingsFile, OfAChineseDesktopIsTheBuiltInDefaultByteForByte) {
    ScratchDir dir("velmora-startup");
    AppPaths paths = MakePaths(dir.dir());
    DesktopLocale chinese({"zh_CN.UTF-8", nullptr, nullptr});
    Result<bool> wrote = EnsureSettingsFile(paths);
    ASSERT_TRUE(wrote.ok());
    // `wrote` is true because no setting.ini existed before. The byte comparison on the next lines
    // then shows that the built-in default is exactly the Chinese setting.
    EXPECT_TRUE(*wrote);
    // "[Setting]" and "Language=" + the Chinese language name in GB18030, CR LF line ends.
    EXPECT_EQ(ReadBytes(paths.settingsFile), "[Setting]\r\nLanguage=\xD6\xD0\xCE\xC4\r\n");
    EXPECT_EQ(ReadBytes(paths.settingsFile), std::string(embedded::DefaultSettingIni()));
}

// A first start names the desktop's language in setting.ini, which then chooses the shipped
// language file; a setting.ini that exists is never changed, whatever the locale.
class FirstStart : public ::testing::Test {
  protected:
    // SetLanguage changes the global language file and LanguageIndex in every case, so both are
    // reset here and later tests do not inherit them.
    void TearDown() override {
        AppState::Get().SetLanguageFile("");
        LanguageIndex = 0;
    }
};

TEST_F(FirstStart, SpeaksTheLanguageOfTheDesktopAndLeavesAnExistingSettingsFileAlone) {
    // By language index: the name stored in setting.ini and the language file then in use.
    const char* const kName[] = {"中文", "English", "Deutsch"};
    const char* const kFile[] = {"Multi_ch.ini", "Multi_eng.ini", "Multi_de.ini"};
    struct Case {
        const char* what;
        Locale locale;
        const char* existing;  // setting.ini before the start, nullptr when there is none
        int index;             // the language chosen
    };
    // For example, LC_ALL=zh_CN beats LANG=de_DE and gives 0. An empty LC_ALL counts as unset, so
    // LC_MESSAGES=de_AT gives 2. C, POSIX and no locale at all give English, 1. With an existing
    // file, the stored name decides and the desktop is ignored.
    const Case cases[] = {
        {"German desktop", {nullptr, nullptr, "de_DE.UTF-8"}, nullptr, 2},
        {"LC_ALL before LANG", {"zh_CN.UTF-8", nullptr, "de_DE.UTF-8"}, nullptr, 0},
        {"English desktop", {nullptr, nullptr, "en_GB.UTF-8"}, nullptr, 1},
        {"C locale", {nullptr, nullptr, "C.UTF-8"}, nullptr, 1},
        {"POSIX locale", {"POSIX", nullptr, nullptr}, nullptr, 1},
        {"no locale", {nullptr, nullptr, nullptr}, nullptr, 1},
        {"empty LC_ALL skipped, LC_MESSAGES before LANG", {"", "de_AT", "en_US.UTF-8"}, nullptr, 2},
        {"Chinese of Taiwan", {nullptr, nullptr, "zh_TW.UTF-8"}, nullptr, 0},
        {"language tags", {nullptr, nullptr, "de-AT"}, nullptr, 2},
        {"language tags", {nullptr, nullptr, "zh-Hans"}, nullptr, 0},
        {"existing file, German desktop",
         {nullptr, nullptr, "de_DE.UTF-8"},
         "[Setting]\r\nLanguage=English\r\n",
         1},
        {"existing file, English desktop",
         {nullptr, nullptr, "en_US.UTF-8"},
         "[Setting]\r\nLanguage=\xD6\xD0\xCE\xC4\r\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("velmora-startup");
        AppPaths paths = MakePaths(dir.dir());
        // The real language files are copied in so that SetLanguage can find the file that the
        // stored name selects.
        fs::create_directories(paths.languageDir);
        for (const char* name : kFile)
            fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "data" / "language" / name,
                          fs::path(paths.languageDir) / name);
        if (c.existing) test::WriteBytes(paths.settingsFile, c.existing);
        // The locale is set after any existing setting.ini has been written and before
        // EnsureSettingsFile reads it.
        DesktopLocale locale(c.locale);

        Result<bool> wrote = EnsureSettingsFile(paths);
        ASSERT_TRUE(wrote.ok()) << wrote.error();
        // The flag reports that a file was created, which may happen only when none existed.
        EXPECT_EQ(*wrote, c.existing == nullptr);
        if (c.existing) {
            EXPECT_EQ(ReadBytes(paths.settingsFile), c.existing);
        }
        EXPECT_EQ(IniRead(paths.settingsFile, "Setting", "Language"), kName[c.index]);

        // Setting -1 first proves that SetLanguage assigns the index itself. With an empty name,
        // the expected file follows c.index, so the language must come from setting.ini.
        LanguageIndex = -1;
        ASSERT_TRUE(SetLanguage("", paths));
        EXPECT_EQ(AppState::Get().LanguageFile(), paths.languageDir + kFile[c.index]);
        EXPECT_EQ(LanguageIndex, c.index);
    }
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
    // When the block ends, `first` is destroyed and the lock is free again, so a new instance
    // acquires it.
    InstanceLock after(paths.lockFile);
    EXPECT_EQ(after.state(), InstanceLock::State::Acquired);
}

}  // namespace
}  // namespace velmora
