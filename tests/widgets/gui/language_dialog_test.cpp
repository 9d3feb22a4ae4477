// SPDX-License-Identifier: GPL-3.0-or-later
// System > Language...: the dialog lists the shipped language files by their own names and
// writes the choice to setting.ini for the next start, offscreen.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "data/ini_file.h"
#include "program/app_state.h"
#include "program/language.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "support/files.h"
#include "support/gui/box_answers.h"
#include "support/recording_prompt.h"
#include "widgets/LanguageDialog.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::WhenModal;

// Each test gets a scratch directory holding three language files copied from the source tree,
// with AppState pointed at it and German active. Prompts go to a recorder so that the information
// box can be checked without showing it.
class LanguageDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty path means the scratch directory could not be made. ASSERT in SetUp skips the
        // test body.
        ASSERT_FALSE(scratch_.path().empty());
        paths_ = MakePaths(scratch_.dir());
        fs::create_directories(paths_.languageDir);
        // The copy order matches the dialog's list order that the tests rely on, where row 2 is
        // English.
        for (const char* file : {"Multi_ch.ini", "Multi_de.ini", "Multi_eng.ini"})
            fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "data/language" / file,
                          fs::path(paths_.languageDir) / file);
        AppState::Get().SetPaths(paths_);
        // This also writes Deutsch to setting.ini, which the cancel test expects to find
        // unchanged.
        ASSERT_TRUE(SetLanguage("Deutsch").ok());
        SetPromptSink(&prompt_);
    }
    // These are process-wide settings; resetting them keeps later tests in the same binary from
    // seeing German texts or this sink.
    void TearDown() override {
        SetPromptSink(nullptr);
        AppState::Get().SetLanguageFile("");
        LanguageIndex = 0;
    }
    std::string StoredLanguage() const {
        // Returns "" when setting.ini has no Setting/Language entry.
        return IniRead(paths_.settingsFile, "Setting", "Language", "", 100);
    }

    test::ScratchDir scratch_{"velmora-language"};
    AppPaths paths_;
    test::RecordingPrompt prompt_;
};

// Choose runs the dialog modally. The WhenModal callback reads the list, moves to row 2 and clicks
// OK. The info text is German because German is still the language in use.
TEST_F(LanguageDialogTest, ListsEachLanguageByItsOwnNameAndStoresTheChoiceForTheNextStart) {
    std::vector<QString> listed;
    QString selected;
    WhenModal<LanguageDialog>([&](LanguageDialog* dialog) {
        for (int i = 0; i < dialog->list()->count(); ++i)
            listed.push_back(dialog->list()->item(i)->text());
        selected = dialog->chosen();
        dialog->list()->setCurrentRow(2);  // English, in the order of the files
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    LanguageDialog::Choose(nullptr);
    EXPECT_EQ(listed, (std::vector<QString>{"中文", "Deutsch", "English"}));
    EXPECT_EQ(selected, "Deutsch");  // the one in use
    EXPECT_EQ(StoredLanguage(), "English");
    ASSERT_EQ(prompt_.infos.size(), 1u);
    EXPECT_EQ(prompt_.infos[0], "English gilt ab dem nächsten Start des Programms.");
    // The texts in use stay until then.
    EXPECT_EQ(LanguageInUse(), "Deutsch");
}

// Row 0 is selected and then rejected. Neither the setting nor the prompt recorder may change.
TEST_F(LanguageDialogTest, CancelLeavesTheSettingAsItWas) {
    WhenModal<LanguageDialog>([](LanguageDialog* dialog) {
        dialog->list()->setCurrentRow(0);
        dialog->reject();
    });
    LanguageDialog::Choose(nullptr);
    EXPECT_EQ(StoredLanguage(), "Deutsch");
    EXPECT_TRUE(prompt_.infos.empty());
}

}  // namespace
}  // namespace velmora
