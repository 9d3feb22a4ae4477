// SPDX-License-Identifier: GPL-3.0-or-later
// Every shipped text has room in all three languages: the messages in their boxes, the buttons of
// the parameter page (which keep one size whatever the language), the titles and captions of the
// dialogs, each dialog shown as the operator sees it, and the captions of the status page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AboutDialog.h"
#include "comm/com_settings.h"
#include "filetools/CompareDialog.h"
#include "filetools/ConverterCompareDialog.h"
#include "filetools/ExportDialog.h"
#include "filetools/FileManagementDialog.h"
#include "filetools/ImportDialog.h"
#include "firmware/FirmwareDialog.h"
#include "pages/OptionDialog.h"
#include "pages/ParameterPage.h"
#include "pages/ValueDialog.h"
#include "pages/station_fixture.h"
#include "program/app_state.h"
#include "program/language.h"
#include "program/message_catalogue.h"
#include "program/shared_flags.h"
#include "stations/AddStationDialog.h"
#include "stations/station_registry.h"
#include "status/StatusPage.h"
#include "widgets/MessageDialog.h"
#include "widgets/QuestionDialog.h"
#include "workflows/DeleteGroupDialog.h"
#include "workflows/GroupDownloadDialog.h"
#include "workflows/GroupUploadDialog.h"
#include "workflows/LineSettingsDialog.h"
#include "workflows/NewGroupDialog.h"
#include "workflows/SearchDialog.h"
#include "workflows/TransferDialog.h"

namespace velmora {
namespace {

constexpr const char* kLanguageFiles[3] = {"Multi_ch.ini", "Multi_eng.ini", "Multi_de.ini"};

// What a title bar needs at the least: the title in a bold face and the window's icon and its
// three buttons beside it.
int TitleNeeds(const QWidget* window) {
    QFont bold = window->font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 90;
}

class TextsFit : public test::StationFixture {
  protected:
    void TearDown() override {
        AppState::Get().SetLanguageFile("");
        LanguageIndex = 0;
        StationFixture::TearDown();
    }
    void UseLanguage(int language) {
        AppState::Get().SetLanguageFile(std::string(VELMORA_SOURCE_DIR) + "/data/language/" +
                                        kLanguageFiles[language]);
        LanguageIndex = language;
    }
    // The dialog shown: its title whole and every caption whole.
    void ExpectFits(QWidget* dialog, const std::string& what) {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << what;
        EXPECT_GE(dialog->width(), TitleNeeds(dialog))
            << what << ": " << dialog->windowTitle().toStdString();
        ExpectCaptionsWhole(dialog, what);
        dialog->hide();
    }
    // Every visible button, check box, radio button, label on one line and group box title of a
    // shown window as wide as its text needs.
    static void ExpectCaptionsWhole(QWidget* window, const std::string& what) {
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisible() && !button->text().isEmpty()) {
                EXPECT_GE(button->width(), button->sizeHint().width())
                    << what << ": " << button->text().toStdString();
            }
        for (QLabel* label : window->findChildren<QLabel*>())
            // A wrapped text takes the width it is given; a label that lets its text be cut
            // (and shows it whole elsewhere) has said so by its size policy.
            if (label->isVisible() && !label->text().isEmpty() && !label->wordWrap() &&
                label->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored) {
                EXPECT_GE(label->width(), label->sizeHint().width())
                    << what << ": " << label->text().toStdString();
            }
        for (QGroupBox* box : window->findChildren<QGroupBox*>())
            if (box->isVisible() && !box->title().isEmpty()) {
                EXPECT_GE(box->width(), box->minimumSizeHint().width())
                    << what << ": " << box->title().toStdString();
            }
    }
};

TEST_F(TextsFit, EveryShippedTextFitsInEveryLanguage) {
    QWidget main;
    main.setGeometry(100, 50, 1000, 700);
    std::map<int, QRect> pageButtons;  // geometry in the first language
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(kLanguageFiles[language]);
        UseLanguage(language);

        // Each message in its box.
        auto fits = [&](QLabel* label, int number) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << "message " << number << ": " << label->text().toStdString();
        };
        MessageDialog ok(&main);
        for (int number = 1; number <= 39; ++number) {
            const std::optional<MessageEntry> entry = OkMessage(number);
            if (!entry || !entry->key) continue;
            ok.Prepare(number);
            fits(ok.textLabel(), number);
        }
        QuestionDialog yesNo(&main);
        for (int number = 38; number <= 40; ++number) {
            yesNo.Prepare(number);
            fits(yesNo.textLabel(), number);
        }
        // The delete question with the longest name a station can have below it.
        AppState::Get().SetSharedMessageText(YesNoMessageText(kAskDeleteSlave) + "\n" +
                                             std::string(20, 'W'));
        yesNo.Prepare(kAskSharedText);
        fits(yesNo.textLabel(), kAskDeleteSlave);
        AppState::Get().SetSharedMessageText("");

        // The parameter page's buttons: each caption whole, and the same place in every language.
        {
            ParameterPage page;
            page.SetStationSource([] { return StationContext{}; });
            for (int id : {ParameterPage::kFaultRecordId, ParameterPage::kAddGroupId,
                           ParameterPage::kDeleteGroupId, ParameterPage::kDownloadGroupId,
                           ParameterPage::kUploadGroupId}) {
                QPushButton* button = page.button(id);
                ASSERT_NE(button, nullptr) << id;
                EXPECT_GE(button->width(), button->sizeHint().width())
                    << button->text().toStdString();
                const QRect at = button->geometry();
                if (!pageButtons.count(id)) pageButtons[id] = at;
                EXPECT_EQ(at, pageButtons[id]) << button->text().toStdString();
            }
        }

        // The dialogs.
        StationRegistry registry(*user_, *factory_);
        const ImportPlan plan;  // outlives the dialog that shows it
        std::vector<std::pair<std::string, std::unique_ptr<QWidget>>> dialogs;
        dialogs.emplace_back("Add Slave", std::make_unique<AddStationDialog>(registry, &main));
        dialogs.emplace_back("line settings",
                             std::make_unique<LineSettingsDialog>(
                                 *user_, std::vector<PortEntry>{{1, "COM1", "/dev/ttyS0"}},
                                 ComOption{1, 0, 0}, &main));
        dialogs.emplace_back("new group", std::make_unique<NewGroupDialog>(station_, &main));
        dialogs.emplace_back("delete group", std::make_unique<DeleteGroupDialog>(station_, &main));
        dialogs.emplace_back("group download",
                             std::make_unique<GroupDownloadDialog>(station_, &main));
        dialogs.emplace_back("group upload", std::make_unique<GroupUploadDialog>(station_, &main));
        dialogs.emplace_back("About", std::make_unique<AboutDialog>(&main));
        for (bool upload : {true, false})
            for (bool group : {false, true}) {
                TransferSettings transfer;
                transfer.upload = upload;
                transfer.groupScope = group;
                dialogs.emplace_back(
                    TransferTitle(upload, group),
                    std::make_unique<TransferDialog>(*user_, *factory_, transfer, &main));
            }
        dialogs.emplace_back("device search", std::make_unique<SearchDialog>(
                                                  *user_, std::vector<std::string>{"COM1"}, &main));
        dialogs.emplace_back("Flash Update", std::make_unique<FirmwareDialog>(&main));
        dialogs.emplace_back("File Comparer", std::make_unique<CompareDialog>(*user_, &main));
        dialogs.emplace_back(
            "Compare with converter",
            std::make_unique<ConverterCompareDialog>(*user_, *factory_, TransferSettings{}, &main));
        dialogs.emplace_back("file management",
                             std::make_unique<FileManagementDialog>(*user_, &main));
        dialogs.emplace_back("export format", std::make_unique<ExportDialog>(&main));
        dialogs.emplace_back("File Information",
                             std::make_unique<ImportDialog>(registry, plan, &main));
        for (auto& [what, dialog] : dialogs)
            ExpectFits(dialog.get(), what);

        // The edit dialogs carry the parameter's name: the longest of this language.
        const std::string nameColumn = LoadText("ID_ParaName");
        const ParameterRecord* longest = &template_.front();
        for (const ParameterRecord& r : template_)
            if (ParameterNameIn(r, nameColumn).size() >
                ParameterNameIn(*longest, nameColumn).size())
                longest = &r;
        const std::string caption = longest->code + ": " + ParameterNameIn(*longest, nameColumn);
        ValueDialog value(station_, &main);
        value.caption = caption;
        value.minText = "0";
        value.maxText = "50";
        value.coefficient = 100;
        ExpectFits(&value, "value dialog");
        OptionDialog option(station_, &main);
        option.caption = caption;
        option.options = "a;b";
        ExpectFits(&option, "option dialog");

        // The status page, at the size of the station sheet in a window that fills the screen.
        {
            StatusPage status;
            status.SetStationSource([this] { return station_; });
            status.resize(1000, 700);
            status.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&status));
            ExpectCaptionsWhole(&status, "status page");
        }
    }
}

}  // namespace
}  // namespace velmora
