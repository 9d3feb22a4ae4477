// SPDX-License-Identifier: GPL-3.0-or-later
// The export in its windows: the format dialog, the save dialog of each format, the file
// written, and a typed ".xls" that would replace another file.
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "filetools/ExportDialog.h"
#include "filetools/gui/file_tools_fixture.h"
#include "filetools/parameter_file.h"

namespace velmora::testing {
namespace {

class ExportDialogTest : public FileToolsWindowTest {
  protected:
    void SetUp() override {
        FileToolsWindowTest::SetUp();
        if (HasFatalFailure()) return;
        AddStation("Pump", "5");
    }

    // Runs the Export command; `format` is clicked in the format dialog (none: Cancel), and every
    // message box is answered `boxAnswer`.
    using FormatButton = QRadioButton* (ExportDialog::*)() const;
    bool Export(FormatButton format, const QString& boxAnswer = "No") {
        BoxAnswers answers([&](QWidget* box) {
            if (auto* dialog = qobject_cast<ExportDialog*>(box)) {
                formatOnOpen_ = dialog->format();
                cancelHadFocus_ = dialog->focusWidget() == dialog->cancelButton();
                if (!format) {
                    QTimer::singleShot(0, dialog->cancelButton(), &QPushButton::click);
                    return;
                }
                (dialog->*format)()->click();
                QTimer::singleShot(0, dialog->exportButton(), &QPushButton::click);
                return;
            }
            boxes_.push_back(WindowText(box));
            PressButton(box, boxAnswer);
        });
        return ExportDialog::ExportStation(*registry_, UserDb(), "Pump", nullptr);
    }

    ExportFormat formatOnOpen_ = ExportFormat::Spreadsheet;
    bool cancelHadFocus_ = false;
    std::vector<std::string> boxes_;
};

TEST_F(ExportDialogTest, TheParameterFileIsProposedAndWrittenUnderTheStationsName) {
    QMainWindow main;  // whose status bar names the file written
    main.show();
    const std::string path = Path("Pump.kvp");
    answers_.push_back(QString::fromStdString(path));
    EXPECT_TRUE(Export(&ExportDialog::parameterFileButton));
    EXPECT_EQ(formatOnOpen_, ExportFormat::ParameterFile);
    EXPECT_TRUE(cancelHadFocus_);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].kind, FileQuestion::Kind::Save);
    EXPECT_EQ(questions_[0].title, "Export Parameter File");
    EXPECT_EQ(questions_[0].filter, "KVD7700 parameter file(*.kvp)");
    EXPECT_EQ(questions_[0].defaultSuffix, "kvp");
    EXPECT_EQ(QFileInfo(questions_[0].proposed).fileName(),
              FileChooser::ProposedName("Pump", "kvp"));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(main.statusBar()->currentMessage(), "Written: " + QString::fromStdString(path));

    Checked<ParameterFile> file = ReadParameterFile(path);
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file->name, "Pump");
    EXPECT_EQ(file->address, "5");
    const std::vector<ParameterRecord> rows = Rows("Pump_01V03");
    ASSERT_EQ(file->values.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(file->values[i], std::make_pair(rows[i].code, rows[i].currentValue));

    // The file exists now: the program asks before replacing it, and No leaves it as it was.
    test::WriteBytes(path, "kept");
    answers_.push_back(QString::fromStdString(path));
    EXPECT_FALSE(Export(&ExportDialog::parameterFileButton, "No"));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("Pump.kvp already exists."), std::string::npos) << boxes_[0];
    EXPECT_EQ(test::ReadBytes(path), "kept");
}

TEST_F(ExportDialogTest, TheSpreadsheetIsWrittenAsXlsxAndATypedXlsReplacesNothingUnasked) {
    answers_.push_back(QString::fromStdString(Path("Pump.xls")));
    EXPECT_TRUE(Export(&ExportDialog::spreadsheetButton));
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].filter, "Excel 2007 file(*.xlsx)");
    EXPECT_EQ(questions_[0].defaultSuffix, "xlsx");
    const std::string workbook = test::ReadBytes(Path("Pump.xlsx"));
    EXPECT_EQ(workbook.substr(0, 2), "PK");  // a zip container, as .xlsx files are
    EXPECT_FALSE(std::filesystem::exists(Path("Pump.xls")));
    EXPECT_TRUE(boxes_.empty());

    // Pump.xlsx exists now: "Pump.xls" again asks first, and No leaves the file as it was.
    test::WriteBytes(Path("Pump.xlsx"), "kept");
    answers_.push_back(QString::fromStdString(Path("Pump.xls")));
    EXPECT_FALSE(Export(&ExportDialog::spreadsheetButton, "No"));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("Pump.xlsx already exists."), std::string::npos) << boxes_[0];
    EXPECT_EQ(test::ReadBytes(Path("Pump.xlsx")), "kept");
    answers_.push_back(QString::fromStdString(Path("Pump.xls")));
    EXPECT_TRUE(Export(&ExportDialog::spreadsheetButton, "Yes"));
    EXPECT_EQ(test::ReadBytes(Path("Pump.xlsx")).substr(0, 2), "PK");
}

TEST_F(ExportDialogTest, CancelInEitherDialogWritesNothing) {
    EXPECT_FALSE(Export(nullptr));
    EXPECT_TRUE(questions_.empty());  // no save dialog after the format dialog's Cancel
    EXPECT_FALSE(Export(&ExportDialog::parameterFileButton));  // the save dialog cancelled
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(std::filesystem::exists(Path("Pump.kvp")));
}

}  // namespace
}  // namespace velmora::testing
