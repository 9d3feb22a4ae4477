// SPDX-License-Identifier: GPL-3.0-or-later
// The station tree beside its view in a splitter, offscreen: the tree widens to show names whole
// as stations arrive, up to a third of the window.
#include <gtest/gtest.h>

#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include "stations/StationTree.h"
#include "stations/station_db_fixture.h"

namespace velmora {
namespace {

class StationTreeTest : public test::StationDbTest {
  protected:
    void Show(int windowWidth, int treeWidth = 140) {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        splitter_ = new QSplitter(Qt::Horizontal);
        tree_ = new StationTree(splitter_);
        splitter_->addWidget(new QWidget);
        layout->addWidget(splitter_);
        window_->resize(windowWidth, 400);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        splitter_->setSizes({treeWidth, windowWidth - treeWidth});
        tree_->SetRegistry(&*registry_);
    }
    // Adds a station as Add Slave, import and Connect and Upload do, and lets the tree follow.
    void AddStation(const std::string& name, const std::string& address) {
        Add(Station(name, versions_[0], "three phase_4.0kW", address));
        tree_->ApplyRegistryChanges();
        QCoreApplication::processEvents();
    }
    // True when the tree's part of the splitter holds its widest item whole.
    bool NamesWhole() const { return splitter_->sizes().value(0) >= tree_->NameWidth(); }

    std::unique_ptr<QWidget> window_;
    QSplitter* splitter_ = nullptr;
    StationTree* tree_ = nullptr;
};

TEST_F(StationTreeTest, WidensToTheLongestNameAsStationsArrive) {
    ASSERT_NO_FATAL_FAILURE(Show(900));
    AddStation("KVD7700_000", "1");
    AddStation("KVD7700_000123456789", "2");
    EXPECT_TRUE(NamesWhole()) << splitter_->sizes().value(0) << " < " << tree_->NameWidth();
    EXPECT_LE(splitter_->sizes().value(0), 900 / 3);
    for (QTreeWidgetItem* item : tree_->stationItems())
        EXPECT_EQ(item->toolTip(0), item->text(0));

    // What the operator widened stays.
    splitter_->setSizes({280, 620});
    const int widened = splitter_->sizes().value(0);
    AddStation("KVD7700_002", "3");
    EXPECT_EQ(splitter_->sizes().value(0), widened);
}

TEST_F(StationTreeTest, StopsAtAThirdOfTheWindow) {
    ASSERT_NO_FATAL_FAILURE(Show(360, 60));
    AddStation("KVD7700_000123456789", "1");
    EXPECT_EQ(splitter_->sizes().value(0), 120);
    EXPECT_EQ(tree_->stationItems().value(0)->toolTip(0), "KVD7700_000123456789");
}

}  // namespace
}  // namespace velmora
