// SPDX-License-Identifier: GPL-3.0-or-later
// The Add Slave dialog driven with keys and mouse, offscreen, on copies of the shipped databases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "comm/com_settings.h"
#include "program/message_catalogue.h"
#include "stations/AddStationDialog.h"
#include "stations/StationNameEdit.h"
#include "stations/station_db_fixture.h"
#include "widgets/WindowTexts.h"

namespace velmora {
namespace {

using test::StationDbTest;

// Collects every item text of a combo box in list order, so whole lists can be compared with one
// expectation.
std::vector<std::string> Items(const QComboBox* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back(list->itemText(i).toStdString());
    return items;
}

// Tests run on the fixture's station databases; stations added with Add before Open are seen by
// the dialog, and error boxes are recorded in prompt_.errors instead of being shown.
class AddStationDialogTest : public StationDbTest {
  protected:
    // A shown, active dialog, so that focus moves as the operator would move it.
    std::unique_ptr<AddStationDialog> Open() {
        // The dialog is shown and activated before use so that focus changes, and the corrections
        // tied to losing focus, happen as they would for an operator.
        auto dlg = std::make_unique<AddStationDialog>(*registry_);
        dlg->show();
        dlg->activateWindow();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        return dlg;
    }
    // Clears by selecting everything and pressing Delete, then types key by key, so the text
    // passes through the edit's own key handling; focus is set first so a later Tab really leaves
    // this edit.
    static void Retype(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Steps with arrow keys so the change arrives as user input; index must lie within the list,
    // since each loop runs until the current index equals it.
    static void ChooseVersion(AddStationDialog& dlg, int index) {
        QComboBox* list = dlg.versionList();
        while (list->currentIndex() < index)
            QTest::keyClick(list, Qt::Key_Down);
        while (list->currentIndex() > index)
            QTest::keyClick(list, Qt::Key_Up);
    }
};

// Checks the initial state: first version, first power, only the factory default file, address 1,
// and OK disabled while the name is empty.
TEST_F(AddStationDialogTest, StartsWithTheVersionsPowersAndFactoryDefault) {
    auto dlg = Open();
    EXPECT_EQ(dlg->windowTitle(), "Add Slave");
    EXPECT_EQ(static_cast<QLabel*>(FindControl(dlg.get(), AddStationDialog::kPowerLabelId))->text(),
              "Power capacity");
    EXPECT_EQ(Items(dlg->versionList()), versions_);
    EXPECT_EQ(dlg->versionList()->currentIndex(), 0);
    EXPECT_EQ(Items(dlg->powerList()), kPowerCapacities);
    EXPECT_EQ(dlg->powerList()->currentText(), "single phase_0.4kW");
    EXPECT_EQ(dlg->powerList()->maxVisibleItems(), 5);
    EXPECT_EQ(Items(dlg->parameterFileList()), (std::vector<std::string>{"Factory default"}));
    EXPECT_EQ(dlg->addressEdit()->text(), "1");
    EXPECT_FALSE(dlg->okButton()->isEnabled());
    // Every control the dialog declares an id for must be findable by that id.
    for (int id :
         {AddStationDialog::kNameId, AddStationDialog::kVersionId, AddStationDialog::kPowerId,
          AddStationDialog::kParameterFileId, AddStationDialog::kAddressId,
          AddStationDialog::kSpinId, AddStationDialog::kCommentId, AddStationDialog::kOkId,
          AddStationDialog::kCancelId})
        EXPECT_NE(FindControl(dlg.get(), id), nullptr) << id;
}

// The same filtering must apply whether text is typed, pasted, dropped or set in code; blanks,
// underscores and double quotes survive, while '.', '[', ']', '!', '`' and tab are removed.
TEST_F(AddStationDialogTest, NameEditDropsRefusedCharactersHoweverTheyArrive) {
    auto dlg = Open();
    StationNameEdit* name = dlg->nameEdit();
    enum class Way { Typed, Pasted, Dropped, Set };
    struct Case {
        Way way;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {Way::Typed, "a.b[c]", "abc"},     {Way::Pasted, "a.b[c]", "abc"},
        {Way::Dropped, "a.b[c]", "abc"},   {Way::Set, "a.b[c]", "abc"},
        {Way::Pasted, "x!y`z\tw", "xyzw"}, {Way::Typed, "Pump 2_\"A\"", "Pump 2_\"A\""},
    };
    for (const Case& c : cases) {
        name->clear();
        name->setFocus();
        switch (c.way) {
            case Way::Typed:
                QTest::keyClicks(name, c.in);
                break;
            case Way::Pasted:
                QApplication::clipboard()->setText(c.in);
                QTest::keySequence(name, QKeySequence::Paste);
                break;
            // A drop is honoured only after the drag-enter event has been accepted, so both events
            // are sent in order.
            case Way::Dropped: {
                QMimeData mime;
                mime.setText(c.in);
                // A drop reaches the widget that accepted the drag's entry.
                QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton,
                                      Qt::NoModifier);
                QApplication::sendEvent(name, &enter);
                QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton,
                                Qt::NoModifier);
                QApplication::sendEvent(name, &drop);
                break;
            }
            case Way::Set:
                name->setText(c.in);
                break;
        }
        // The way is printed as its number, so a failure names both the way and the input.
        EXPECT_EQ(name->text().toStdString(), c.out) << static_cast<int>(c.way) << " " << c.in;
    }
    // The cursor stays behind what was inserted.
    name->clear();
    QTest::keyClicks(name, "ab");
    QTest::keyClick(name, Qt::Key_Left);
    QApplication::clipboard()->setText("[x.y]");
    QTest::keySequence(name, QKeySequence::Paste);
    QTest::keyClicks(name, "z");
    EXPECT_EQ(name->text(), "axyzb");
}

// ".[]" is filtered to nothing, so OK stays disabled; "P" enables it, and Backspace empties the
// name and disables it again.
TEST_F(AddStationDialogTest, OkOnlyWithAName) {
    auto dlg = Open();
    QPushButton* ok = dlg->okButton();
    dlg->nameEdit()->setFocus();
    QTest::keyClicks(dlg->nameEdit(), ".[]");
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(dlg->nameEdit(), "P");
    EXPECT_TRUE(ok->isEnabled());
    QTest::keyClick(dlg->nameEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(ok->isEnabled());
    // Enter with the name empty does not accept either.
    QTest::keyClick(dlg->nameEdit(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    // Nor does a paste of refused characters only, which the edit cleans up to nothing.
    QApplication::clipboard()->setText("..[]");
    // Calls paste() directly, without a key sequence, to show that filtering does not depend on
    // how the paste is triggered.
    dlg->nameEdit()->paste();
    EXPECT_EQ(dlg->nameEdit()->text(), "");
    EXPECT_FALSE(ok->isEnabled());
}

// The existing "Pump" belongs to the second version, while the dialog is on the first, so a name
// clash is checked across all versions.
TEST_F(AddStationDialogTest, NameInUseInAnyVersionKeepsTheDialogOpen) {
    Add(Station("Pump", versions_[1]));
    auto dlg = Open();
    ASSERT_EQ(dlg->versionList()->currentIndex(), 0);
    Retype(dlg->nameEdit(), "Pump");
    // Focus is moved away before OK so that the check at the end shows the refusal returns focus
    // to the name edit.
    dlg->commentEdit()->setFocus();
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    EXPECT_EQ(prompt_.errors,
              (std::vector<std::string>{"The name of this slave has been occupied."}));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(QApplication::focusWidget(), dlg->nameEdit());

    // Names compare case-sensitively.
    Retype(dlg->nameEdit(), "pump");
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    // Still one error, meaning "pump" raised no new one; it is accepted as a different name.
    EXPECT_EQ(prompt_.errors.size(), 1u);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->station().name, "pump");
}

// Blanks are no name, and around a name they do not make another one.
TEST_F(AddStationDialogTest, BlankAndPaddedNames) {
    Add(Station("Pump", versions_[0]));
    auto dlg = Open();
    QPushButton* ok = dlg->okButton();
    // A name of blanks only counts as empty, so neither OK nor Enter accepts it.
    Retype(dlg->nameEdit(), "   ");
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClick(dlg->nameEdit(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());

    // The trailing blank is stripped before the clash check, so "Pump " collides with "Pump".
    Retype(dlg->nameEdit(), "Pump ");
    ASSERT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(prompt_.errors,
              (std::vector<std::string>{"The name of this slave has been occupied."}));
    EXPECT_TRUE(dlg->isVisible());

    Retype(dlg->nameEdit(), "  Fan ");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The accepted name is stored trimmed of blanks on both sides.
    EXPECT_EQ(dlg->station().name, "Fan");
}

TEST_F(AddStationDialogTest, AddressIsCorrectedWhenTheEditLosesTheFocus) {
    auto dlg = Open();
    QLineEdit* address = dlg->addressEdit();
    struct Case {
        const char* typed;
        const char* after;
    };
    // The value is clamped to 1..247 and empty becomes 1; "4x2" gives "42" because the letter is
    // refused while typing; "007" is in range and is kept exactly as typed.
    const Case cases[] = {{"0", "1"},    {"300", "247"}, {"", "1"},      {"42", "42"},
                          {"4x2", "42"}, {"247", "247"}, {"007", "007"}, {"99999999999", "247"}};
    for (const Case& c : cases) {
        Retype(address, c.typed);
        // Tab moves focus out of the edit, which is what triggers the correction.
        QTest::keyClick(address, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), address);
        EXPECT_EQ(address->text().toStdString(), c.after) << c.typed;
    }

    // The up-down buttons and arrow keys step within 1..247.
    Retype(address, "246");
    QTest::mouseClick(dlg->spinUp(), Qt::LeftButton);
    QTest::mouseClick(dlg->spinUp(), Qt::LeftButton);
    EXPECT_EQ(address->text(), "247");
    Retype(address, "2");
    QTest::keyClick(address, Qt::Key_Down);
    QTest::keyClick(address, Qt::Key_Down);
    EXPECT_EQ(address->text(), "1");
    QTest::keyClick(address, Qt::Key_Up);
    EXPECT_EQ(address->text(), "2");

    // Enter in the address edit accepts without a focus change; the address is corrected.
    Retype(dlg->nameEdit(), "Pump");
    Retype(address, "300");
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->station().address, "247");
}

// The file list holds "Factory default" followed by this version's stations and spare tables,
// shown without the "_version" suffix; the third version has none.
TEST_F(AddStationDialogTest, ParameterFilesFollowTheVersion) {
    Add(Station("Pump", versions_[0]));
    Add(Station("Fan", versions_[1]));
    VELMORA_ASSERT_OK(CreateEmptyParameterTable(*user_, "Spare_" + versions_[0]));
    auto dlg = Open();
    EXPECT_EQ(Items(dlg->parameterFileList()),
              (std::vector<std::string>{"Factory default", "Pump", "Spare"}));
    ChooseVersion(*dlg, 1);
    EXPECT_EQ(Items(dlg->parameterFileList()),
              (std::vector<std::string>{"Factory default", "Fan"}));
    ChooseVersion(*dlg, 2);
    EXPECT_EQ(Items(dlg->parameterFileList()), (std::vector<std::string>{"Factory default"}));
}

TEST_F(AddStationDialogTest, ResultCarriesTheEntriesAndDropsAFileChoiceOnVersionChange) {
    Add(Station("Pump", versions_[0]));
    // A file chosen, then the version changed and changed back: the factory default is used.
    {
        auto dlg = Open();
        // One step down from "Factory default" selects the first file, "Pump".
        QTest::keyClick(dlg->parameterFileList(), Qt::Key_Down);
        ASSERT_EQ(dlg->parameterFileList()->currentText(), "Pump");
        ChooseVersion(*dlg, 1);
        ChooseVersion(*dlg, 0);
        EXPECT_EQ(dlg->parameterFileList()->currentIndex(), 0);
        Retype(dlg->nameEdit(), "Fan");
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
        ASSERT_EQ(dlg->result(), QDialog::Accepted);
        // An empty parameterFile means the factory default is used; a file choice made before a
        // version change is not restored afterwards.
        EXPECT_EQ(dlg->station().source.parameterFile, "");
        EXPECT_EQ(dlg->station().version, versions_[0]);
    }
    // A file chosen and kept, with every other entry; the registry takes the result as it is.
    auto dlg = Open();
    Retype(dlg->nameEdit(), "Mill");
    // Eight steps down from the initial power select "three phase_4.0kW".
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(dlg->powerList(), Qt::Key_Down);
    QTest::keyClick(dlg->parameterFileList(), Qt::Key_Down);
    Retype(dlg->addressEdit(), "31");
    Retype(dlg->commentEdit(), "line 2");
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    const NewStation& s = dlg->station();
    EXPECT_EQ(s.name, "Mill");
    EXPECT_EQ(s.version, versions_[0]);
    EXPECT_EQ(s.power, "three phase_4.0kW");
    EXPECT_EQ(s.address, "31");
    EXPECT_EQ(s.comment, "line 2");
    EXPECT_EQ(s.source.parameterFile, "Pump");
    // Adding the station writes its address into H0.03 of the new table named name_version.
    Status added = registry_->AddStation(s);
    EXPECT_TRUE(added.ok()) << added.error();
    EXPECT_EQ(*GetCurrentValue(*user_, "Mill_" + versions_[0], "H0.03"), "31");
}

TEST_F(AddStationDialogTest, LineStartsAtTheSettingsInForceAndAFullLineKeepsTheDialogOpen) {
    // The line settings in force: COM3 at 19200 bit/s, 8O1.
    VELMORA_ASSERT_OK(WriteComOption(*user_, ComOption{3, 1, 2}));
    // COM5 carries its 31 stations already.
    for (int i = 0; i < kMaxStations; ++i) {
        const std::string table = Format("S%d_01V03", i);
        VELMORA_ASSERT_OK(user_->InsertRow(kNodeTable, {{"Node", Cell::Text(Format("S%d", i))},
                                                        {"NodeName", Cell::Text(table)},
                                                        {"NodeAddress", Cell::Int(i + 1)}}));
        // Each row needs its line set to COM5 so that all of them are counted on that port.
        VELMORA_ASSERT_OK(SetStationLine(*user_, table, StationLine{"COM5", 9600, 0}));
    }

    auto dlg = Open();
    EXPECT_EQ(static_cast<QLabel*>(FindControl(dlg.get(), AddStationDialog::kLineLabelId))->text(),
              "Line");
    EXPECT_EQ(dlg->linePort()->currentText(), "COM3");
    EXPECT_EQ(Items(dlg->lineBaud()), (std::vector<std::string>{"9600", "19200", "38400"}));
    EXPECT_EQ(dlg->lineBaud()->currentText(), "19200");
    EXPECT_EQ(dlg->lineFormat()->currentText(), "Odd,8,1");
    Retype(dlg->nameEdit(), "Extra");

    struct Step {
        const char* port;
        bool accepted;
        std::vector<int> messages;  // message boxes by number, besides error boxes
    };
    // Port names compare without regard to case; an unknown device name gets one error box; a
    // network address padded with blanks is accepted.
    const Step steps[] = {
        {"COM5", false, {kMsgStationLimit}},
        {"com5", false, {kMsgStationLimit}},  // the same port
        {"ttyUSB0", false, {}},               // no port a line is opened on
        {" tcp://gateway.local:4001 ", true, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.port);
        // The records are cleared on each step, so every step's expectations stand alone.
        prompt_.messages.clear();
        prompt_.errors.clear();
        Retype(dlg->linePort()->lineEdit(), step.port);
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
        EXPECT_EQ(dlg->result() == QDialog::Accepted, step.accepted);
        EXPECT_EQ(prompt_.messages, step.messages);
        // Exactly one error box is expected when a step is neither accepted nor answered with a
        // message box, and none otherwise.
        EXPECT_EQ(prompt_.errors.size(), step.accepted || !step.messages.empty() ? 0u : 1u);
    }
    ASSERT_TRUE(dlg->station().line.has_value());
    // The accepted line keeps the trimmed port together with the speed and format that were in
    // force, 19200 and 2.
    EXPECT_EQ(*dlg->station().line, (StationLine{"tcp://gateway.local:4001", 19200, 2}));
}

}  // namespace
}  // namespace velmora
