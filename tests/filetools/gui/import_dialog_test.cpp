// SPDX-License-Identifier: GPL-3.0-or-later
// The import in its windows: the file dialog, a refused file, File Information with the Add
// Slave name filter, an occupied name and an address outside 1..247, and the question about
// values the parameter rules refuse.
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "filetools/ImportDialog.h"
#include "filetools/gui/file_tools_fixture.h"
#include "filetools/parameter_file.h"
#include "program/language.h"
#include "stations/StationNameEdit.h"

namespace velmora::testing {
namespace {

// The helpers build files and plans on the fixture's databases and read results straight from the
// user database and the registry.
class ImportDialogTest : public FileToolsWindowTest {
  protected:
    // A file of version 01V03 as an export writes it, from the factory values with changes.
    std::string WriteFile(const std::string& name, const std::string& address,
                          const std::map<std::string, std::string>& changes = {}) {
        Result<std::vector<ParameterRecord>> rows = ReadParameterTable(DefaultDb(), "01V03");
        EXPECT_TRUE(rows.ok());
        for (ParameterRecord& r : *rows)
            if (auto c = changes.find(r.code); c != changes.end()) r.currentValue = c->second;
        const std::string path = Path(name + ".kvp");
        Status written = WriteParameterFile(
            path, ParameterFileOf(name, "01V03", address, "three phase_4.0kW", "Line 2", *rows));
        EXPECT_TRUE(written.ok()) << written.error();
        return path;
    }
    // On failure the check is recorded and an empty ImportPlan is returned, so the test carries on
    // instead of stopping here.
    ImportPlan Plan(const std::string& path) {
        Checked<ImportPlan> plan = PrepareImport(DefaultDb(), path);
        EXPECT_TRUE(plan.ok()) << plan.error();
        return plan.ok() ? *plan : ImportPlan{};
    }
    // A code missing from the table gives "(none)", which shows up readably in a failed
    // comparison.
    std::string ValueOf(const std::string& table, const std::string& code) {
        for (const ParameterRecord& r : Rows(table))
            if (r.code == code) return r.currentValue;
        return "(none)";
    }
    // A registry error counts as "no such station".
    bool StationExists(const std::string& name) {
        Result<bool> inUse = registry_->StationNameInUse(name);
        return inUse.ok() && *inUse;
    }
};

// Presses OK in every message box and keeps its text; leaves the dialog under test alone.
class OkBoxes {
  public:
    const std::vector<std::string>& texts() const { return texts_; }

  private:
    // texts_ is declared before answers_ so it is constructed before the callback that fills it
    // can run.
    std::vector<std::string> texts_;
    BoxAnswers answers_{[this](QWidget* box) {
        // Only message boxes are answered; an ImportDialog shown meanwhile is left for the test to
        // drive.
        if (!qobject_cast<QMessageBox*>(box)) return;
        texts_.push_back(WindowText(box));
        PressButton(box, "OK");
    }};
};

TEST_F(ImportDialogTest, AsksForAKvpFileAndRefusesABrokenOne) {
    OkBoxes boxes;
    int added = 0;
    // The import has no parent window and counts each station it adds through the callback.
    auto import = [&] {
        return ImportDialog::ImportFile(*registry_, DefaultDb(), nullptr, [&] { ++added; });
    };
    // No answer is queued, so the fixture's chooser returns an empty path, which counts as
    // cancelled; no box appears.
    EXPECT_FALSE(import());  // the file dialog cancelled
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].kind, FileQuestion::Kind::Open);
    EXPECT_EQ(questions_[0].title, "Import Parameter File");
    EXPECT_EQ(questions_[0].filter, "KVD7700 parameter file(*.kvp)");
    EXPECT_TRUE(boxes.texts().empty());

    const std::string path = WriteFile("Pump", "5");
    std::string bytes = test::ReadBytes(path);
    // Keeping only the first half of the bytes cuts the file inside its text list.
    test::WriteBytes(path, bytes.substr(0, bytes.size() / 2));
    answers_.push_back(QString::fromStdString(path));
    EXPECT_FALSE(import());
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_NE(boxes.texts()[0].find("The parameter file is broke!"), std::string::npos);
    EXPECT_EQ(added, 0);
    EXPECT_FALSE(StationExists("Pump"));
}

TEST_F(ImportDialogTest,
       TheNameTakesNoCharacterATableNameCannotHoldAndAnOccupiedOneKeepsTheDialog) {
    AddStation("Pump");
    ImportPlan plan = Plan(WriteFile("Pu.mp!", "12"));
    ImportDialog dialog(*registry_, plan);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    StationNameEdit* name = dialog.nameEdit();
    EXPECT_EQ(dialog.windowTitle(), "File Information");
    EXPECT_EQ(name->text(), "Pump");
    EXPECT_EQ(name->selectedText(), "Pump");
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(dialog.addressEdit()->text(), "12");
    EXPECT_EQ(dialog.commentEdit()->text(), "Line 2");

    // The Add Slave filter: the refused characters are not taken.
    name->end(false);
    QTest::keyClicks(name, ".[x]!");
    EXPECT_EQ(name->text(), "Pumpx");
    name->setText("Pump");

    // The boxes are answered only from here on, so the count covers what OK leads to.
    OkBoxes boxes;
    dialog.okButton()->click();
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_NE(boxes.texts()[0].find("The name is occupied! Enter a new name."), std::string::npos);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(name->selectedText(), "Pump");

    // No name, no OK; blanks alone are no name, and around a name they are dropped.
    name->clear();
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    QTest::keyClicks(name, "   ");
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    name->clear();
    // The blanks around " Mixer " are dropped in the choices, and no further box appears because
    // the name is free.
    QTest::keyClicks(name, " Mixer ");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    dialog.okButton()->click();
    EXPECT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const ImportChoices chosen = dialog.choices();
    EXPECT_EQ(chosen.name, "Mixer");
    EXPECT_EQ(chosen.address, "12");
    EXPECT_EQ(chosen.comment, "Line 2");
}

// For each case the file's address is shown as it is and refused on OK. The address edit then gets
// the focus and selection back, and one arrow step brings the value into range: 0 goes up to 1,
// while 300 and 1000 go down to 247.
TEST_F(ImportDialogTest, AnAddressOutsideOneTo247IsNamedAndTheSpinStepsIntoTheRange) {
    struct Case {
        const char* fileAddress;
        Qt::Key step;
        const char* stepped;
    };
    // "1000" is shown whole: cut to the edit's three digits it would pass as 100.
    const Case cases[] = {
        {"0", Qt::Key_Up, "1"}, {"300", Qt::Key_Down, "247"}, {"1000", Qt::Key_Down, "247"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileAddress);
        ImportPlan plan = Plan(WriteFile("Pump", c.fileAddress));
        ImportDialog dialog(*registry_, plan);
        dialog.show();
        // The window must be active for focusWidget to reflect where the dialog put the focus
        // after the refusal.
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(dialog.addressEdit()->text(), c.fileAddress);
        OkBoxes boxes;
        dialog.okButton()->click();
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_NE(boxes.texts()[0].find("Input a number from 1~247."), std::string::npos)
            << boxes.texts()[0];
        EXPECT_TRUE(dialog.isVisible());
        // The edit that has the focus once the dialog is active again.
        EXPECT_EQ(dialog.focusWidget(), dialog.addressEdit());
        EXPECT_EQ(dialog.addressEdit()->selectedText(), c.fileAddress);
        QTest::keyClick(dialog.addressEdit(), c.step);
        EXPECT_EQ(dialog.addressEdit()->text(), c.stepped);
        dialog.okButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The edit holds three characters.
    ImportPlan plan = Plan(WriteFile("Pump", "5"));
    ImportDialog dialog(*registry_, plan);
    dialog.addressEdit()->clear();
    QTest::keyClicks(dialog.addressEdit(), "1234");
    EXPECT_EQ(dialog.addressEdit()->text(), "123");
}

TEST_F(ImportDialogTest, TheCommentHoldsOneHundredTwentyCharactersOfAnyPlane) {
    // Every copy is a four-byte UTF-8 character outside the 16-bit plane, so 120 of them take 480
    // bytes and 240 UTF-16 units. Counting with toUcs4 shows the limit is on characters, and
    // typing one more "x" adds nothing.
    std::string faces;
    for (int i = 0; i < 130; ++i)
        faces += "\U0001F600";
    ImportPlan plan = Plan(WriteFile("Pump", "5"));
    plan.comment = faces.substr(0, 120 * 4);
    ImportDialog dialog(*registry_, plan);
    QLineEdit* comment = dialog.commentEdit();
    EXPECT_EQ(comment->text().toUcs4().size(), 120);
    comment->end(false);
    QTest::keyClicks(comment, "x");
    EXPECT_EQ(comment->text().toUcs4().size(), 120);
    comment->clear();
    // With one-unit characters the same limit keeps 120 of 121.
    QTest::keyClicks(comment, QString(121, 'x'));
    EXPECT_EQ(comment->text(), QString(120, 'x'));
}

TEST_F(ImportDialogTest,
       InvalidValuesAreImportedWithTheirFactoryDefaultsOnlyWhenTheOperatorSaysSo) {
    // The rules refuse the values 99999 for b1.08 and 7 for b1.02.
    const std::string path = WriteFile("Pump", "9", {{"b1.08", "99999"}, {"b1.02", "7"}});
    QMainWindow main;  // whose status bar names the station made
    main.show();
    struct Run {
        const char* answer;
        bool imported;
    };
    // Cancel runs first and makes nothing, so the name Pump is still free for the run that
    // imports; in the other order the second run would meet an occupied name.
    for (const Run& run : {Run{"Cancel", false}, Run{"Use factory defaults", true}}) {
        SCOPED_TRACE(run.answer);
        std::vector<std::string> texts;
        BoxAnswers boxes([&](QWidget* box) {
            // The ImportDialog is returned from without being recorded, so texts holds only
            // message boxes.
            if (auto* dialog = qobject_cast<ImportDialog*>(box)) {
                // Asynchronously, as the operator would: OK leads to the next box.
                QTimer::singleShot(0, dialog->okButton(), &QPushButton::click);
                return;
            }
            texts.push_back(WindowText(box));
            // PressButton reports whether a button with that text was found. The question gets the
            // run's answer, and any box without that button gets OK.
            if (!PressButton(box, run.answer)) PressButton(box, "OK");
        });
        answers_.push_back(QString::fromStdString(path));
        int added = 0;
        EXPECT_EQ(ImportDialog::ImportFile(*registry_, DefaultDb(), nullptr, [&] { ++added; }),
                  run.imported);
        EXPECT_EQ(added, run.imported ? 1 : 0);
        // The first box is always the question about the refused values.
        ASSERT_GE(texts.size(), 1u);
        // The question names each refused value.
        EXPECT_NE(texts[0].find("b1.08"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("b1.02"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("factory defaults"), std::string::npos) << texts[0];
        EXPECT_EQ(StationExists("Pump"), run.imported);
        if (!run.imported) {
            EXPECT_EQ(texts.size(), 1u);
            continue;
        }
        // The refused codes take the factory values 10.0 and 0.
        EXPECT_EQ(ValueOf("Pump_01V03", "b1.08"), "10.0");
        EXPECT_EQ(ValueOf("Pump_01V03", "b1.02"), "0");
        EXPECT_EQ(ValueOf("Pump_01V03", "H0.03"), "9");
        EXPECT_EQ(main.statusBar()->currentMessage(),
                  "Station Pump made from " + QString::fromStdString(path));
        // Afterwards the operator learns which parameters took their defaults.
        ASSERT_EQ(texts.size(), 2u);
        // The closing note lists the codes that took their defaults, in ascending order.
        EXPECT_NE(texts[1].find("b1.02, b1.08"), std::string::npos) << texts[1];
    }
}

// Files anybody can write, through the window: each refusal quotes the file's text with its
// control characters shown, a name loses what a name cannot hold and a comment its control
// characters, a file of no known code imports nothing, and the station limit holds.
TEST_F(ImportDialogTest, HostileFilesAreRefusedOrCleanedWithAVisibleReason) {
    // Each case starts from the factory file of station Fan and spoils one field.
    Result<std::vector<ParameterRecord>> rows = ReadParameterTable(DefaultDb(), "01V03");
    ASSERT_TRUE(rows.ok()) << rows.error();
    const ParameterFile factory =
        ParameterFileOf("Fan", "01V03", "6", "three phase_4.0kW", "roof", *rows);
    ParameterFile controls = factory;
    controls.name = "F\x1B[2Jan\xC2\x9B";
    // An explicit length keeps the embedded NUL; a plain literal would end the string at it. The
    // same holds for the power below, with 11 bytes.
    controls.comment = std::string("ro\x00of\x07\r\n", 8);
    ParameterFile nulPower = factory;
    nulPower.power = std::string("three\x00phase", 11);
    ParameterFile nulValue = factory;
    for (auto& [code, value] : nulValue.values)
        if (code == "b0.05")
            value = std::string(
                "1\x00"
                "2",
                3);
    ParameterFile foreignCodes = factory;
    foreignCodes.values = {{"Z9.98", "1"}, {"Z9.99", "2"}};

    struct Case {
        const char* what;
        ParameterFile file;
        std::string says;     // a part of the first box; empty: no box
        std::string station;  // the station made ("name|comment"); empty: none
    };
    // The refusals quote a NUL as \x00. The control-character case shows no box and still makes a
    // station, whose name and comment keep only what they can hold.
    const Case cases[] = {
        {"control characters in name and comment", controls, "", "F2Jan|roof"},
        {"a NUL in the power", nulPower,
         "The power capacity \"three\\x00phase\" of the parameter file is not one of", ""},
        {"a NUL in a value", nulValue, "The value \"1\\x002\" of b0.05 is not a number", ""},
        {"no code of the version", foreignCodes,
         "None of the 2 parameters of the parameter file belongs to version 01V03; nothing was "
         "imported.",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts;
        BoxAnswers boxes([&](QWidget* box) {
            if (auto* dialog = qobject_cast<ImportDialog*>(box)) {
                QTimer::singleShot(0, dialog->okButton(), &QPushButton::click);
                return;
            }
            texts.push_back(WindowText(box));
            // A box without OK is the question, and it is cancelled.
            if (!PressButton(box, "OK")) PressButton(box, "Cancel");
        });
        const std::string path = Path("hostile.kvp");
        ASSERT_TRUE(WriteParameterFile(path, c.file).ok());
        answers_.push_back(QString::fromStdString(path));
        // The import returns true only when a station is made.
        EXPECT_EQ(ImportDialog::ImportFile(*registry_, DefaultDb(), nullptr, {}),
                  !c.station.empty());
        if (c.says.empty()) {
            // The streamed message is evaluated only when the check fails, so front() is read only
            // when texts holds something.
            EXPECT_TRUE(texts.empty()) << texts.front();
        } else {
            ASSERT_FALSE(texts.empty());
            EXPECT_NE(texts[0].find(c.says), std::string::npos) << texts[0];
        }
        Result<std::vector<StationRow>> stations = registry_->Stations();
        ASSERT_TRUE(stations.ok()) << stations.error();
        ASSERT_EQ(stations->size(), c.station.empty() ? 0u : 1u);
        if (!c.station.empty()) {
            EXPECT_EQ(stations->front().node + "|" + stations->front().comment, c.station);
            // Each made station is deleted so the next case starts with no station.
            ASSERT_TRUE(registry_->DeleteStation(stations->front().nodeName).ok());
        }
    }

    // At the limit the operator is told before a file is asked for.
    for (int n = 1; n <= kMaxStations; ++n)
        ASSERT_TRUE(UserDb()
                        .InsertRow(kNodeTable, {{"Node", Cell::Text("S" + std::to_string(n))},
                                                {"NodeName", Cell::Text("none")}})
                        .ok());
    BoxAnswers boxes([](QWidget* box) { box->close(); });  // the program's own box, message 39
    const std::size_t asked = questions_.size();
    answers_.push_back(QString::fromStdString(Path("hostile.kvp")));
    ASSERT_TRUE(WriteParameterFile(Path("hostile.kvp"), factory).ok());
    EXPECT_FALSE(ImportDialog::ImportFile(*registry_, DefaultDb(), nullptr, {}));
    EXPECT_EQ(questions_.size(), asked);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_NE(boxes.seen()[0].find("Station number exceeds limitation!"), std::string::npos)
        << boxes.seen()[0];
    // The queued answer was never taken, so it is dropped.
    answers_.clear();
}

// What the registry refuses when OK is pressed is told in the language in use.
TEST_F(ImportDialogTest, RefusalsOfTheRegistryAreInTheLanguageInUse) {
    // The name MIXER differs from the station Mixer only in letter case, and the registry refuses
    // it on OK.
    AddStation("Mixer");
    const ImportPlan plan = Plan(WriteFile("Pump", "12"));
    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"Multi_eng.ini", "a table named \"MIXER_01V03\" in another letter case"},
        {"Multi_de.ini", "eine Tabelle \"MIXER_01V03\" in anderer Groß-/Kleinschreibung"},
        {"Multi_ch.ini", "已有仅大小写不同的表“MIXER_01V03”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The language files are read from the source tree's data/language folder. The built-in
        // English is restored after the loop so later tests are not affected.
        AppState::Get().SetLanguageFile(std::string(VELMORA_SOURCE_DIR) + "/data/language/" +
                                        c.file);
        ImportDialog dialog(*registry_, plan);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.nameEdit()->setText("MIXER");
        OkBoxes boxes;
        dialog.okButton()->click();
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_NE(boxes.texts()[0].find(c.says), std::string::npos) << boxes.texts()[0];
        EXPECT_TRUE(dialog.isVisible());
    }
    AppState::Get().SetLanguageFile("");
}

TEST_F(ImportDialogTest, WhatTheImportTellsIsInTheLanguageInUse) {
    struct Case {
        const char* file;
        const char* broken;   // the refusal of a cut file
        const char* invalid;  // the reason of a value that is no number
        const char* skipped;  // the note on a code the version lacks
    };
    const Case cases[] = {
        {"Multi_de.ini", "Die Parameterdatei ist beschädigt!", "von b0.05 ist keine Zahl",
         "wurden übersprungen"},
        {"Multi_ch.ini", "参数文件已损坏！", "（b0.05）不是数字", "被跳过"},
    };
    Result<std::vector<ParameterRecord>> rows = ReadParameterTable(DefaultDb(), "01V03");
    ASSERT_TRUE(rows.ok()) << rows.error();
    // b0.05 holds text that is no number, and Z9.99 is a code that version 01V03 lacks. The cut
    // copy holds only the first half of the file's bytes.
    ParameterFile file = ParameterFileOf("Pump", "01V03", "5", "three phase_4.0kW", "", *rows);
    for (auto& [code, value] : file.values)
        if (code == "b0.05") value = "abc";
    file.values.emplace_back("Z9.99", "1");
    const std::string path = Path("Pump.kvp");
    const std::string cut = Path("Cut.kvp");
    ASSERT_TRUE(WriteParameterFile(path, file).ok());
    const std::string bytes = test::ReadBytes(path);
    test::WriteBytes(cut, bytes.substr(0, bytes.size() / 2));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        AppState::Get().SetLanguageFile(std::string(VELMORA_SOURCE_DIR) + "/data/language/" +
                                        c.file);
        std::vector<std::string> texts;
        BoxAnswers boxes([&](QWidget* box) {
            if (auto* dialog = qobject_cast<ImportDialog*>(box)) {
                // The name gets the case's index, Pump0 and Pump1, so the second language's import
                // does not meet the station the first one made.
                dialog->nameEdit()->setText(QString("Pump%1").arg(&c - cases));
                QTimer::singleShot(0, dialog->okButton(), &QPushButton::click);
                return;
            }
            texts.push_back(WindowText(box));
            // The question's first button imports with the factory defaults; OK closes the rest.
            if (!PressButton(box, QString::fromStdString(LoadText("ID_IMPORT_USE_DEFAULTS"))))
                PressButton(box, "OK");
        });
        answers_.push_back(QString::fromStdString(cut));
        // The cut file is refused; the whole file then gives the question and the note on the
        // skipped code, three boxes in all.
        EXPECT_FALSE(ImportDialog::ImportFile(*registry_, DefaultDb(), nullptr, {}));
        answers_.push_back(QString::fromStdString(path));
        EXPECT_TRUE(ImportDialog::ImportFile(*registry_, DefaultDb(), nullptr, {}));
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_NE(texts[0].find(c.broken), std::string::npos) << texts[0];
        EXPECT_NE(texts[1].find(c.invalid), std::string::npos) << texts[1];
        EXPECT_NE(texts[2].find(c.skipped), std::string::npos) << texts[2];
        // The note must not fall back to the English word.
        EXPECT_EQ(texts[2].find("skipped"), std::string::npos) << texts[2];
    }
    AppState::Get().SetLanguageFile("");
}

}  // namespace
}  // namespace velmora::testing
