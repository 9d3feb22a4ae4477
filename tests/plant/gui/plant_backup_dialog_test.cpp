// SPDX-License-Identifier: GPL-3.0-or-later
// The Plant Backup window against two multi-drop simulators: a bar per line and a row per
// station, and Cancel, which still leaves the manifest of what was done.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>

#include "plant/PlantBackupDialog.h"
#include "plant/plant_fixture.h"
#include "program/shared_flags.h"

namespace velmora {
namespace {

class PlantBackupDialogTest : public test::PlantFixture {
  protected:
    // Runs the dialog; `whileOpen` is called on every tick of a 5 ms timer while it runs, and
    // the dialog is closed once the backup has ended.
    void Run(PlantBackupDialog& dialog,
             const std::function<void(PlantBackupDialog&)>& whileOpen = {}) {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!dialog.isVisible()) return;
            if (dialog.busy()) {
                transferWhileRunning_ = transferWhileRunning_ || TransferRunning;
                if (whileOpen) whileOpen(dialog);
                return;
            }
            dialog.closeButton()->click();
        });
        watch.start(5);
        dialog.exec();
    }
    QStringList Column(PlantBackupDialog& dialog, int column) {
        QStringList texts;
        for (int r = 0; r < dialog.resultList()->topLevelItemCount(); ++r)
            texts << dialog.resultList()->topLevelItem(r)->text(column);
        return texts;
    }

    bool transferWhileRunning_ = false;
};

TEST_F(PlantBackupDialogTest, ShowsABarPerLineAndARowPerStation) {
    PlantBackupDialog dialog(*user_, *default_, Plant(), QString::fromStdString(backup_));
    std::vector<int> seen(2, 0);
    Run(dialog, [&](PlantBackupDialog& d) {
        for (int l = 0; l < 2; ++l)
            seen[l] = std::max(seen[l], d.lineBar(l)->value());
    });
    EXPECT_TRUE(transferWhileRunning_);
    EXPECT_FALSE(TransferRunning.load());
    EXPECT_TRUE(dialog.result().complete());
    for (int l = 0; l < 2; ++l) {
        EXPECT_EQ(dialog.lineBar(l)->value(), dialog.lineBar(l)->maximum()) << l;
        EXPECT_GT(seen[l], 0) << l;  // it moved while the line was backed up
    }
    EXPECT_EQ(dialog.lineBar(0)->maximum(), 3 * dialog.lineBar(1)->maximum() / 2);
    QStringList names = Column(dialog, 0);
    names.sort();
    EXPECT_EQ(names, (QStringList{"A1", "A2", "A3", "B1", "B2"}));
    EXPECT_EQ(Column(dialog, 3), QStringList(5, "backed up"));
    EXPECT_TRUE(dialog.statusLine()->text().startsWith("5 of 5 stations backed up into "))
        << dialog.statusLine()->text().toStdString();
}

TEST_F(PlantBackupDialogTest, CancelEndsEveryLineAndLeavesTheManifestOfWhatWasDone) {
    PlantBackupDialog dialog(*user_, *default_, Plant(), QString::fromStdString(backup_));
    Run(dialog, [](PlantBackupDialog& d) {
        if (d.lineBar(0)->value() > 0 && d.cancelButton()->isEnabled()) d.cancelButton()->click();
    });
    const PlantBackupResult& r = dialog.result();
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.complete());
    ASSERT_TRUE(r.manifest.ok()) << r.manifest.error();
    EXPECT_TRUE(std::filesystem::exists(backup_ + "/" + kManifestName));
    EXPECT_EQ(dialog.resultList()->topLevelItemCount(), 5);
    EXPECT_TRUE(Column(dialog, 3).contains(QString(kBackupCancelled)));
    EXPECT_TRUE(dialog.statusLine()->text().contains("Cancelled"));
}

}  // namespace
}  // namespace velmora
