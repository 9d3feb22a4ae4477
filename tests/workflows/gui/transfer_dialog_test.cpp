// The transfer dialog against the simulator: the code and the progress step of each parameter,
// the stored values, the titles and completion texts, message 23 shown by the window while the
// worker waits, and a line closed in the middle of an upload.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include <map>

#include "comm/connection.h"
#include "data/param_value.h"
#include "pages/parameter_list.h"
#include "support/gui/box_answers.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/MessageDialog.h"
#include "workflows/TransferDialog.h"
#include "workflows/transfer_fixture.h"

namespace velmora {
namespace {

using testing::BoxAnswers;
using testing::PressButton;

class TransferDialogTest : public test::TransferFixture {
  protected:
    void SetUp() override {
        TransferFixture::SetUp();
        if (HasFatalFailure()) return;
        AppState::Get().SetLanguageFile("");  // the built-in English texts
        SetPromptSink(&boxes_);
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

    GuiPromptSink boxes_;
    StationContext station_;
    std::vector<std::string> texts_;
    std::vector<bool> underTransfer_;
};

TEST_F(TransferDialogTest, AnUploadShowsEachParameterAndStoresItsValue) {
    SpreadSimValues();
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
    // The dialog stopped the background polls; the caller resumes them.
    EXPECT_FALSE(NetworkConnected.load());
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_NE(texts_[0].find("Parameter file upload complete."), std::string::npos);
    EXPECT_FALSE(underTransfer_[0]) << "the completion text follows the closed dialog";
}

TEST_F(TransferDialogTest, AGroupDownloadWritesItsMembersOnly) {
    MakeGroup("G", {"b0.05", "b1.05", "E2.12"});
    SetField("b0.05", "Current_Value", Cell::Text("2.50"));
    SetField("b0.06", "Current_Value", Cell::Text("3.00"));
    SetField("E2.12", "Current_Value", Cell::Text("-0.5"));
    const int b006Before = SimRegister(*sim_, "b0.06");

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

TEST_F(TransferDialogTest, ASilentConverterGivesMessage23PerParameterWhileTheDialogWaits) {
    MakeGroup("G", {"b0.05", "b0.06", "b1.05"});
    Control(*sim_, "silent on");
    const std::map<std::string, std::string> before = CurrentValues();

    TransferDialog* running = nullptr;
    BoxAnswers boxes = Answers(running);
    TransferDialog dialog(*user_, *default_, TransferDialog::StationTransfer(station_, true, "G"),
                          nullptr);
    running = &dialog;
    ASSERT_EQ(Run(dialog), QDialog::Accepted);

    EXPECT_EQ(dialog.results().failed, 3u);
    ASSERT_EQ(texts_.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(texts_[i].find("Error occurs in data transmission."), std::string::npos);
        EXPECT_TRUE(underTransfer_[i]) << "message 23 stands over the running transfer";
    }
    EXPECT_NE(texts_[3].find("Cunstomer parameter group upload complete."), std::string::npos);
    EXPECT_FALSE(underTransfer_[3]);
    EXPECT_EQ(CurrentValues(), before);
}

TEST_F(TransferDialogTest, ALineClosedDuringAnUploadIsReportedAndOnlyWhatWasReadIsStored) {
    SpreadSimValues();
    const std::map<std::string, std::string> before = CurrentValues();
    TransferDialog* running = nullptr;
    BoxAnswers boxes = Answers(running);
    TransferDialog dialog(*user_, *default_, TransferDialog::StationTransfer(station_, true),
                          nullptr);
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
