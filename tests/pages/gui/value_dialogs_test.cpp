// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric edit, the numeric dialog (106) and the option dialog (107), driven offscreen with
// keys and mouse clicks.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "data/param_value.h"
#include "pages/OptionDialog.h"
#include "pages/ValueDialog.h"
#include "pages/ValueEdit.h"
#include "pages/station_fixture.h"
#include "support/gui/box_answers.h"
#include "widgets/WindowTexts.h"

namespace velmora {
namespace {

using testing::WhenModal;

class ValueDialogsTest : public test::StationFixture {};

// ---- ValueEdit ------------------------------------------------------------------------------

TEST_F(ValueDialogsTest, EditLetsOnlyANumberIn) {
    // The edit only receives key events once its window is shown and exposed, so the test waits
    // for that before typing.
    QWidget window;
    auto* edit = new ValueEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        const char* keys;
        const char* text;
    };
    // Each case gives the keys typed and the text expected. In "4a5 b+e6" only the digits 456
    // survive. In "1,2." the comma becomes the decimal point, so the later dot is refused and
    // "1.2" remains; in "-.5." the second point is refused the same way.
    const Case cases[] = {
        {"1-2-", "1-2"},     {"..", "."},
        {"4a5 b+e6", "456"}, {"12,5", "12.5"},  // the decimal comma, as German operators type it
        {"1,2.", "1.2"},     {"-.5.", "-.5"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty edit, so no earlier point or minus affects what is
        // accepted.
        edit->clear();
        QTest::keyClicks(edit, c.keys);
        EXPECT_EQ(edit->text(), c.text) << c.keys;
    }
    // Backspace and the caret keys still work; a minus may go to the front.
    edit->setText("12");
    // With the caret after "2", Backspace leaves "1". Home then puts the caret at the front, so
    // the minus lands there and gives "-1".
    edit->setCursorPosition(2);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Minus);
    EXPECT_EQ(edit->text(), "-1");

    // Pasting filters like typing: by the keyboard and by the context menu.
    QGuiApplication::clipboard()->setText("7.5 kHz.2");
    edit->clear();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "7.52");
    QGuiApplication::clipboard()->setText("12,5");
    edit->clear();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "12.5");
    // The whole text is selected, yet a clipboard with nothing allowed in it must not delete the
    // selection.
    edit->setText("-3");
    edit->selectAll();
    QGuiApplication::clipboard()->setText("abc");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "-3");  // nothing got in: the text stays
    QGuiApplication::clipboard()->setText("x-9y");
    edit->selectAll();
    // The test owns the returned menu and deletes it at the end. The paste action is found by its
    // text, including the "&" mnemonic marker.
    QMenu* menu = edit->CreateContextMenu();
    QAction* paste = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().startsWith("&Paste")) paste = a;
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    // The filtered "-9" from "x-9y" replaces the selected "-3".
    EXPECT_EQ(edit->text(), "-9");
    delete menu;
}

TEST_F(ValueDialogsTest, FrequencyModeClampsToTheStationsLimitsWhenLeft) {
    // In this test b1.07 supplies the lower limit (5.00) and b1.06 the upper limit (50.00), as the
    // clamped results below show.
    SetValue("b1.07", "5.00");
    SetValue("b1.06", "50.00");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new ValueEdit(&window);
    // The button exists only to take the focus away, because the clamp happens when the edit loses
    // focus.
    auto* other = new QPushButton("Set", &window);
    layout->addWidget(edit);
    layout->addWidget(other);
    edit->SetFrequencyMode(true);
    // The lambda is called on each focus-out rather than once, which the change of b1.06 further
    // down relies on.
    edit->SetFrequencyLimitsSource([this] { return FrequencyLimits(*user_, kTable); });
    window.show();
    window.activateWindow();
    // Focus changes only take effect in the active window, so the test waits for activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        const char* typed;
        const char* shown;
    };
    // Cases: "60" is above 50 and shows "50.00"; "1" is below 5 and shows "5.00"; "12,5" shows
    // "12.50". The empty case must follow it, because an emptied edit gets back the previous value
    // "12.50".
    const Case cases[] = {
        {"60", "50.00"}, {"1", "5.00"}, {"12,5", "12.50"}, {"", "12.50"}, {"7.5", "7.50"}};
    for (const Case& c : cases) {
        edit->setFocus();
        // Focus moves asynchronously, so the test waits until the edit has it before typing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        other->setFocus();
        // The text is read only after the focus has really left, since that is when the clamp
        // runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !edit->hasFocus(); }));
        EXPECT_EQ(edit->text(), c.shown) << c.typed;
    }
    // A pasted decimal comma too.
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    edit->clear();
    QGuiApplication::clipboard()->setText("12,5");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !edit->hasFocus(); }));
    EXPECT_EQ(edit->text(), "12.50");

    // The limits are read at the moment the focus leaves.
    SetValue("b1.06", "30.00");
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    // 45 was inside the old limit of 50 but is above the new 30, so it shows "30.00".
    edit->setText("45");
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !edit->hasFocus(); }));
    EXPECT_EQ(edit->text(), "30.00");
}

// ---- ValueDialog ---------------------------------------------------------------------------

struct DialogRun {
    // Stays -1 unless exec returns a QDialog result code.
    int outcome = -1;
    QString shownAtOk;  // the edit's text as OK took it
    std::string result;
};

// Shows a numeric dialog, types the keys over the selected initial value and presses Enter.
DialogRun TypeAndEnter(ValueDialog& dialog, const QString& keys) {
    DialogRun run;
    WhenModal([&](QWidget*) {
        ValueEdit* edit = dialog.edit();
        QTest::keyClicks(edit, keys);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    run.outcome = dialog.exec();
    // The edit's text is read after exec, from the dialog that is still alive, to show what OK
    // left in it.
    run.shownAtOk = dialog.edit()->text();
    run.result = dialog.resultText();
    return run;
}

TEST_F(ValueDialogsTest, NumericDialogClampsAndReturnsTheValue) {
    struct Case {
        int coefficient;
        const char* keys;
        const char* result;
    };
    // The coefficient sets the decimals shown: 100 gives two, 10 gives one, 1 gives none. So "75"
    // is clamped to the maximum as "50.00", "-2" is raised to the minimum as "0.0", and "12,5"
    // becomes "12.5".
    const Case cases[] = {
        {100, "75", "50.00"}, {100, "3", "3.00"},   {1, "3", "3"},
        {10, "-2", "0.0"},    {10, "12,5", "12.5"},
    };
    for (const Case& c : cases) {
        // A fresh dialog is built for every case, so no result carries over.
        ValueDialog dialog(station_);
        dialog.caption = "S0.01: V/F frequency point 1";
        dialog.unit = "Hz";
        dialog.minText = "0";
        dialog.maxText = "50";
        dialog.initialValue = "12";
        dialog.coefficient = c.coefficient;
        DialogRun run = TypeAndEnter(dialog, c.keys);
        EXPECT_EQ(run.outcome, QDialog::Accepted) << c.keys;
        EXPECT_EQ(run.result, c.result) << c.keys;
        // The edit itself shows the clamped, formatted value at the moment of OK, not the typed
        // keys.
        EXPECT_EQ(run.shownAtOk.toStdString(), c.result);
        EXPECT_EQ(dialog.windowTitle(), "S0.01: V/F frequency point 1");
        EXPECT_EQ(dialog.okButton()->text(), "OK");
        EXPECT_EQ(static_cast<QLabel*>(FindControl(&dialog, ValueDialog::kUnitId))->text(), "Hz");
    }
}

TEST_F(ValueDialogsTest, NumericDialogEmptyEditGivesBackItsText) {
    ValueDialog dialog(station_);
    dialog.minText = "0";
    dialog.maxText = "50";
    dialog.initialValue = "12.00";
    dialog.coefficient = 100;
    WhenModal([&](QWidget*) {
        ValueEdit* edit = dialog.edit();
        // The whole initial value is selected on opening, so one Delete empties the edit.
        EXPECT_EQ(edit->selectedText(), "12.00");  // all selected when it opens
        QTest::keyClick(edit, Qt::Key_Delete);
        EXPECT_EQ(edit->text(), "");
        // The keypad Enter key accepts the dialog as Return does.
        QTest::keyClick(edit, Qt::Key_Enter);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // An empty edit at OK gives back the initial text rather than an empty result.
    EXPECT_EQ(dialog.resultText(), "12.00");
}

TEST_F(ValueDialogsTest, NumericDialogLimitsFromCodesAndEnablement) {
    SetValue("b1.07", "7.50");
    SetValue("b1.05", "60.00");
    {
        ValueDialog dialog(station_);
        // The limits are parameter codes; they resolve through the station to 7.50 and 60.00.
        // Typing "2" is below 7.5, so the result is "7.50".
        dialog.minText = "b1.07";
        dialog.maxText = "b1.05";
        dialog.initialValue = "20.00";
        dialog.coefficient = 100;
        dialog.attribute = 0x0C;
        dialog.unit = "Hz";
        DialogRun run = TypeAndEnter(dialog, "2");
        EXPECT_EQ(dialog.minimum(), 7.5);
        EXPECT_EQ(dialog.maximum(), 60);
        EXPECT_EQ(run.result, "7.50");
        // The range the dialog takes is shown with the parameter's decimals and unit.
        EXPECT_EQ(dialog.limitsLabel()->text(), "7.50 \u2026 60.00 Hz");
    }
    {
        // An empty StationContext has no values to resolve codes from, so "b1.06" appears
        // literally. Coefficient 1 shows the minimum as "0".
        ValueDialog dialog(
            StationContext{});  // no station: a limit given as a code is shown as it was given
        dialog.minText = "0";
        dialog.maxText = "b1.06";
        dialog.coefficient = 1;
        dialog.attribute = 0x08;
        TypeAndEnter(dialog, "9");
        EXPECT_EQ(dialog.limitsLabel()->text(), "0 \u2026 b1.06");
    }

    // Read-only, or locked while the converter runs: input and OK disabled, Cancel closes.
    struct Case {
        int attribute;
        bool running;
        bool enabled;
    };
    // Attribute 0x01 disables input even when the converter is stopped. 0x02 disables it only
    // while ConverterRunning is set. 0x00 leaves it enabled even while running.
    const Case cases[] = {
        {0x01, false, false}, {0x02, true, false}, {0x02, false, true}, {0x00, true, true}};
    for (const Case& c : cases) {
        // This is a global flag; each case sets it afresh, and the last case leaves it true after
        // the loop.
        ConverterRunning = c.running;
        ValueDialog dialog(station_);
        dialog.attribute = c.attribute;
        dialog.initialValue = "5";
        dialog.coefficient = 1;
        bool editEnabled = false, okEnabled = false;
        WhenModal([&](QWidget*) {
            editEnabled = dialog.edit()->isEnabled();
            okEnabled = dialog.okButton()->isEnabled();
            // Cancel is clicked in every case, including the disabled ones, which checks that it
            // stays usable.
            QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_EQ(editEnabled, c.enabled) << c.attribute << c.running;
        EXPECT_EQ(okEnabled, c.enabled) << c.attribute << c.running;
        // Rejecting must leave resultText at its initial empty value.
        EXPECT_EQ(dialog.resultText(), "");  // Cancel leaves the result alone
    }
}

// ---- OptionDialog --------------------------------------------------------------------------

struct ComboRun {
    int outcome = -1;
    QStringList items;
    QString shown;
    // True only when both the list and OK are enabled.
    bool enabled = false;
};

// Shows an option dialog, notes what it shows and closes it with `button` (OK or Cancel).
ComboRun ShowCombo(OptionDialog& dialog, bool ok = true) {
    ComboRun run;
    WhenModal([&](QWidget*) {
        // The items are read in combo order while the dialog is open, so hidden options are
        // visibly absent.
        for (int i = 0; i < dialog.comboBox()->count(); ++i)
            run.items << dialog.comboBox()->itemText(i);
        run.shown = dialog.comboBox()->currentText();
        run.enabled = dialog.comboBox()->isEnabled() && dialog.okButton()->isEnabled();
        // Passing true clicks OK, which sets the chosen outputs; passing false clicks Cancel.
        QTest::mouseClick(ok ? dialog.okButton() : dialog.cancelButton(), Qt::LeftButton);
    });
    run.outcome = dialog.exec();
    return run;
}

TEST_F(ValueDialogsTest, OptionDialogLeavesOutFunctionsOfOtherTerminals) {
    // The terminals E0.01..E0.05 hold 3, 5, 0, 3, 7. E0.02 keeps its own 5, but options 3 and 7
    // are held by other terminals and are left out.
    const char* codes[] = {"E0.01", "E0.02", "E0.03", "E0.04", "E0.05"};
    const char* values[] = {"3", "5", "0", "3", "7"};
    for (int k = 0; k < 5; ++k)
        SetValue(codes[k], values[k]);
    std::string options;
    // The option text comes from the station template's English options for E0.02, so the expected
    // list follows the real table.
    for (const ParameterRecord& r : template_)
        if (r.code == "E0.02") options = r.optionsEN;
    ASSERT_FALSE(options.empty());
    const std::vector<std::string> all = SplitOptions(options);

    OptionDialog dialog(station_);
    dialog.caption = "E0.02: Function of input X2";
    dialog.options = options;
    dialog.currentValue = "5";
    ComboRun run = ShowCombo(dialog);
    QStringList expected;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (i != 3 && i != 7) expected << QString::fromStdString(all[i]);
    EXPECT_EQ(run.items, expected);
    EXPECT_EQ(run.shown.toStdString(), all[5]);
    // The chosen index counts in the full list: it is 5, not the position of that option among the
    // shortened combo items.
    EXPECT_EQ(dialog.chosenIndex(), 5);
    EXPECT_EQ(dialog.chosenText(), all[5]);

    // On line the converter's values count: after a failed read, the table's.
    GoOnLine();
    Sim("set E0.01 5");
    Sim("set E0.02 2");
    OptionDialog online(station_);
    online.caption = dialog.caption;
    online.options = options;
    online.currentValue = "2";
    run = ShowCombo(online);
    EXPECT_FALSE(run.items.contains(QString::fromStdString(all[5])));
    EXPECT_TRUE(run.items.contains(QString::fromStdString(all[3])));
    // The cut-short answers make the terminal read fail. The list falls back on the table's
    // values, and exactly one message box, number 23, is recorded.
    Sim("fault truncate 1");
    OptionDialog failed(station_);
    failed.caption = dialog.caption;
    failed.options = options;
    failed.currentValue = "5";
    run = ShowCombo(failed);
    EXPECT_EQ(run.items, expected);
    EXPECT_EQ(prompts_.messages, std::vector<int>{23});
}

TEST_F(ValueDialogsTest, OptionDialogSelectionRules) {
    struct Case {
        const char* caption;
        const char* current;
        int versionPosition;
        const char* shown;
        int index;  // chosen on OK
    };
    // "Off;On;;Auto" gives three items because the empty piece is dropped. Current "1" shows "On".
    // Current "3" on b0.20 is beyond the list and chooses nothing. For b0.30 and b0.31 at version
    // position 2, the out-of-range values 3 and 7 both show "Auto", but not at position 1. A
    // negative value "-4" chooses nothing.
    const Case cases[] = {
        {"b0.20: Something", "1", 0, "On", 1},
        {"b0.20: Something", "3", 2, "", -1},  // beyond the list: nothing chosen
        {"b0.30: Display while running", "3", 2, "Auto", 2},
        {"b0.31: Display while stopped", "7", 2, "Auto", 2},
        {"b0.30: Display while running", "3", 1, "", -1},
        {"b0.20: Something", "-4", 0, "", -1},
    };
    for (const Case& c : cases) {
        // The version position is set on the fixture's station before the dialog is built from it.
        station_.versionPosition = c.versionPosition;
        OptionDialog dialog(station_);
        dialog.caption = c.caption;
        dialog.options = "Off;On;;Auto";
        dialog.currentValue = c.current;
        ComboRun run = ShowCombo(dialog);
        EXPECT_EQ(run.items, (QStringList{"Off", "On", "Auto"}));
        EXPECT_EQ(run.shown, c.shown) << c.caption << " " << c.current;
        EXPECT_EQ(run.outcome, QDialog::Accepted);
        EXPECT_EQ(dialog.chosenIndex(), c.index) << c.caption << " " << c.current;
        EXPECT_EQ(dialog.chosenText(), c.shown);
    }

    // Read-only: the list and OK are disabled; Cancel keeps the outputs as they were.
    OptionDialog readOnly(station_);
    readOnly.caption = "E4.20: Last fault";
    readOnly.options = "A;B";
    // Attribute 0x01 disables the list and OK. After Cancel the chosen index stays -1 and the
    // chosen text stays empty.
    readOnly.attribute = 0x01;
    ComboRun run = ShowCombo(readOnly, false);
    EXPECT_FALSE(run.enabled);
    EXPECT_EQ(run.outcome, QDialog::Rejected);
    EXPECT_EQ(readOnly.chosenIndex(), -1);
    EXPECT_EQ(readOnly.chosenText(), "");
}

}  // namespace
}  // namespace velmora
