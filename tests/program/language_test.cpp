// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/embedded.h"
#include "data/ini_file.h"
#include "data/text_codec.h"
#include "program/app_state.h"
#include "program/language.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "program/startup.h"
#include "support/environment.h"
#include "support/files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;

// A GB18030 language file with CR LF line ends; texts are given in UTF-8.
std::string LanguageFile(const std::string& language, const std::string& strings = "") {
    return "[Setting]\r\nLanguage=" + language + "\r\n\r\n[String]\r\n" + strings;
}

// A program directory of its own per test; the language chosen is forgotten afterwards so that
// later tests read the built-in English texts again.
class LanguageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        paths_ = MakePaths(dir_.string());
    }
    void TearDown() override {
        AppState::Get().SetLanguageFile("");
        AppState::Get().SetSharedMessageText("");
        LanguageIndex = 0;
    }

    void Write(const fs::path& path, const std::string& utf8) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << Utf8ToGb18030(utf8);
    }
    void WriteLanguage(const std::string& name, const std::string& language,
                       const std::string& strings = "") {
        Write(fs::path(paths_.languageDir) / name, LanguageFile(language, strings));
    }
    test::ScratchDir scratch_{"velmora-language"};
    const fs::path dir_ = scratch_.path();
    AppPaths paths_;
};

TEST_F(LanguageTest, FirstStartWithoutChineseFileWritesAndUsesEnglish) {
    // setting.ini missing on a Chinese desktop: created naming Chinese.
    test::EnvGuard chinese("LC_ALL", "zh_CN.UTF-8");
    ASSERT_TRUE(EnsureSettingsFile(paths_).value());
    EXPECT_EQ(IniRead(paths_.settingsFile, "Setting", "Language"), "中文");
    fs::create_directories(paths_.languageDir);
    LanguageIndex = 0;

    ASSERT_TRUE(SetLanguage("", paths_));

    fs::path english = fs::path(paths_.languageDir) / "Multi_eng.ini";
    EXPECT_EQ(ReadBytes(english), std::string(embedded::BuiltinEnglishIni()));
    EXPECT_EQ(AppState::Get().LanguageFile(), english.string());
    EXPECT_EQ(LanguageIndex, 1);
    EXPECT_EQ(ReadBytes(paths_.settingsFile), "[Setting]\r\nLanguage=English\r\n");
    EXPECT_EQ(LoadText("ID_LeftView_Slave"), "Slave Info");

    // The next start finds the English file by the stored name and writes nothing new.
    fs::last_write_time(english, fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto written = fs::last_write_time(english);
    ASSERT_TRUE(SetLanguage("", paths_));
    EXPECT_EQ(fs::last_write_time(english), written);
    EXPECT_EQ(AppState::Get().LanguageFile(), english.string());
}

TEST_F(LanguageTest, EachShippedLanguageShowsItsOwnTexts) {
    // The program directory as shipped: the Chinese and German files; English is built in.
    fs::create_directories(paths_.languageDir);
    for (const char* file : {"Multi_ch.ini", "Multi_de.ini"})
        fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "data/language" / file,
                      fs::path(paths_.languageDir) / file);
    struct Case {
        const char* stored;  // Language in setting.ini
        const char* file;
        int index;
        const char* root;     // ID_LeftView_Slave
        const char* message;  // message 23
        const char* column;   // ID_ParaName
    };
    const Case cases[] = {
        {"中文", "Multi_ch.ini", 0, "从站信息", "数据传输出错。", "Name_CN"},
        {"Deutsch", "Multi_de.ini", 2, "Slave-Info", "Fehler bei der Datenübertragung.", "Name_DE"},
        {"English", "Multi_eng.ini", 1, "Slave Info", "Error occurs in data transmission.",
         "Name_EN"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(IniWrite(paths_.settingsFile, "Setting", "Language", c.stored));
        ASSERT_TRUE(SetLanguage("", paths_)) << c.stored;
        EXPECT_EQ(fs::path(AppState::Get().LanguageFile()).filename(), c.file);
        EXPECT_EQ(LanguageIndex, c.index);
        EXPECT_EQ(LoadText("ID_LeftView_Slave"), c.root);
        EXPECT_EQ(OkMessageText(kMsgTransmissionError), c.message);
        EXPECT_EQ(LoadText("ID_ParaName"), c.column);
        EXPECT_EQ(IniRead(paths_.settingsFile, "Setting", "Language"), c.stored);
    }
}

// setting.ini as an editor on Linux saves it: UTF-8, perhaps with a byte-order mark. The name
// is recognised in either encoding and written back in the one it was read in.
TEST_F(LanguageTest, SettingsInUtf8OrGb18030) {
    fs::create_directories(paths_.languageDir);
    for (const char* file : {"Multi_ch.ini", "Multi_de.ini"})
        fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "data/language" / file,
                      fs::path(paths_.languageDir) / file);
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string settings;  // the bytes of setting.ini
        int index;
        const char* file;
    };
    const Case cases[] = {
        {"GB18030", "[Setting]\r\nLanguage=" + Utf8ToGb18030("中文") + "\r\n", 0, "Multi_ch.ini"},
        {"UTF-8", "[Setting]\nLanguage=中文\n", 0, "Multi_ch.ini"},
        {"UTF-8 with a byte-order mark", bom + "[Setting]\r\nLanguage=中文\r\n", 0, "Multi_ch.ini"},
        {"byte-order mark, ASCII name", bom + "[Setting]\nLanguage=Deutsch\n", 2, "Multi_de.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(paths_.settingsFile, std::ios::binary | std::ios::trunc) << c.settings;
        LanguageIndex = 1;
        ASSERT_TRUE(SetLanguage("", paths_));
        EXPECT_EQ(LanguageIndex, c.index);
        EXPECT_EQ(fs::path(AppState::Get().LanguageFile()).filename(), c.file);
        EXPECT_EQ(ReadBytes(paths_.settingsFile), c.settings);  // written back as it was
    }

    // A UTF-8 name that no language file provides falls back to English, written in UTF-8 beside
    // the file's other UTF-8 lines.
    std::ofstream(paths_.settingsFile, std::ios::binary | std::ios::trunc)
        << bom << "; 设置\n[Setting]\nLanguage=Français\n";
    ASSERT_TRUE(SetLanguage("", paths_));
    EXPECT_EQ(LanguageIndex, 1);
    EXPECT_EQ(ReadBytes(paths_.settingsFile), bom + "; 设置\n[Setting]\nLanguage=English\n");
}

TEST_F(LanguageTest, ChoosesTheFirstFileInListingOrder) {
    struct File {
        const char* name;
        const char* language;
    };
    struct Case {
        const char* what;
        std::vector<File> files;  // written in this order
        const char* requested;
        const char* expectedFile;
        int expectedIndex;  // LanguageIndex starts at 2 in every case
        const char* expectedStored;
    };
    const Case cases[] = {
        {"case does not decide the order",
         {{"b_de.ini", "Deutsch"}, {"A_de.ini", "Deutsch"}},
         "Deutsch",
         "A_de.ini",
         2,
         "Deutsch"},
        {"'_' sorts after the letters",
         {{"Multi_de.ini", "Deutsch"}, {"multiDe.ini", "Deutsch"}},
         "Deutsch",
         "multiDe.ini",
         2,
         "Deutsch"},
        {"upper-case extension", {{"ZH.INI", "中文"}}, "中文", "ZH.INI", 0, "中文"},
        {"the name must match exactly",
         {{"en.ini", "english"}},
         "English",
         "Multi_eng.ini",
         1,
         "English"},
        {"other files are ignored",
         {{"de.txt", "Deutsch"}},
         "Deutsch",
         "Multi_eng.ini",
         1,
         "English"},
        {"an unknown language keeps the index",
         {{"fr.ini", "Français"}},
         "Français",
         "fr.ini",
         2,
         "Français"},
        {"no folder at all", {}, "Deutsch", "Multi_eng.ini", 1, "English"},
    };
    for (const Case& c : cases) {
        fs::remove_all(paths_.languageDir);
        fs::remove(paths_.settingsFile);
        for (const File& f : c.files)
            WriteLanguage(f.name, f.language, "ID_X=x\r\n");
        fs::create_directories(fs::path(paths_.languageDir) / "dir.ini");  // a folder: skipped
        LanguageIndex = 2;

        EXPECT_TRUE(SetLanguage(c.requested, paths_)) << c.what;

        EXPECT_EQ(fs::path(AppState::Get().LanguageFile()).filename().string(), c.expectedFile)
            << c.what;
        EXPECT_EQ(LanguageIndex, c.expectedIndex) << c.what;
        EXPECT_EQ(IniRead(paths_.settingsFile, "Setting", "Language"), c.expectedStored) << c.what;
    }
}

// A language file or setting.ini of more than 1 MiB is none: it is not read, the start goes
// on with the files that are, and the error names it. An oversized setting.ini stays as it is.
TEST_F(LanguageTest, OversizedFilesAreNotReadAndAreNamed) {
    const std::string language = paths_.languageDir + "Multi_de.ini";
    struct Case {
        const char* what;
        std::string oversized;  // the file grown past the limit
        std::string settings;   // setting.ini afterwards; empty: as grown
    };
    const Case cases[] = {
        {"a language file", language, "[Setting]\r\nLanguage=English\r\n"},
        {"setting.ini", paths_.settingsFile, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(paths_.languageDir);
        Write(paths_.settingsFile, "[Setting]\r\nLanguage=Deutsch\r\n");
        WriteLanguage("Multi_de.ini", "Deutsch");
        std::ofstream(c.oversized, std::ios::binary | std::ios::app)
            << std::string(kMaxIniFileBytes + 1 - fs::file_size(c.oversized), ';');
        const std::uintmax_t size = fs::file_size(c.oversized);
        ASSERT_GT(size, kMaxIniFileBytes);

        Status s = SetLanguage("", paths_);
        ASSERT_FALSE(s.ok()) << c.what;
        EXPECT_EQ(s.error(), "The file \"" + c.oversized + "\" cannot be read: it holds " +
                                 std::to_string(size) +
                                 " bytes, more than the 1048576 a file of its kind may hold.")
            << c.what;
        EXPECT_EQ(fs::path(AppState::Get().LanguageFile()).filename().string(), "Multi_eng.ini")
            << c.what;
        EXPECT_EQ(LoadText("ID_LeftView_Slave"), "Slave Info") << c.what;
        if (c.settings.empty()) {
            EXPECT_EQ(fs::file_size(paths_.settingsFile), size) << c.what;
        } else {
            EXPECT_EQ(ReadBytes(paths_.settingsFile), c.settings) << c.what;
        }
    }
}

TEST_F(LanguageTest, UnwritableLanguageFolderIsReportedAndEnglishStillShows) {
    Write(paths_.languageDir.substr(0, paths_.languageDir.size() - 1), "a file, not a folder");
    Status s = SetLanguage("Deutsch", paths_);
    EXPECT_FALSE(s);
    EXPECT_EQ(LanguageIndex, 1);
    EXPECT_EQ(LoadText("ID_MESBOX_23"), "Error occurs in data transmission.");
}

TEST_F(LanguageTest, LoadTextReadsTheFileInUse) {
    WriteLanguage("de.ini", "Deutsch",
                  "ID_MESBOX_4=Zeile eins\\nZeile zwei\r\n"
                  "id_mesbox_23=Fehler bei der Datenübertragung.\r\n"
                  "IDD152_1=\r\n"
                  "IDD135_1112=Schnittstelle\\n\r\n");
    ASSERT_TRUE(SetLanguage("Deutsch", paths_));

    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"ID_MESBOX_4", "Zeile eins\nZeile zwei"},             // backslash-n is a line break
        {"ID_MESBOX_23", "Fehler bei der Datenübertragung."},  // key case does not matter
        {"ID_MESBOX_7", "Not found"},                          // no English stand-in for a key
        {"IDD152_1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadText(c.key), c.expected) << c.key;

    // Captions: no line-break rule, and a missing or empty key gives nothing to set.
    EXPECT_EQ(LoadControlCaption(135, 1112), "Schnittstelle\\n");
    EXPECT_EQ(LoadControlCaption(152, 1), "");
    EXPECT_EQ(LoadControlCaption(152, 2), "");
    EXPECT_EQ(LoadDialogTitle(135), "");
}

TEST_F(LanguageTest, CaptionsHoldAtMost499Characters) {
    std::string longCaption(700, 'c');
    WriteLanguage("en.ini", "English",
                  "IDD103_Title=" + longCaption + "\r\nID_LONG=" + longCaption + "\r\n");
    ASSERT_TRUE(SetLanguage("English", paths_));
    EXPECT_EQ(LoadDialogTitle(103), std::string(499, 'c'));
    EXPECT_EQ(LoadText("ID_LONG"), longCaption);
}

TEST_F(LanguageTest, ChangesToTheFileAreSeenAtOnce) {
    fs::path file = fs::path(paths_.languageDir) / "de.ini";
    WriteLanguage("de.ini", "Deutsch", "ID_LINE_CN=Verbunden\r\n");
    ASSERT_TRUE(SetLanguage("Deutsch", paths_));
    EXPECT_EQ(LoadText("ID_LINE_CN"), "Verbunden");

    // Same size, new contents, the modification time set back to the old one: the change of
    // the inode number (the file was replaced) still shows it.
    auto stamp = fs::last_write_time(file);
    fs::path replacement = fs::path(paths_.languageDir) / "tmp";
    Write(replacement, LanguageFile("Deutsch", "ID_LINE_CN=Getrennt!\r\n"));
    fs::rename(replacement, file);
    fs::last_write_time(file, stamp);
    EXPECT_EQ(LoadText("ID_LINE_CN"), "Getrennt!");

    // Rewritten in place with a new size.
    Write(file, LanguageFile("Deutsch", "ID_LINE_CN=Verbindung steht\r\n"));
    EXPECT_EQ(LoadText("ID_LINE_CN"), "Verbindung steht");

    // Rewritten in place, same size, only the time differs.
    Write(file, LanguageFile("Deutsch", "ID_LINE_CN=Verbindung fehlt\r\n"));
    fs::last_write_time(file, stamp + std::chrono::seconds(5));
    EXPECT_EQ(LoadText("ID_LINE_CN"), "Verbindung fehlt");

    // Gone: the built-in English texts stand in.
    fs::remove(file);
    EXPECT_EQ(LoadText("ID_LINE_CN"), "Connected");
}

TEST_F(LanguageTest, BrokenLanguageFileIsReadWithoutFailing) {
    std::string bytes =
        "[Setting]\r\nLanguage=Deutsch\r\n[String]\r\n"
        "no equals sign here\r\n"
        "ID_A=ok\x80\xFF"
        "end\r\n"
        "ID_B=\xD6\r\n"
        "ID_C=" +
        std::string(5000, 'x') + "\r\n";
    fs::create_directories(paths_.languageDir);
    std::ofstream(fs::path(paths_.languageDir) / "broken.ini", std::ios::binary) << bytes;
    ASSERT_TRUE(SetLanguage("Deutsch", paths_));
    EXPECT_EQ(LoadText("ID_A"), "ok\uFFFD\uFFFDend");
    EXPECT_EQ(LoadText("ID_B"), "\uFFFD");
    EXPECT_EQ(LoadText("ID_C"), std::string(999, 'x'));
    EXPECT_EQ(LoadText("no equals sign here"), "Not found");
}

TEST_F(LanguageTest, CatalogueTextsAndPlacement) {
    WriteLanguage("de.ini", "Deutsch",
                  "ID_MESBOX_39=Zu viele Stationen!\r\n"
                  "ID_MESBOX_38_0=Überschreiben?\r\n");
    ASSERT_TRUE(SetLanguage("Deutsch", paths_));
    AppState::Get().SetSharedMessageText("Transmission of parameter b0.20 fails.");

    // One number, two boxes, two messages.
    EXPECT_EQ(OkMessageText(kMsgStationLimit), "Zu viele Stationen!");
    EXPECT_EQ(YesNoMessageText(kAskOverwriteMode), "Überschreiben?");
    EXPECT_EQ(OkMessageText(kMsgSharedText), "Transmission of parameter b0.20 fails.");
    EXPECT_EQ(OkMessageText(23), "Not found");
    EXPECT_FALSE(OkMessage(38));
    EXPECT_FALSE(OkMessage(40));
    EXPECT_FALSE(YesNoMessage(37));

    MessageEntry twenty = *OkMessage(20);
    EXPECT_EQ(MessageWidth(twenty, 3), 0);
    EXPECT_EQ(MessageWidth(twenty, -1), 0);
    // Odd widths and a main window narrower than the box round toward zero.
    struct Case {
        BoxRect main;
        int width;
        BoxRect expected;
    };
    const Case cases[] = {
        {{100, 50, 1000, 700}, 466, {367, 350, 466, 100}},
        {{0, 0, 1920, 1080}, 193, {864, 490, 193, 100}},
        {{10, 10, 300, 80}, 532, {-105, 1, 532, 100}},
    };
    for (const Case& c : cases) {
        BoxRect r = MessageBoxPlacement(c.main, c.width);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

TEST_F(LanguageTest, WithoutAWindowMessagesGoToStandardError) {
    ASSERT_EQ(CurrentPromptSink(), nullptr);
    WriteLanguage("de.ini", "Deutsch", "ID_MESBOX_27=Der Anschluss lässt sich nicht öffnen!\r\n");
    struct Case {
        const char* language;  // nullptr: no language chosen yet
        int number;
        bool question;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, 23, false, "Error occurs in data transmission.\n"},
        {"Deutsch", 27, false, "Der Anschluss lässt sich nicht öffnen!\n"},
        {"Deutsch", 23, false, "Error occurs in data transmission.\n"},  // key missing there
        {"Deutsch", 38, true,
         "Are you sure you want to delete the slave? (no operator to answer: taken as No)\n"},
        {"Deutsch", 99, false, "message 99\n"},
    };
    for (const Case& c : cases) {
        AppState::Get().SetLanguageFile("");
        if (c.language) {
            ASSERT_TRUE(SetLanguage(c.language, paths_));
        }
        testing::internal::CaptureStderr();
        bool answer = c.question ? AskQuestion(c.number) : (ShowMessage(c.number), false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
        EXPECT_FALSE(answer);
        EXPECT_EQ(MessageNumber, c.number);
    }
}

}  // namespace
}  // namespace velmora
