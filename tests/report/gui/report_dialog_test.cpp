// SPDX-License-Identifier: GPL-3.0-or-later
// The Commissioning Report window: its preview of the station's report, the operator and the
// company kept for the next report, the period, and the PDF and HTML it saves.
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "filetools/gui/file_tools_fixture.h"
#include "program/shared_flags.h"
#include "report/ReportDialog.h"
#include "stations/station_snapshots.h"

namespace velmora::testing {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ReportDialogTest : public FileToolsWindowTest {
  protected:
    void SetUp() override {
        FileToolsWindowTest::SetUp();
        if (HasFatalFailure()) return;
        AddStation("Pump", "5");
        // Found at 10.0 s, left at 25.5 s.
        for (const char* value : {"10.0", "25.5"}) {
            Snapshot s;
            s.station = "Pump_01V03";
            s.kind = SnapshotKind::Upload;
            s.values = {{"b1.08", value}};
            ASSERT_TRUE(KeepSnapshot(UserDb(), s).ok());
        }
    }

    std::unique_ptr<ReportDialog> Open() {
        TransferSettings upload;
        upload.table = "Pump_01V03";
        upload.address = 5;
        return std::make_unique<ReportDialog>(UserDb(), DefaultDb(), "Pump", upload);
    }
};

TEST_F(ReportDialogTest, PreviewsTheReportAndSavesItAsPdfAndHtml) {
    std::unique_ptr<ReportDialog> dialog = Open();
    ASSERT_TRUE(dialog->report());
    ASSERT_EQ(dialog->report()->changes.size(), 1u);
    EXPECT_EQ(dialog->report()->changes[0].left, "25.5");
    const QString shown = dialog->preview()->toPlainText();
    EXPECT_TRUE(shown.contains("Commissioning Report")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Acceleration time 1"));
    // Off line there is no converter to read "as left" from.
    EXPECT_FALSE(dialog->readBox()->isEnabled());

    // Who makes the report is kept for the next one.
    dialog->operatorEdit()->setText("A. Tech");
    dialog->companyEdit()->setText("Plant Ltd");
    dialog->Update();
    EXPECT_EQ(dialog->report()->operatorName, "A. Tech");
    EXPECT_TRUE(dialog->preview()->toPlainText().contains("Plant Ltd"));
    dialog = Open();
    EXPECT_EQ(dialog->operatorEdit()->text(), "A. Tech");
    EXPECT_EQ(dialog->companyEdit()->text(), "Plant Ltd");

    const std::string pdf = Path("Pump.pdf"), html = Path("Pump.html");
    answers_ = {QString::fromStdString(pdf), QString::fromStdString(html)};
    dialog->savePdfButton()->click();
    dialog->saveHtmlButton()->click();
    ASSERT_EQ(questions_.size(), 2u);
    EXPECT_EQ(questions_[0].defaultSuffix, "pdf");
    // The station's name and the date, in the folder the chooser starts in.
    EXPECT_EQ(QFileInfo(questions_[0].proposed).fileName(),
              FileChooser::ProposedName("Pump", "pdf"));
    EXPECT_EQ(questions_[1].defaultSuffix, "html");
    const std::string command = "pdftotext -layout '" + pdf + "' '" + pdf + ".txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = ReadAll(pdf + ".txt");
    for (const char* part : {"Pump", "A. Tech", "b1.08", "25.5", "Page 1 of"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_NE(ReadAll(html).find("<td>Plant Ltd</td>"), std::string::npos);

    // A period that begins tomorrow has found nothing yet.
    dialog->sinceEdit()->setDate(QDate::currentDate().addDays(1));
    dialog->Update();
    EXPECT_TRUE(dialog->report()->changes.empty());
}

}  // namespace
}  // namespace velmora::testing
