// SPDX-License-Identifier: GPL-3.0-or-later
// The program's file questions: the proposed name in the folder used last, the suffix of a name
// typed without one, and the status-bar note.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>
#include <QStatusBar>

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
    struct Case {
        FileQuestion::Kind kind;
        QString typed, suffix, path;
    };
    const Case cases[] = {
        {FileQuestion::Kind::Save, "/tmp/traffic1", "txt", "/tmp/traffic1.txt"},
        {FileQuestion::Kind::Save, "/tmp/traffic1.", "txt", "/tmp/traffic1.txt"},
        {FileQuestion::Kind::Save, "/tmp/trend.csv", "csv", "/tmp/trend.csv"},
        {FileQuestion::Kind::Save, "/tmp/trend.log", "csv", "/tmp/trend.log"},  // its own choice
        {FileQuestion::Kind::Open, "/tmp/pump", "kvp", "/tmp/pump"},  // an existing file as it is
    };
    for (const Case& c : cases) {
        answer_ = c.typed;
        FileQuestion q = Save("", c.suffix);
        q.kind = c.kind;
        EXPECT_EQ(FileChooser::Ask(nullptr, q), c.path) << c.typed.toStdString();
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
