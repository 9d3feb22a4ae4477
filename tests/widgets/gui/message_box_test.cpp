// SPDX-License-Identifier: GPL-3.0-or-later
// The message boxes, Relabel and the window-thread prompt sink, driven offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "comm/line_state.h"
#include "data/text_codec.h"
#include "program/app_state.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "support/files.h"
#include "support/gui/box_answers.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/MessageDialog.h"
#include "widgets/QuestionDialog.h"
#include "widgets/WindowTexts.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A language file of the test's own (texts in UTF-8, written as GB18030); without one the
// built-in English texts answer.
class MessageDialogTest : public ::testing::Test {
  protected:
    // The boxes below are centred on this rectangle, so their expected geometries derive from it.
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        main_.setGeometry(100, 50, 1000, 700);  // the main window's screen rectangle
    }
    // The language file, shared text, LanguageIndex and prompt sink are global. Each test resets
    // them for the next.
    void TearDown() override {
        SetPromptSink(nullptr);
        AppState::Get().SetLanguageFile("");
        AppState::Get().SetSharedMessageText("");
        LanguageIndex = 0;
    }
    // `strings` is appended raw after [String], so each entry must carry its own CRLF. The whole
    // file is converted to GB18030 before it is written.
    void UseLanguage(const std::string& strings) {
        std::string path = (dir_ / "test.ini").string();
        std::ofstream(path, std::ios::binary)
            << Utf8ToGb18030("[Setting]\r\nLanguage=Deutsch\r\n[String]\r\n" + strings);
        AppState::Get().SetLanguageFile(path);
    }

    test::ScratchDir scratch_{"velmora-boxes"};
    const fs::path dir_ = scratch_.path();
    QWidget main_;
};

using testing::WhenModal;

// qWait processes events while polling, about 5 s at most, which lets this thread show a box a
// worker is waiting on.
void WaitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 1000 && !flag; ++i)
        QTest::qWait(5);
    ASSERT_TRUE(flag) << "timed out";
}

// Keys take the form IDD<dialog>_<id>. The cases cover an empty value, a missing key, a line edit
// (text kept), a widget nested in a group box (entered), a separate child dialog (not entered),
// and a literal backslash-n.
TEST_F(MessageDialogTest, RelabelSetsTitleAndCaptions) {
    UseLanguage(
        "IDD135_Title=Kommunikationsparameter\r\n"
        "IDD135_1112=Schnittstelle\\n\r\n"  // captions keep backslash-n as written
        "IDD135_1113=\r\n"                  // empty: the caption stays
        "IDD135_1118=Rahmen\r\n"
        "IDD135_1163=Keine(N,8,1)\r\n"
        "IDD135_1172=Kommunikation\r\n"
        "IDD135_1034=not a caption\r\n"
        "IDD135_1=OK\r\n"
        "IDD135_2=Abbrechen\r\n"
        "IDD135_7=from another window\r\n");
    QDialog dialog(&main_);
    dialog.setWindowTitle("Communication Parameter Setting");
    auto* port = new QLabel("Serial Port", &dialog);
    auto* baud = new QLabel("Baud Rate", &dialog);
    auto* parity = new QLabel("Parity", &dialog);  // no key at all
    auto* frame = new QGroupBox("Frame", &dialog);
    auto* none = new QRadioButton("None(N,8,1)", frame);  // nested inside the frame
    auto* communication = new QCheckBox("Communication", frame);
    auto* edit = new QLineEdit("COM3", &dialog);
    auto* ok = new QPushButton("OK", &dialog);
    auto* cancel = new QPushButton("Cancel", &dialog);
    auto* plain = new QLabel("no id", &dialog);
    QDialog inner(&dialog);  // a window of its own: not entered
    auto* innerLabel = new QLabel("inner", &inner);
    // `plain` gets no id, so Relabel leaves it alone.
    const std::pair<QWidget*, int> ids[] = {
        {port, 1112}, {baud, 1113}, {parity, 1114}, {frame, 1118},   {none, 1163},
        {edit, 1034}, {ok, 1},      {cancel, 2},    {innerLabel, 7}, {communication, 1172}};
    for (const auto& [widget, id] : ids)
        SetControlId(widget, id);

    Relabel(&dialog, 135);

    EXPECT_EQ(dialog.windowTitle(), "Kommunikationsparameter");
    EXPECT_EQ(port->text(), "Schnittstelle\\n");
    EXPECT_EQ(baud->text(), "Baud Rate");
    EXPECT_EQ(parity->text(), "Parity");
    EXPECT_EQ(frame->title(), "Rahmen");
    EXPECT_EQ(none->text(), "Keine(N,8,1)");
    EXPECT_EQ(communication->text(), "Kommunikation");
    EXPECT_EQ(edit->text(), "COM3");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(cancel->text(), "Abbrechen");
    EXPECT_EQ(plain->text(), "no id");
    EXPECT_EQ(innerLabel->text(), "inner");
    // FindControl finds the radio button inside the group box, but not the label inside the
    // separate inner dialog.
    EXPECT_EQ(FindControl(&dialog, 1163), none);
    EXPECT_EQ(FindControl(&dialog, 7), nullptr);

    // Without a title key the title stays.
    Relabel(&dialog, 136);
    EXPECT_EQ(dialog.windowTitle(), "Kommunikationsparameter");
}

// Each case is centred on main_. x = 100 + (1000 - width) / 2, so 466 gives 367 and 238 gives 481;
// y = 50 + (700 - 100) / 2 = 350.
TEST_F(MessageDialogTest, OkBoxSizesItselfPerMessageAndLanguage) {
    UseLanguage(
        "ID_MESBOX_20=Velmora Jx unterstützt das Zurücksetzen nicht.\r\n"
        "ID_MESBOX_4=Zeile eins\\nZeile zwei\r\n"
        "IDD152_1=Gut\r\n");
    // Case 31 shows this shared text.
    AppState::Get().SetSharedMessageText("Transmission of parameter b0.20 fails.");
    LanguageIndex = 2;
    MessageDialog box(&main_);
    struct Case {
        int number;
        QString text;
        QRect geometry;
        int okX;
    };
    // The last two cases follow other messages, so Prepare must reset the width and text, not keep
    // the previous ones.
    const Case cases[] = {
        {20, "Velmora Jx unterstützt das Zurücksetzen nicht.", {367, 350, 466, 100}, 214},
        {4, "Zeile eins\nZeile zwei", {365, 350, 471, 100}, 217},
        {23, "Not found", {481, 350, 238, 100}, 100},
        {31, "Transmission of parameter b0.20 fails.", {423, 350, 354, 100}, 158},
        // No entry: the box's own layout and text, also after another message.
        {38, "Message", {475, 350, 250, 100}, 106},
        {0, "Message", {475, 350, 250, 100}, 106},
    };
    for (const Case& c : cases) {
        box.Prepare(c.number);
        // The title is the same for every message and language.
        EXPECT_EQ(box.windowTitle(), "Velmora KVD7700");
        EXPECT_EQ(box.textLabel()->text(), c.text) << c.number;
        EXPECT_EQ(box.geometry(), c.geometry) << c.number;
        EXPECT_EQ(box.okButton()->geometry(), QRect(c.okX, 44, 48, 20)) << c.number;
        EXPECT_EQ(box.okButton()->text(), "Gut");
    }

    // Shown the way callers show it: the number global, then exec; OK closes it.
    MessageNumber = 20;
    QRect shown;
    // With no type given, the callback gets whichever modal widget appears.
    WhenModal([&](QWidget* modal) {
        shown = modal->geometry();
        QTest::mouseClick(box.okButton(), Qt::LeftButton);
    });
    // exec takes the message from MessageNumber, so the box shows message 20 with that case's
    // geometry.
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_EQ(shown, QRect(367, 350, 466, 100));
}

TEST_F(MessageDialogTest, YesNoBoxPlacesItsButtonsAndOnlyYesConsents) {
    // No language file is set, so the built-in English texts answer.
    LanguageIndex = 1;
    QuestionDialog box(&main_);
    box.Prepare(38);
    EXPECT_EQ(box.textLabel()->text(), "Are you sure you want to delete the slave?");
    // This is centred as the OK box is: 100 + (1000 - 288) / 2 = 456. The Yes and No buttons are
    // 48 wide and sit 12 apart.
    EXPECT_EQ(box.geometry(), QRect(456, 350, 288, 100));
    EXPECT_EQ(box.yesButton()->geometry(), QRect(90, 44, 48, 20));
    EXPECT_EQ(box.noButton()->geometry(), QRect(150, 44, 48, 20));
    EXPECT_EQ(box.yesButton()->text(), "Yes");
    EXPECT_EQ(box.noButton()->text(), "No");

    box.Prepare(39);
    EXPECT_EQ(box.textLabel()->text(),
              "The slave configuration mode has already exists, do you want to overwrite? ");
    EXPECT_EQ(box.width(), 440);

    // Numbers outside 38..40 show the shared text in the box's own layout.
    AppState::Get().SetSharedMessageText("Overwrite the groups of Pump?");
    // Number 41 is outside 38..40, so the shared text appears at the default width of 250.
    box.Prepare(41);
    EXPECT_EQ(box.textLabel()->text(), "Overwrite the groups of Pump?");
    EXPECT_EQ(box.width(), 250);

    // Only a click on Yes consents. Escape and closing the window both count as No.
    struct Answer {
        const char* what;
        std::function<void()> act;
        bool consent;
    };
    const Answer answers[] = {
        {"Yes", [&] { QTest::mouseClick(box.yesButton(), Qt::LeftButton); }, true},
        {"No", [&] { QTest::mouseClick(box.noButton(), Qt::LeftButton); }, false},
        {"Escape", [&] { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"closed", [&] { box.close(); }, false},
    };
    for (const Answer& a : answers) {
        // A new callback is set before each Ask, because Ask blocks until the box is answered.
        WhenModal([&](QWidget*) { a.act(); });
        EXPECT_EQ(box.Ask(40), a.consent) << a.what;
    }
}

// The worker raises a box through the global sink. The test checks that the box is shown on the
// window thread while the worker is still blocked, and that the answer reaches the worker.
TEST_F(MessageDialogTest, WorkerMessagesAreShownByTheWindowThreadWhileTheWorkerWaits) {
    GuiPromptSink sink(&main_);
    SetPromptSink(&sink);
    LanguageIndex = 1;

    struct Case {
        const char* what;
        std::function<bool()> raise;  // runs on the worker
        std::function<void(QWidget*)> answer;
        bool expected;
    };
    QString seenText;
    QThread* seenThread = nullptr;
    // Atomic because the worker writes this flag while the window thread reads it.
    std::atomic<bool> workerDone{false};
    bool workerWasWaiting = false;
    // This records which thread owns the box and whether the worker was still waiting, and reads
    // the text from whichever of the three box types appeared.
    auto look = [&](QWidget* modal) {
        seenThread = modal->thread();
        workerWasWaiting = !workerDone;
        if (auto* box = qobject_cast<MessageDialog*>(modal)) seenText = box->textLabel()->text();
        if (auto* box = qobject_cast<QuestionDialog*>(modal)) seenText = box->textLabel()->text();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) seenText = box->text();
    };
    const Case cases[] = {
        {"message 23",
         [] {
             ShowMessage(23);
             return true;
         },
         [&](QWidget* m) {
             look(m);
             EXPECT_EQ(seenText, "Error occurs in data transmission.");
             QTest::mouseClick(qobject_cast<MessageDialog*>(m)->okButton(), Qt::LeftButton);
         },
         true},
        {"question 38 answered Yes", [] { return AskQuestion(38); },
         [&](QWidget* m) {
             look(m);
             QTest::mouseClick(qobject_cast<QuestionDialog*>(m)->yesButton(), Qt::LeftButton);
         },
         true},
        {"question 38 answered No", [] { return AskQuestion(38); },
         [&](QWidget* m) {
             look(m);
             QTest::mouseClick(qobject_cast<QuestionDialog*>(m)->noButton(), Qt::LeftButton);
         },
         false},
        {"message 23 after the device went away",
         [] {
             // With a line failure noted, message 23 appears as a QMessageBox with the failure
             // appended. Clearing it afterwards keeps later cases on MessageDialog.
             NoteLineFailure("/dev/ttyUSB0: Input/output error.");
             ShowMessage(23);
             NoteLineFailure({});
             return true;
         },
         [&](QWidget* m) {
             look(m);
             auto* box = qobject_cast<QMessageBox*>(m);
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(seenText,
                       "Error occurs in data transmission.\n/dev/ttyUSB0: Input/output error.");
             QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
         },
         true},
        {"error box",
         [] {
             ShowError("Can't open the port.");
             return true;
         },
         [&](QWidget* m) {
             look(m);
             auto* box = qobject_cast<QMessageBox*>(m);
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(box->icon(), QMessageBox::Critical);
             EXPECT_EQ(box->windowTitle(), "Velmora KVD7700");
             QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
         },
         true},
    };
    for (const Case& c : cases) {
        workerDone = false;
        seenThread = nullptr;
        // The result starts as the opposite of the expected value, so a worker that never assigns
        // it fails the check.
        bool result = !c.expected;
        WhenModal(c.answer);
        std::thread worker([&] {
            result = c.raise();
            workerDone = true;
        });
        // This thread must keep processing events until the worker finishes, or the sink could not
        // show the box it waits on. Join only after that.
        WaitFor(workerDone);
        worker.join();
        EXPECT_EQ(seenThread, QThread::currentThread()) << c.what;
        EXPECT_TRUE(workerWasWaiting) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
    }

    // On the window thread the box is shown directly.
    WhenModal([&](QWidget* m) {
        look(m);
        QTest::mouseClick(qobject_cast<MessageDialog*>(m)->okButton(), Qt::LeftButton);
    });
    // Called on the window thread, the sink shows the box directly. It also sets MessageNumber as
    // a side effect.
    ShowMessage(7);
    EXPECT_EQ(seenText, "The programm has been running.");
    EXPECT_EQ(MessageNumber, 7);
}

}  // namespace
}  // namespace velmora
