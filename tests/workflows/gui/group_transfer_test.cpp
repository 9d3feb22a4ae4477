// SPDX-License-Identifier: GPL-3.0-or-later
// Group download (147) and upload (149) through the transfer dialog against velmora-sim, also as
// the parameter page's buttons run them.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "pages/ParameterPage.h"
#include "pages/station_fixture.h"
#include "support/gui/box_answers.h"
#include "workflows/GroupDownloadDialog.h"
#include "workflows/GroupUploadDialog.h"
#include "workflows/customer_groups.h"

namespace velmora {
namespace {

using testing::WhenModal;

// Clicks the centre of the row's rectangle in the viewport, so the selection goes through the
// list's real mouse handling rather than a direct setCurrentRow.
void ClickItem(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

class GroupTransfer : public test::StationFixture {
  protected:
    // Groups A (b1.08, b1.09) and B (b1.10); the table holds new values for all three.
    void MakeGroups() {
        // One flag per template entry, in the template's order, marks which parameters belong to
        // each group.
        std::vector<bool> a(template_.size(), false), b(template_.size(), false);
        for (std::size_t k = 0; k < template_.size(); ++k) {
            a[k] = template_[k].code == "b1.08" || template_[k].code == "b1.09";
            b[k] = template_[k].code == "b1.10";
        }
        ASSERT_TRUE(CreateGroup(*user_, kTable, "A", a).ok());
        ASSERT_TRUE(CreateGroup(*user_, kTable, "B", b).ok());
        // The table's values are later compared with simulator registers, which hold ten times the
        // shown value: "12.0" is expected to arrive as 120.
        SetValue("b1.08", "12.0");
        SetValue("b1.09", "13.0");
        SetValue("b1.10", "14.0");
    }
};

TEST_F(GroupTransfer, WithoutGroupsNothingCanStart) {
    GroupDownloadDialog down(station_);
    GroupUploadDialog up(station_);
    // With no group stored, both lists are empty and neither action button can be enabled by any
    // selection.
    EXPECT_EQ(down.list()->count(), 0);
    EXPECT_EQ(up.list()->count(), 0);
    EXPECT_FALSE(down.actionButton()->isEnabled());
    EXPECT_FALSE(up.actionButton()->isEnabled());
    EXPECT_EQ(down.windowTitle(), "Download parameters of customer function codes");
    EXPECT_EQ(up.actionButton()->text(), "Upload parameters");
}

TEST_F(GroupTransfer, DownloadSendsOnlyTheChosenGroup) {
    MakeGroups();
    GoOnLine();
    // Read before the download, so an unchanged b1.10 afterwards shows that group B's value 14.0
    // was not sent.
    const int b110 = SimRegister("b1.10");
    GroupDownloadDialog dialog(station_);
    ASSERT_EQ(dialog.list()->count(), 2);
    EXPECT_EQ(dialog.list()->item(0)->text(), "A Group");
    // The handler must be registered before exec, because exec blocks until the dialog closes; it
    // runs once the dialog is modal.
    WhenModal<GroupDownloadDialog>([](GroupDownloadDialog* d) {
        EXPECT_FALSE(d->actionButton()->isEnabled());
        ClickItem(d->list(), 0);
        // The action button turns on only once a group is selected.
        EXPECT_TRUE(d->actionButton()->isEnabled());
        QTest::mouseClick(d->actionButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(SimRegister("b1.08"), 120);
    EXPECT_EQ(SimRegister("b1.09"), 130);
    EXPECT_EQ(SimRegister("b1.10"), b110);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(GroupTransfer, UploadFromThePageStoresTheGroupAndResumesPolling) {
    MakeGroups();
    GoOnLine();
    // Upload reads the simulator's registers into the table, so 55 should come back as "5.5".
    Sim("set b1.08 55");
    Sim("set b1.09 66");
    Sim("set b1.10 77");
    ParameterPage page;
    page.SetStationSource([this] { return station_; });
    page.show();
    QPushButton* upload = page.button(ParameterPage::kUploadGroupId);
    // The page enables its upload button on its own schedule, so the test waits for it before
    // clicking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return upload->isEnabled(); }));

    // Registered first because the click below opens the dialog modally and does not return until
    // it closes.
    WhenModal<GroupUploadDialog>([](GroupUploadDialog* d) {
        ClickItem(d->list(), 0);
        QTest::mouseClick(d->actionButton(), Qt::LeftButton);
    });
    // Row 0 is group A, so only b1.08 and b1.09 are uploaded.
    QTest::mouseClick(upload, Qt::LeftButton);
    EXPECT_EQ(Value("b1.08"), "5.5");
    EXPECT_EQ(Value("b1.09"), "6.6");
    EXPECT_EQ(Value("b1.10"), "14.0");  // not in group A
    EXPECT_TRUE(NetworkConnected);
    EXPECT_FALSE(TransferRunning);
    EXPECT_TRUE(prompts_.messages.empty());

    // Cancel changes nothing and still gives the line back to polling.
    WhenModal<GroupDownloadDialog>([](GroupDownloadDialog* d) {
        NetworkConnected = false;  // as while a transfer holds the line
        QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    });
    // Opening the download dialog from the page must restore NetworkConnected even when the dialog
    // is cancelled.
    QTest::mouseClick(page.button(ParameterPage::kDownloadGroupId), Qt::LeftButton);
    EXPECT_TRUE(NetworkConnected);
    EXPECT_FALSE(TransferRunning);
}

}  // namespace
}  // namespace velmora
