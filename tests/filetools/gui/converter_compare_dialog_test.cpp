// SPDX-License-Identifier: GPL-3.0-or-later
// Compare with converter in its window, against the simulator: the parameters changed at the
// converter listed, the line given back to background polling, and Cancel.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "filetools/ConverterCompareDialog.h"
#include "filetools/converter_compare.h"
#include "stations/station_snapshots.h"
#include "support/gui/box_answers.h"
#include "widgets/GuiPromptSink.h"
#include "workflows/gui/transfer_window_fixture.h"

namespace velmora {
namespace {

class ConverterCompareDialogTest : public test::TransferWindowFixture {
  protected:
    void SetUp() override {
        TransferWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        SetField("H0.03", "Current_Value", Cell::Text(std::to_string(kAddress)));
    }

    // Reading one register at a time gives Cancel a chance between any two parameters.
    TransferSettings Upload(bool blockReads = true) const {
        TransferSettings s;
        s.upload = true;
        s.table = kTable;
        s.address = kAddress;
        s.options.blockReads = blockReads;
        return s;
    }

    // Runs the dialog; `whileOpen` is called on every tick of a 5 ms timer while it is shown,
    // and the dialog is closed once the read has ended.
    void Run(ConverterCompareDialog& dialog,
             const std::function<void(ConverterCompareDialog&)>& whileOpen = {}) {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!dialog.isVisible()) return;
            if (whileOpen) whileOpen(dialog);
            if (!dialog.busy()) {
                lineWhileShown_ = NetworkConnected && !TransferRunning;
                dialog.closeButton()->click();
            }
        });
        watch.start(5);
        dialog.exec();
    }

    // The position of a code in the dialog's read list.
    static int EntryIndex(const ConverterCompareDialog& dialog, const std::string& code) {
        const std::vector<TransferEntry>& entries = dialog.entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].code == code) return static_cast<int>(i);
        ADD_FAILURE() << code << " is not read";
        return 0;
    }

    static QStringList Codes(QTableWidget* list) {
        QStringList codes;
        for (int r = 0; r < list->rowCount(); ++r)
            codes << list->item(r, CompareDialog::kCodeColumn)->text();
        return codes;
    }

    bool lineWhileShown_ = false;
};

TEST_F(ConverterCompareDialogTest, ListsTheThreeParametersChangedAtTheConverter) {
    const std::map<std::string, std::string> before = CurrentValues();
    test::Control(*sim_, "set b1.08 205");
    test::Control(*sim_, "set b1.02 1");
    test::Control(*sim_, "set E2.12 " + std::to_string(0x8000 | 55));
    ConverterCompareDialog dialog(*user_, *default_, Upload());
    EXPECT_EQ(dialog.windowTitle(), "Compare with converter");
    EXPECT_EQ(dialog.firstList()->currentText(), "Pump");
    EXPECT_EQ(dialog.secondList()->currentText(), "Converter");
    EXPECT_FALSE(dialog.firstList()->isEnabled());
    EXPECT_EQ(dialog.resultList()->horizontalHeaderItem(CompareDialog::kFirstColumn)->text(),
              "Stored value");

    std::vector<int> progress;
    Run(dialog, [&](ConverterCompareDialog& d) {
        if (d.busy()) progress.push_back(d.progressBar()->value());
    });
    QTableWidget* list = dialog.resultList();
    EXPECT_EQ(Codes(list), (QStringList{"b1.02", "b1.08", "E2.12"}));
    EXPECT_EQ(list->item(1, CompareDialog::kFirstColumn)->text(), "10.0 s");
    EXPECT_EQ(list->item(1, CompareDialog::kSecondColumn)->text(), "20.5 s");
    EXPECT_EQ(dialog.countText()->text(), "3");
    const QString all = QString::number(dialog.entries().size());
    EXPECT_EQ(dialog.statusLine()->text(), all + " of " + all + " parameters read.");
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    // The bar moved while the worker read, and the line was polled again once it had ended.
    ASSERT_FALSE(progress.empty());
    EXPECT_LT(progress.front(), progress.back());
    EXPECT_TRUE(lineWhileShown_);
    EXPECT_TRUE(prompt_.messages().empty());
    EXPECT_EQ(CurrentValues(), before);  // nothing stored
    // ... but what the converter held is kept as a snapshot of the station.
    Result<std::vector<Snapshot>> kept = Snapshots(*user_, kTable);
    ASSERT_TRUE(kept.ok()) << kept.error();
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ(kept->back().kind, SnapshotKind::Compare);
    EXPECT_EQ(kept->back().values.size(), dialog.entries().size());
    ASSERT_NE(kept->back().ValueOf("b1.08"), nullptr);
    EXPECT_EQ(*kept->back().ValueOf("b1.08"), "20.5");
}

TEST_F(ConverterCompareDialogTest, CancelEndsTheReadAndComparesWhatWasRead) {
    test::Control(*sim_, "set b1.08 205");  // early in the table
    ConverterCompareDialog dialog(*user_, *default_, Upload(false));
    bool pressed = false;
    // Cancel once b1.08 has been read: the read ends after the exchange in flight.
    Run(dialog, [&](ConverterCompareDialog& d) {
        const int changed = EntryIndex(d, "b1.08");
        if (!pressed && d.busy() && d.progressBar()->value() > changed) {
            pressed = true;
            d.cancelButton()->click();
            EXPECT_FALSE(d.cancelButton()->isEnabled());
        }
    });
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(dialog.cancelled());
    const std::size_t read = ReadCount(dialog.results());
    EXPECT_GT(read, static_cast<std::size_t>(EntryIndex(dialog, "b1.08")));
    EXPECT_LT(read, dialog.entries().size());
    EXPECT_EQ(Codes(dialog.resultList()), QStringList{"b1.08"});
    EXPECT_TRUE(dialog.statusLine()->text().startsWith(
        QString("Cancelled after %1 of %2 parameters").arg(read).arg(dialog.entries().size())));
    EXPECT_TRUE(lineWhileShown_);
}

TEST_F(ConverterCompareDialogTest, ClosingWhileItReadsCancelsAndWaits) {
    ConverterCompareDialog dialog(*user_, *default_, Upload(false));
    bool pressed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!pressed && dialog.busy() && dialog.progressBar()->value() > 0) {
            pressed = true;
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }
    });
    watch.start(5);
    dialog.exec();
    ASSERT_TRUE(pressed);
    EXPECT_FALSE(dialog.busy());
    EXPECT_TRUE(dialog.cancelled());
    EXPECT_LT(ReadCount(dialog.results()), dialog.entries().size());
    EXPECT_TRUE(NetworkConnected);
    EXPECT_FALSE(TransferRunning);
}

// Parameters that cannot be read get no box each (message 23 belongs to an upload): the status
// line tells how many were read and why the rest were not, and only those read are compared.
TEST_F(ConverterCompareDialogTest, UnreadParametersAreCountedWithoutABoxPerParameter) {
    struct Case {
        const char* fault;  // control command that spoils the line
        const char* reset;
        bool someRead;
        QString status;  // with %1 read and %2 in all
    } cases[] = {
        {"fault drop 9", "fault drop 0", true,
         "%1 of %2 parameters read; the others could not be read and are not compared."},
        {"silent on", "silent off", false,
         "The converter stopped answering after %1 of %2 parameters; the list compares those "
         "read."},
    };
    std::vector<std::string> boxes;
    testing::BoxAnswers answers([&](QWidget* box) {
        if (qobject_cast<ConverterCompareDialog*>(box)) return;
        boxes.push_back(testing::WindowText(box));
        testing::PressButton(box, "OK");
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        test::Control(*sim_, "set b1.08 205");
        test::Control(*sim_, c.fault);
        ConverterCompareDialog dialog(*user_, *default_, Upload(false));
        Run(dialog);
        test::Control(*sim_, c.reset);
        EXPECT_TRUE(boxes.empty());
        const std::size_t read = ReadCount(dialog.results());
        const std::size_t all = dialog.entries().size();
        if (c.someRead) {
            EXPECT_GT(read, 0u);
            EXPECT_LT(read, all);
        } else {
            EXPECT_EQ(read, 0u);
        }
        const bool changedRead = dialog.results().done.at(EntryIndex(dialog, "b1.08"));
        EXPECT_EQ(Codes(dialog.resultList()), changedRead ? QStringList{"b1.08"} : QStringList{});
        EXPECT_EQ(dialog.statusLine()->text(), c.status.arg(read).arg(all));
        EXPECT_TRUE(lineWhileShown_);
    }
}

}  // namespace
}  // namespace velmora
