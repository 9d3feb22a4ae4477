// SPDX-License-Identifier: GPL-3.0-or-later
// The new-group (133) and delete-group (134) dialogs, driven offscreen.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "pages/station_fixture.h"
#include "program/message_catalogue.h"
#include "support/gui/box_answers.h"
#include "workflows/DeleteGroupDialog.h"
#include "workflows/NewGroupDialog.h"
#include "workflows/customer_groups.h"

namespace velmora {
namespace {

using testing::WhenModal;

// The dialogs are built on station_, while the results are read back from the store through user_
// and kTable.
class GroupDialogs : public test::StationFixture {
  protected:
    std::vector<std::string> Groups() {
        Result<std::vector<std::string>> groups = GroupColumns(*user_, kTable);
        EXPECT_TRUE(groups.ok());
        // An empty list on a failed read keeps the equality checks meaningful without crashing.
        return groups.ok() ? *groups : std::vector<std::string>{};
    }
    // Column 1 of the dialog's table holds the parameter code; -1 means the code is not listed.
    int RowOfCode(QTableWidget* list, const QString& code) {
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 1)->text() == code) return row;
        return -1;
    }
    // Ticks a row's check box the way the operator does: a click on the box.
    void Tick(QTableWidget* list, int row) {
        // Column 0 holds the check box.
        QTableWidgetItem* item = list->item(row, 0);
        // Scrolling first puts the item inside the viewport, so its rectangle gives real click
        // coordinates.
        list->scrollToItem(item);
        QRect box = list->visualItemRect(item);
        // The click lands ten pixels in from the row's left edge at mid height, where the check
        // box is drawn.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(box.left() + 10, box.center().y()));
    }
};

TEST_F(GroupDialogs, NewGroupFromTheTickedRows) {
    NewGroupDialog dialog(station_);
    QTableWidget* list = dialog.list();
    ASSERT_EQ(list->rowCount(), static_cast<int>(template_.size()));
    EXPECT_EQ(list->item(0, 1)->text().toStdString(), template_[0].code);
    EXPECT_EQ(list->item(0, 2)->text().toStdString(), template_[0].nameEN);
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), "Parameter Name");
    EXPECT_EQ(dialog.windowTitle(), "Select Parameters Need to be Set");
    for (int row = 0; row < list->rowCount(); ++row)
        ASSERT_EQ(list->item(row, 0)->checkState(), Qt::Unchecked);

    // The lambda runs once the dialog is modal inside exec, so the button checks see its live
    // state.
    WhenModal([&](QWidget*) {
        EXPECT_FALSE(dialog.okButton()->isEnabled());
        Tick(list, RowOfCode(list, "b0.01"));
        Tick(list, RowOfCode(list, "b0.02"));
        // Typing four characters leaves three, so the edit itself limits the name's length.
        QTest::keyClicks(dialog.nameEdit(), "ABCD");
        EXPECT_EQ(dialog.nameEdit()->text(), "ABC");  // three characters at most
        dialog.nameEdit()->clear();
        // With rows ticked but the name cleared, OK is off again: a name is required.
        EXPECT_FALSE(dialog.okButton()->isEnabled());
        QTest::keyClicks(dialog.nameEdit(), "A");
        EXPECT_TRUE(dialog.okButton()->isEnabled());
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(Groups(), std::vector<std::string>{"A"});
    Result<std::vector<ParameterRecord>> records = ReadParameterTable(*user_, kTable);
    ASSERT_TRUE(records.ok());
    for (const ParameterRecord& r : *records)
        EXPECT_EQ(r.groups.at(0).second, r.code == "b0.01" || r.code == "b0.02" ? "1" : "0")
            << r.code;
}

TEST_F(GroupDialogs, TakenNameKeepsTheDialogOpen) {
    ASSERT_TRUE(CreateGroup(*user_, kTable, "A", {}).ok());
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {{"E0", false}, {"A", false}, {"e0", true}};
    for (const Case& c : cases) {
        // Messages are cleared on every pass, so each case sees only the messages it caused.
        prompts_.messages.clear();
        NewGroupDialog dialog(station_);
        bool stayedOpen = false;
        WhenModal([&](QWidget*) {
            QTest::keyClicks(dialog.nameEdit(), c.name);
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
            // Whether the dialog is still visible right after OK shows if the name was refused;
            // Cancel then closes it so that exec returns.
            stayedOpen = dialog.isVisible();
            if (stayedOpen) QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        });
        const int outcome = dialog.exec();
        EXPECT_EQ(outcome == QDialog::Accepted, c.accepted) << c.name;
        EXPECT_EQ(stayedOpen, !c.accepted) << c.name;
        EXPECT_EQ(prompts_.messages,
                  c.accepted ? std::vector<int>{} : std::vector<int>{kMsgGroupNameOccupied})
            << c.name;
    }
    EXPECT_EQ(Groups(), (std::vector<std::string>{"A", "e0"}));
}

TEST_F(GroupDialogs, DeleteTheSelectedGroup) {
    {
        // Only the fifteen fixed columns: nothing to choose.
        DeleteGroupDialog dialog(station_);
        // With no group columns the list is empty and Delete stays disabled.
        EXPECT_EQ(dialog.list()->count(), 0);
        EXPECT_FALSE(dialog.deleteButton()->isEnabled());
    }
    // In group A only row 0 is a member; B has no members ticked.
    ASSERT_TRUE(CreateGroup(*user_, kTable, "A", {true}).ok());
    ASSERT_TRUE(CreateGroup(*user_, kTable, "B", {}).ok());
    DeleteGroupDialog dialog(station_);
    ASSERT_EQ(dialog.list()->count(), 2);
    EXPECT_EQ(dialog.list()->item(0)->text(), "A Group");
    EXPECT_EQ(dialog.list()->item(1)->text(), "B Group");
    EXPECT_EQ(dialog.deleteButton()->text(), "Delete");
    WhenModal([&](QWidget*) {
        // Delete is enabled only once an item is selected.
        EXPECT_FALSE(dialog.deleteButton()->isEnabled());
        QRect a = dialog.list()->visualItemRect(dialog.list()->item(0));
        // A click on the centre of item 0 selects "A Group".
        QTest::mouseClick(dialog.list()->viewport(), Qt::LeftButton, {}, a.center());
        EXPECT_TRUE(dialog.deleteButton()->isEnabled());
        QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton);
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(Groups(), std::vector<std::string>{"B"});
}

}  // namespace
}  // namespace velmora
