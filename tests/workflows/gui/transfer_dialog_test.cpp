// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer dialog against the simulator: the code and the progress step of each parameter,
// the stored values, the titles and completion texts, message 23 shown by the window while the
// worker waits, and a line closed in the middle of an upload.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>

#include "base/text.h"
#include "comm/connection.h"
#include "data/param_value.h"
#include "pages/parameter_list.h"
#include "stations/offline_edits.h"
#include "support/gui/box_answers.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/MessageDialog.h"
#include "workflows/TransferDialog.h"
#include "workflows/gui/transfer_window_fixture.h"

namespace velmora {
namespace {

using testing::BoxAnswers;
using testing::PressButton;

class TransferDialogTest : public test::TransferWindowFixture {
  protected:
    void SetUp() override {
        TransferWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        station_.user = &*user_;
        station_.factory = &*default_;
        station_.table = kTable;
        station_.address = kAddress;
        station_.versions = {"01V03", "01V03", versions_};
    }

    void MakeGroup(const std::string& group, const std::vector<std::string>& codes) {
        ASSERT_TRUE(user_->AddLongColumn(kTable, group).ok());
        for (const std::string& code : codes)
            SetField(code, group, Cell::Int(1));
    }

    // Samples the dialog while it runs: the progress position and the status line together.
    struct Sample {
        int position;
        std::string status;
    };
    int Run(TransferDialog& dialog, std::vector<Sample>* samples = nullptr,
            std::function<void(TransferDialog&)> whileOpen = {}) {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!dialog.isVisible()) return;
            if (samples)
                samples->push_back(
                    {dialog.progressBar()->value(), dialog.statusLine()->text().toStdString()});
            if (whileOpen) whileOpen(dialog);
        });
        watch.start(2);
        return dialog.exec();
    }

    // Presses OK in every box the transfer raises (the transfer dialog ends by itself); keeps
    // each box's text and whether the transfer dialog was still open under it.
    BoxAnswers Answers(TransferDialog*& running) {
        return BoxAnswers([this, &running](QWidget* box) {
            if (qobject_cast<TransferDialog*>(box)) return;
            texts_.push_back(testing::WindowText(box));
            underTransfer_.push_back(running && running->isVisible());
            PressButton(box, "OK");
        });
    }

    StationContext station_;
    std::vector<std::string> texts_;
    std::vector<bool> underTransfer_;
};

TEST_F(TransferDialogTest, AnUploadShowsEachParameterAndStoresItsValue) {
    SpreadSimValues();
    ASSERT_TRUE(RecordOfflineEdits(*user_, kTable, {"b1.08"}).ok());
    TransferDialog* running = nullptr;
    BoxAnswers boxes = Answers(running);
    TransferDialog dialog(*user_, *default_, TransferDialog::StationTransfer(station_, true),
                          nullptr);
    running = &dialog;
    EXPECT_EQ(dialog.windowTitle(), "Upload");
    std::vector<Sample> samples;
    ASSERT_EQ(Run(dialog, &samples), QDialog::Accepted);

    const std::vector<ParameterRecord> rows = Rows(kTable);
    const std::vector<TransferEntry>& entries = dialog.entries();
    ASSERT_EQ(entries.size(), rows.size());
    EXPECT_EQ(dialog.progressBar()->maximum(), static_cast<int>(rows.size()));
    EXPECT_EQ(dialog.progressBar()->value(), static_cast<int>(rows.size()));
    EXPECT_EQ(dialog.statusLine()->text().toStdString(), rows.back().code);
    // Whenever the window was looked at, the status line named the parameter of the step.
    int stepsSeen = 0;
    for (const Sample& s : samples) {
        if (s.position == 0) continue;
        ++stepsSeen;
        ASSERT_LE(s.position, static_cast<int>(entries.size()));
        EXPECT_EQ(s.status, entries[s.position - 1].code) << "at step " << s.position;
    }
    EXPECT_GT(stepsSeen, 10);

    for (const ParameterRecord& r : rows)
        EXPECT_EQ(r.currentValue, Spread(r)) << r.code;
    EXPECT_TRUE(UploadFinished.load());
    EXPECT_TRUE(OfflineEdits(*user_, kTable)->empty()) << "the upload replaced the off-line edit";
    // The dialog stopped the background polls; the caller resumes them.
    EXPECT_FALSE(NetworkConnected.load());
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_NE(texts_[0].find("Parameter file upload complete."), std::string::npos);
    EXPECT_FALSE(underTransfer_[0]) << "the completion text follows the closed dialog";
}

// The port's device goes away (the simulator ends, as a pulled adapter): one box that says so,
// and the line closed with nothing left for a second box to tell.
TEST_F(TransferDialogTest, APulledLineEndsInOneReportAndClosesTheLine) {
    const std::string removed = "The serial adapter " + sim_->slavePath() + " was removed.";
    sim_->Stop();
    TransferDialog* running = nullptr;
    BoxAnswers boxes = Answers(running);
    TransferDialog dialog(*user_, *default_, TransferDialog::StationTransfer(station_, false),
                          nullptr);
    running = &dialog;
    EXPECT_EQ(Run(dialog), QDialog::Rejected);
    EXPECT_EQ(dialog.results().end, TransferEnd::LineFailed);
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_EQ(texts_[0].rfind("Velmora KVD7700|" + removed + "\n", 0), 0u) << texts_[0];
    EXPECT_EQ(SerialPort::TakeLineFailureNotice(), "");
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_FALSE(NetworkConnected.load());
    EXPECT_FALSE(ReconnectIfOpen()) << "polling finds no line to resume";
}

TEST_F(TransferDialogTest, AGroupDownloadWritesItsMembersOnly) {
    MakeGroup("G", {"b0.05", "b1.05", "E2.12"});
    SetField("b0.05", "Current_Value", Cell::Text("2.50"));
    SetField("b0.06", "Current_Value", Cell::Text("3.00"));
    SetField("E2.12", "Current_Value", Cell::Text("-0.5"));
    const int b006Before = SimRegister(*sim_, "b0.06");
    // Changed off line: the download brings b0.05 in step, b0.06 stays changed.
    ASSERT_TRUE(RecordOfflineEdits(*user_, kTable, {"b0.06", "b0.05"}).ok());

    TransferDialog* running = nullptr;
    BoxAnswers boxes = Answers(running);
    TransferDialog dialog(*user_, *default_, TransferDialog::StationTransfer(station_, false, "G"),
                          nullptr);
    running = &dialog;
    EXPECT_EQ(dialog.windowTitle(), "Download customer parameter group");
    ASSERT_EQ(Run(dialog), QDialog::Accepted);

    EXPECT_EQ(dialog.progressBar()->maximum(), 3);
    EXPECT_EQ(dialog.progressBar()->value(), 3);
    EXPECT_EQ(SimRegister(*sim_, "b0.05"), 250);
    EXPECT_EQ(SimRegister(*sim_, "E2.12"), 0x8005);  // sign and magnitude, as the converter has it
    EXPECT_EQ(SimRegister(*sim_, "b0.06"), b006Before);
    EXPECT_EQ(*OfflineEdits(*user_, kTable), std::vector<std::string>{"b0.06"});
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_NE(texts_[0].find("Cunstomer parameter group download complete."), std::string::npos);

    // A group the table does not have: reported, nothing sent.
    TransferDialog missing(*user_, *default_,
                           TransferDialog::StationTransfer(station_, true, "NoG"), nullptr);
    running = &missing;
    EXPECT_EQ(Run(missing), QDialog::Rejected);
    ASSERT_EQ(texts_.size(), 2u);
    EXPECT_NE(texts_[1].find("has no group \"NoG\""), std::string::npos);
    EXPECT_TRUE(missing.entries().empty());
}

// Cancel during a download's read-back ends it there: the dialog answers Rejected, and the one
// report says that the read-back was cancelled, not that the download was verified.
TEST_F(TransferDialogTest, CancelDuringTheReadBackIsReportedAsSuch) {
    TransferDialog* running = nullptr;
    BoxAnswers boxes = Answers(running);
    TransferSettings settings = TransferDialog::StationTransfer(station_, false);
    settings.options.blockReads = false;  // one step per parameter in the read-back too
    TransferDialog dialog(*user_, *default_, settings, nullptr);
    running = &dialog;
    int highest = 0;
    bool cancelled = false;
    EXPECT_EQ(Run(dialog, nullptr,
                  [&](TransferDialog& d) {
                      const int position = d.progressBar()->value();
                      highest = std::max(highest, position);
                      // The bar starts again for the read-back.
                      if (!cancelled && highest > 100 && position >= 10 && position < 50) {
                          cancelled = true;
                          d.cancelButton()->click();
                      }
                  }),
              QDialog::Rejected);
    ASSERT_TRUE(cancelled);
    const TransferResults& results = dialog.results();
    EXPECT_EQ(results.end, TransferEnd::Complete);
    EXPECT_EQ(results.verifyEnd, TransferEnd::Cancelled);
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_NE(texts_[0].find("The read-back was cancelled: "), std::string::npos) << texts_[0];
    EXPECT_EQ(texts_[0].find("verified"), std::string::npos) << texts_[0];
}

// Isolated failures keep their message 23, each shown over the running transfer while the
// worker waits; the report at the end names the parameters not read.
TEST_F(TransferDialogTest, IsolatedDropsGiveMessage23PerParameterWhileTheDialogWaits) {
    SpreadSimValues();
    Control(*sim_, "fault drop 9");
    const std::map<std::string, std::string> before = CurrentValues();

    TransferDialog* running = nullptr;
    BoxAnswers boxes = Answers(running);
    TransferSettings settings = TransferDialog::StationTransfer(station_, true);
    settings.options.blockReads = false;
    TransferDialog dialog(*user_, *default_, settings, nullptr);
    running = &dialog;
    ASSERT_EQ(Run(dialog), QDialog::Accepted);

    const TransferResults& results = dialog.results();
    EXPECT_EQ(results.end, TransferEnd::Complete);
    ASSERT_GT(results.failed, 5u);
    ASSERT_EQ(texts_.size(), results.failed + 1);
    for (std::size_t i = 0; i < results.failed; ++i) {
        EXPECT_NE(texts_[i].find("Error occurs in data transmission."), std::string::npos);
        EXPECT_TRUE(underTransfer_[i]) << "message 23 stands over the running transfer";
    }
    const std::string& report = texts_.back();
    EXPECT_FALSE(underTransfer_.back());
    EXPECT_NE(report.find("Parameter file upload complete."), std::string::npos);
    EXPECT_NE(
        report.find(Format("%zu of %zu parameters were transferred.",
                           dialog.entries().size() - results.failed, dialog.entries().size())),
        std::string::npos)
        << report;
    const std::vector<ParameterRecord> rows = Rows(kTable);
    for (std::size_t i = 0; i < dialog.entries().size(); ++i) {
        const ParameterRecord& r = rows[dialog.entries()[i].row];
        if (results.done[i]) {
            EXPECT_EQ(r.currentValue, Spread(r)) << r.code;
        } else {
            EXPECT_EQ(r.currentValue, before.at(r.code)) << r.code;
            EXPECT_NE(report.find(r.code), std::string::npos) << r.code;
        }
    }
}

// The converter falls silent in the middle of a 300-parameter upload: no box per parameter, one
// report naming what was and was not transferred, and what was read is stored. Cancel, pressed
// before, while or after the converter falls silent, ends it the same way.
TEST_F(TransferDialogTest, ASilentConverterEndsTheUploadInOneReportAndCancelWorksAtAnyMoment) {
    std::vector<ParameterRecord> template_ = Rows(kTable);
    for (std::size_t i = 0; template_.size() + i < 300; ++i)
        ASSERT_TRUE(InsertParameterRecord(*user_, kTable, template_[i]).ok());
    const std::vector<ParameterRecord> rows = Rows(kTable);
    ASSERT_EQ(rows.size(), 300u);
    constexpr int kSilentFrom = 100;
    struct Case {
        int cancelAt;  // progress position at which Cancel is pressed; -1 never
        bool escape;   // Escape instead of the button
    } cases[] = {{-1, false}, {0, false}, {40, true}, {kSilentFrom + 2, false}, {290, false}};

    for (const Case& c : cases) {
        SCOPED_TRACE(Format("cancel at %d", c.cancelAt));
        Control(*sim_, "silent off");
        SpreadSimValues();
        ASSERT_TRUE(user_->DropTable(kTable).ok());
        test::FillStationTable(*user_, kTable, rows);
        const std::map<std::string, std::string> before = CurrentValues();
        texts_.clear();
        underTransfer_.clear();

        TransferDialog* running = nullptr;
        BoxAnswers boxes = Answers(running);
        TransferDialog dialog(*user_, *default_, TransferDialog::StationTransfer(station_, true),
                              nullptr);
        running = &dialog;
        bool silenced = false, cancelled = false;
        const int shown = Run(dialog, nullptr, [&](TransferDialog& d) {
            const int position = d.progressBar()->value();
            if (!silenced && position >= kSilentFrom) {
                silenced = true;
                Control(*sim_, "silent on");
            }
            if (!cancelled && c.cancelAt >= 0 && position >= c.cancelAt) {
                cancelled = true;
                if (c.escape)
                    QTest::keyClick(&d, Qt::Key_Escape);
                else
                    d.cancelButton()->click();
            }
        });
        EXPECT_EQ(shown, QDialog::Rejected);

        const TransferResults& results = dialog.results();
        const std::size_t done = results.transferred();
        EXPECT_LT(done, rows.size());
        if (c.cancelAt >= 0 && c.cancelAt < kSilentFrom) {
            EXPECT_EQ(results.end, TransferEnd::Cancelled);
        } else if (c.cancelAt < 0) {
            EXPECT_EQ(results.end, TransferEnd::ConverterLost);
            // Progress is shown before a block is read, so the silence may begin before the
            // block that reached the position.
            EXPECT_GT(done, 0u);
        }
        ASSERT_EQ(texts_.size(), 1u) << "one report, no box per parameter";
        const std::string& report = texts_[0];
        EXPECT_FALSE(underTransfer_[0]);
        EXPECT_NE(
            report.find(results.end == TransferEnd::Cancelled ? "The transfer was cancelled."
                                                              : "The converter stopped answering."),
            std::string::npos)
            << report;
        EXPECT_NE(report.find(Format("%zu of 300 parameters were transferred.", done)),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("Not transferred: "), std::string::npos);
        const std::vector<ParameterRecord> after = Rows(kTable);
        for (std::size_t i = 0; i < dialog.entries().size(); ++i) {
            const ParameterRecord& r = after[dialog.entries()[i].row];
            EXPECT_EQ(r.currentValue, results.done[i] ? Spread(r) : before.at(r.code)) << r.code;
        }
    }
}

// The converter is lost during a transfer while its motor ran under line control: the report
// says that the motor may still be running; a motor at rest is not mentioned.
TEST_F(TransferDialogTest, AConverterLostWhileItsMotorRanSaysTheMotorMayStillRun) {
    const std::string warning =
        "The motor of station Pump (address 7) was running under line control. It may still "
        "be running on its last command";
    Control(*sim_, "silent on");
    for (const bool ran : {true, false}) {
        SCOPED_TRACE(ran ? "running" : "at rest");
        ConverterRunning = ran;
        ConverterUnderLineControl = true;
        texts_.clear();
        TransferDialog* running = nullptr;
        BoxAnswers boxes = Answers(running);
        TransferDialog dialog(*user_, *default_, TransferDialog::StationTransfer(station_, true),
                              nullptr);
        running = &dialog;
        Run(dialog);
        EXPECT_EQ(dialog.results().end, TransferEnd::ConverterLost);
        ASSERT_EQ(texts_.size(), 1u);
        EXPECT_EQ(texts_[0].find(warning) != std::string::npos, ran) << texts_[0];
    }
    ConverterRunning = false;
    ConverterUnderLineControl = false;
}

TEST_F(TransferDialogTest, ALineClosedDuringAnUploadIsReportedAndOnlyWhatWasReadIsStored) {
    SpreadSimValues();
    const std::map<std::string, std::string> before = CurrentValues();
    TransferDialog* running = nullptr;
    BoxAnswers boxes = Answers(running);
    TransferSettings settings = TransferDialog::StationTransfer(station_, true);
    settings.options.blockReads = false;
    TransferDialog dialog(*user_, *default_, settings, nullptr);
    running = &dialog;
    bool dropped = false;
    EXPECT_EQ(Run(dialog, nullptr,
                  [&](TransferDialog& d) {
                      if (!dropped && d.progressBar()->value() >= 6) {
                          dropped = true;
                          DropConnection();
                      }
                  }),
              QDialog::Rejected);

    const TransferResults& results = dialog.results();
    EXPECT_EQ(results.end, TransferEnd::LineClosed);
    std::size_t done = 0;
    const std::vector<ParameterRecord> rows = Rows(kTable);
    for (std::size_t i = 0; i < dialog.entries().size(); ++i) {
        const ParameterRecord& r = rows[dialog.entries()[i].row];
        if (results.done[i]) {
            ++done;
            EXPECT_EQ(r.currentValue, Spread(r)) << r.code;
        } else {
            EXPECT_EQ(r.currentValue, before.at(r.code)) << r.code;
        }
    }
    EXPECT_GE(done, 5u);
    EXPECT_LT(done, dialog.entries().size());
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_NE(texts_[0].find("The line was closed during the transfer: " + std::to_string(done) +
                             " of " + std::to_string(dialog.entries().size())),
              std::string::npos)
        << texts_[0];
}

}  // namespace
}  // namespace velmora
