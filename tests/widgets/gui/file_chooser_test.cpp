// SPDX-License-Identifier: GPL-3.0-or-later
// The program's file questions: the proposed name in the folder used last, the suffix of a name
// typed without one, and the status-bar note.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>

#include "support/gui/box_answers.h"
#include "widgets/FileChooser.h"

namespace velmora {
namespace {

class FileChooserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FileChooser::ForgetLastFolder();
        FileChooser::SetAnswer([this](const FileQuestion& q) {
            asked_.push_back(q);
            return answer_;
        });
    }
    void TearDown() override {
        FileChooser::SetAnswer({});
        FileChooser::ForgetLastFolder();
    }
    static FileQuestion Save(const QString& proposed, const QString& suffix) {
        FileQuestion q;
        q.kind = FileQuestion::Kind::Save;
        q.defaultSuffix = suffix;
        q.proposed = proposed;
        return q;
    }

    std::vector<FileQuestion> asked_;
    QString answer_;
};

TEST_F(FileChooserTest, ProposesStationAndDateInTheFolderUsedLast) {
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(FileChooser::ProposedName("Pump", "csv"), "Pump_" + today + ".csv");
    EXPECT_EQ(FileChooser::ProposedName("Pump_", "csv"), "Pump_" + today + ".csv");

    answer_ = "/data/site/Pump_first.kvp";
    EXPECT_EQ(FileChooser::Ask(nullptr, Save("Pump.kvp", "kvp")), answer_);
    // No folder used yet: the documents folder (or home), not the working directory, which is
    // the program directory when started from a menu.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString start = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    EXPECT_EQ(asked_.back().proposed, QDir(start).filePath("Pump.kvp"));
    EXPECT_EQ(FileChooser::LastFolder(), "/data/site");

    answer_.clear();  // cancelled: nothing chosen, the folder stays
    EXPECT_EQ(FileChooser::Ask(nullptr, Save("Fan.csv", "csv")), QString());
    EXPECT_EQ(asked_.back().proposed, QDir("/data/site").filePath("Fan.csv"));
    EXPECT_EQ(FileChooser::LastFolder(), "/data/site");
}

TEST_F(FileChooserTest, ASavedNameWithoutSuffixGetsIt) {
    QTemporaryDir dir;  // where no such files are yet
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + "/";
    struct Case {
        FileQuestion::Kind kind;
        QString typed, suffix, path;
    };
    const Case cases[] = {
        {FileQuestion::Kind::Save, "traffic1", "txt", "traffic1.txt"},
        {FileQuestion::Kind::Save, "traffic1.", "txt", "traffic1.txt"},
        {FileQuestion::Kind::Save, "trend.csv", "csv", "trend.csv"},
        {FileQuestion::Kind::Save, "trend.log", "csv", "trend.log"},  // its own choice
        {FileQuestion::Kind::Open, "pump", "kvp", "pump"},            // an existing file as it is
    };
    for (const Case& c : cases) {
        answer_ = d + c.typed;
        FileQuestion q = Save("", c.suffix);
        q.kind = c.kind;
        EXPECT_EQ(FileChooser::Ask(nullptr, q), d + c.path) << c.typed.toStdString();
    }
}

// Every save asks before it replaces a file, also when the name was typed without its suffix
// and the file with the suffix exists; No is the same as Cancel and leaves the file alone.
TEST_F(FileChooserTest, AnExistingFileIsReplacedOnlyWhenTheOperatorAgrees) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath("traffic1.txt");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const char* answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        std::string asked;
        testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
            asked = box->text().toStdString();
            EXPECT_TRUE(testing::PressButton(box, answer));
        });
        answer_ = dir.filePath("traffic1");
        const QString chosen = FileChooser::Ask(nullptr, Save("", "txt"));
        EXPECT_EQ(chosen, std::string(answer) == "Yes" ? existing : QString());
        EXPECT_NE(asked.find("traffic1.txt already exists."), std::string::npos) << asked;
    }
}

TEST(StatusNote, ReachesTheMainWindowFromAnyOfItsWindows) {
    QMainWindow main;
    auto* inner = new QWidget(&main);
    main.setCentralWidget(inner);
    main.show();
    ShowStatusNote(inner, "Written: /tmp/a.csv");
    EXPECT_EQ(main.statusBar()->currentMessage(), "Written: /tmp/a.csv");
    QWidget apart;  // a window of its own, such as Line Traffic
    ShowStatusNote(&apart, "Written: /tmp/b.txt");
    EXPECT_EQ(main.statusBar()->currentMessage(), "Written: /tmp/b.txt");
}

}  // namespace
}  // namespace velmora
