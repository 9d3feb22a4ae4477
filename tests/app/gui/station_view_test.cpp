// SPDX-License-Identifier: GPL-3.0-or-later
// The station tree and the right-hand view: contents, selection, window titles, list layout,
// the change flags of the registry and the station context menu.
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdio>
#include <fstream>

#include "app/gui/main_window_fixture.h"
#include "base/text.h"
#include "program/commands.h"
#include "status/StatusPage.h"
#include "status/TrendChart.h"
#include "widgets/Icons.h"

namespace velmora::testing {
namespace {

class StationViewTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        AddStation("Pump", "01V03", "5");
        AddStation("Fan", "01V05", "7", "Cooling fan", "single phase_0.4kW");
        OpenMainWindow();
    }

    QStringList Row(int r) const {
        QStringList cells;
        for (int c = 0; c < view()->stationList()->columnCount(); ++c) {
            QTableWidgetItem* item = view()->stationList()->item(r, c);
            cells << (item ? item->text() : "<none>");
        }
        return cells;
    }
    // The parameter page consumes the selection and page notices at once; a plain page in its
    // place leaves them for the test to read.
    void WithoutParameterPage() { view()->SetPage(StationView::kParameterPage, new QWidget); }
    // The status page keeps StatusPageMonitoring and takes the status page notice itself; a
    // plain page in its place lets the test set and read them.
    void WithoutStatusPage() { view()->SetPage(StationView::kStatusPage, new QWidget); }
    bool ListShown() const { return !view()->stationList()->isHidden(); }
    bool SheetShown() const { return view()->sheet()->isVisibleTo(view()); }
};

TEST_F(StationViewTest, TreeAndListShowTheStationsInTableOrder) {
    QTreeWidgetItem* root = tree()->root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "Slave Info");
    EXPECT_TRUE(root->font(0).bold());
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(StationTree::ItemImage(root), kImageRoot);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "Pump");
    EXPECT_EQ(root->child(1)->text(0), "Fan");
    for (QTreeWidgetItem* station : tree()->stationItems()) {
        EXPECT_EQ(StationTree::ItemImage(station), kImageStation);
        EXPECT_FALSE(station->font(0).bold());
    }
    EXPECT_EQ(tree()->itemOfAddress(5), root->child(0));
    EXPECT_EQ(tree()->itemOfAddress(7), root->child(1));
    EXPECT_EQ(tree()->currentItem(), root);

    QTableWidget* list = view()->stationList();
    EXPECT_EQ(list->property("controlId").toInt(), StationView::kListId);
    QStringList headings;
    for (int c = 0; c < list->columnCount(); ++c)
        headings << list->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headings, (QStringList{"No.", "Slave Name", "Slave Address", "Firmware Version",
                                     "Power Capacity", "Parameter File", "Online/Offline", "Line",
                                     "Comment"}));
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(Row(0), (QStringList{"1", "Pump", "5", "01V03", "three phase_4.0kW", "Pump", "",
                                   "COM1  9600  N,8,1", "---"}));
    EXPECT_EQ(Row(1), (QStringList{"2", "Fan", "7", "01V05", "single phase_0.4kW", "Fan", "",
                                   "COM1  9600  N,8,1", "Cooling fan"}));
    EXPECT_EQ(list->item(0, 1)->textAlignment(), Qt::AlignCenter);
    EXPECT_TRUE(list->horizontalHeader()->sectionsMovable());
}

TEST_F(StationViewTest, ListColumnsShareA1000PixelListByTheirFixedParts) {
    QTableWidget* list = view()->stationList();
    // Whatever frame the style draws around the list, make its client area 1000 pixels wide.
    const int frame = list->width() - list->viewport()->width();
    StationView alone;
    alone.SetRegistry(registry_.get());
    alone.resize(1000 + frame + 40, 500);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    QTableWidget* sized = alone.stationList();
    ASSERT_EQ(sized->viewport()->width(), 1000);
    EXPECT_EQ(sized->geometry(), QRect(20, 20, 1000 + frame, 460));
    std::vector<int> widths;
    for (int c = 0; c < sized->columnCount(); ++c)
        widths.push_back(sized->horizontalHeader()->sectionSize(c));
    EXPECT_EQ(widths, (std::vector<int>{50, 100, 100, 100, 200, 100, 100, 125, 123}));

    // Smaller than the form: laid out at the form's size, never squeezed.
    alone.resize(300, 200);
    Eventually([&] { return alone.size() == QSize(300, 200); });
    EXPECT_EQ(sized->geometry(),
              QRect(20, 20, StationView::kFormWidth - 40, StationView::kFormHeight - 40));
}

TEST_F(StationViewTest, SelectionSwitchesTitleListAndSheet) {
    WithoutParameterPage();
    EXPECT_EQ(mainWindow_->windowTitle(), "Velmora KVD7700");
    EXPECT_TRUE(ListShown());
    EXPECT_FALSE(SheetShown());

    StationOnline = true;
    StationConfirmed = true;
    ConverterRunning = true;
    Select(StationItem("Pump"));
    EXPECT_EQ(mainWindow_->windowTitle(), "Velmora KVD7700 - Pump");
    EXPECT_FALSE(ListShown());
    EXPECT_TRUE(SheetShown());
    EXPECT_EQ(view()->sheet()->count(), 2);
    EXPECT_EQ(view()->sheet()->tabText(0), "Slave Function Codes");
    EXPECT_EQ(view()->sheet()->tabText(1), "Slave Status/Control");
    EXPECT_EQ(AppState::Get().Selected().table, "Pump_01V03");
    EXPECT_EQ(AppState::Get().Selected().address, "5");
    // A station is offline until the online check has identified it.
    EXPECT_FALSE(StationOnline);
    EXPECT_FALSE(StationConfirmed);
    EXPECT_FALSE(ConverterRunning);
    EXPECT_TRUE(StationSelectionChanged);

    Select(StationItem("Fan"));
    EXPECT_EQ(mainWindow_->windowTitle(), "Velmora KVD7700 - Fan");
    EXPECT_EQ(AppState::Get().Selected().table, "Fan_01V05");

    Select(tree()->root());
    EXPECT_EQ(mainWindow_->windowTitle(), "Velmora KVD7700");
    EXPECT_TRUE(ListShown());
    EXPECT_FALSE(SheetShown());
    EXPECT_EQ(AppState::Get().Selected().table, "Slave Info");
}

TEST_F(StationViewTest, TheActivePageIsTrackedOncePerChange) {
    WithoutParameterPage();
    WithoutStatusPage();
    Select(StationItem("Pump"));
    QTabWidget* sheet = view()->sheet();
    ASSERT_EQ(sheet->currentIndex(), StationView::kParameterPage);
    EXPECT_FALSE(StatusPageActive);

    // Each row: the page made active, then what the flags show after the next ticks.
    struct Step {
        int page;
        bool active, statusShown, parameterShown;
    };
    const Step kSteps[] = {
        {StationView::kStatusPage, true, true, false},
        {StationView::kStatusPage, true, false, false},  // no change, no new notice
        {StationView::kParameterPage, false, false, true},
        {StationView::kParameterPage, false, false, false},
    };
    for (const Step& s : kSteps) {
        StatusPageShown = false;
        ParameterPageShown = false;
        sheet->setCurrentIndex(s.page);
        // The tick that sees a change sets the active flag and the notice together.
        Eventually([&] { return StatusPageActive == s.active; });
        QTest::qWait(30);
        EXPECT_EQ(StatusPageActive.load(), s.active);
        EXPECT_EQ(StatusPageShown.load(), s.statusShown);
        EXPECT_EQ(ParameterPageShown.load(), s.parameterShown);
    }

    // A page put in later takes the tab and its label.
    auto* page = new QWidget;
    view()->SetPage(StationView::kStatusPage, page);
    EXPECT_EQ(view()->page(StationView::kStatusPage), page);
    EXPECT_EQ(sheet->tabText(StationView::kStatusPage), "Slave Status/Control");
    EXPECT_EQ(sheet->count(), 2);
}

// The longest texts are German: in every language the status page fits a maximised window of
// 1280 x 800 without a horizontal scroll bar, and no label of "Values to plot" is cut.
TEST_F(StationViewTest, TheStatusPageFitsA1280By800WindowInEveryLanguage) {
    for (const char* file : {"Multi_eng.ini", "Multi_de.ini", "Multi_ch.ini"}) {
        SCOPED_TRACE(file);
        SetPromptSink(nullptr);
        prompts_.reset();
        mainWindow_.reset();
        AppState::Get().SetLanguageFile(std::string(VELMORA_SOURCE_DIR) + "/data/language/" + file);
        ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
        mainWindow_->resize(1280, 800);
        Select(StationItem("Pump"));
        view()->sheet()->setCurrentIndex(StationView::kStatusPage);
        auto* page = qobject_cast<StatusPage*>(view()->sheet()->currentWidget());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(Eventually([&] { return page->isVisible(); }));
        Settle();  // the layouts settle

        auto* scroll = page->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
            << page->width() << " < " << scroll->widget()->minimumSizeHint().width();

        // Each label wrapped into the room its item gives the text, as the list draws it.
        QListWidget* list = page->trend()->valueList();
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        for (int k = 0; k < list->count(); ++k) {
            QListWidgetItem* item = list->item(k);
            list->scrollToItem(item);
            QStyleOptionViewItem option;
            option.initFrom(list->viewport());
            option.rect = list->visualItemRect(item).intersected(list->viewport()->rect());
            option.features = QStyleOptionViewItem::HasDisplay |
                              QStyleOptionViewItem::HasCheckIndicator |
                              QStyleOptionViewItem::WrapText;
            option.text = item->text();
            const QRect room =
                list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
            const QRect needed = list->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1000),
                                                                  Qt::TextWordWrap, item->text());
            EXPECT_LE(needed.width(), room.width()) << item->text().toStdString();
            EXPECT_LE(needed.height(), room.height()) << item->text().toStdString();
        }
    }
}

TEST_F(StationViewTest, ColumnSixShowsTheLastSelectedStationWhileTheLineIsUp) {
    WithoutStatusPage();
    Select(StationItem("Fan"));
    Select(tree()->root());
    NetworkConnected = true;
    EXPECT_TRUE(Eventually([&] { return Row(1)[6] == "Offline"; }));
    EXPECT_EQ(Row(0)[6], "");
    StationOnline = true;
    EXPECT_TRUE(Eventually([&] { return Row(1)[6] == "Online"; }));

    // While the status page polls by itself, timer 3 leaves the column alone; a rebuild of the
    // list still shows the state as it is.
    StatusPageMonitoring = true;
    StationOnline = false;
    Settle();
    EXPECT_EQ(Row(1)[6], "Online");
    registry_->StationListChanged = true;
    EXPECT_TRUE(Eventually([&] { return Row(1)[6] == "Offline"; }));
    StatusPageMonitoring = false;

    // The first tick after the line went down clears the column.
    StationOnline = true;
    EXPECT_TRUE(Eventually([&] { return Row(1)[6] == "Online"; }));
    NetworkConnected = false;
    EXPECT_TRUE(Eventually([&] { return Row(1)[6] == ""; }));
}

TEST_F(StationViewTest, TheOnlineCheckHookRunsWhileTheLineIsUpAndHearsWhenItCloses) {
    WithoutStatusPage();
    int ticks = 0, closed = 0;
    view()->SetOnlineCheck({[&] { ++ticks; }, [&] { ++closed; }});
    Settle();
    EXPECT_EQ(ticks, 0);
    NetworkConnected = true;
    EXPECT_TRUE(Eventually([&] { return ticks > 0; }));
    StatusPageMonitoring = true;
    const int before = ticks;
    Settle();
    EXPECT_EQ(ticks, before);
    StatusPageMonitoring = false;
    NetworkConnected = false;
    EXPECT_TRUE(Eventually([&] { return closed > 0; }));
    Settle();
    EXPECT_EQ(closed, 1);
    view()->SetOnlineCheck({});
}

TEST_F(StationViewTest, AddedAndDeletedStationsReachTreeAndList) {
    Status added =
        registry_->AddStation({"Mixer", "02V01", "three phase_1.5kW", "9", "", {}, std::nullopt});
    ASSERT_TRUE(added.ok()) << added.error();
    mainWindow_->ApplyRegistryChanges();
    Eventually([&] { return view()->stationList()->rowCount() == 3; });
    QTreeWidgetItem* mixer = StationItem("Mixer");
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(tree()->currentItem(), mixer);
    EXPECT_EQ(tree()->itemOfAddress(9), mixer);
    EXPECT_EQ(StationTree::ItemImage(mixer), kImageStation);
    EXPECT_EQ(mainWindow_->windowTitle(), "Velmora KVD7700 - Mixer");
    ASSERT_EQ(view()->stationList()->rowCount(), 3);
    EXPECT_EQ(Row(2)[1], "Mixer");

    // Delete from the context menu of the item, answered Yes.
    BoxAnswers boxes([](QWidget* box) { Press(box, "Yes"); });
    QTreeWidgetItem* pump = StationItem("Pump");
    ASSERT_TRUE(RightClick(LabelPoint(pump), [](QMenu* menu) {
        for (QAction* entry : menu->actions())
            if (entry->data().toInt() == kCmdDeleteSlave) {
                EXPECT_EQ(entry->text(), "Delete Slave...");
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
                return;
            }
        ADD_FAILURE() << "no Delete entry";
    }));
    Eventually([&] { return view()->stationList()->rowCount() == 2; });
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(StationItem("Pump"), nullptr);
    EXPECT_EQ(tree()->itemOfAddress(5), nullptr);
    EXPECT_EQ(tree()->currentItem(), tree()->root());
    EXPECT_EQ(mainWindow_->windowTitle(), "Velmora KVD7700");
    ASSERT_EQ(view()->stationList()->rowCount(), 2);
    EXPECT_EQ(Row(0)[0], "1");
    EXPECT_EQ(Row(0)[1], "Fan");
    Result<bool> table = UserDb().HasTable("Pump_01V03");
    ASSERT_TRUE(table.ok());
    EXPECT_FALSE(*table);
}

TEST_F(StationViewTest, OnlyARightClickOnAnItemSelectsItAndOpensTheMenu) {
    QTreeWidgetItem* fan = StationItem("Fan");
    const QRect row = tree()->visualItemRect(fan);
    // Beside the label, and below the last item: no menu, the selection stays.
    EXPECT_FALSE(RightClick(QPoint(tree()->viewport()->width() - 3, row.center().y())));
    EXPECT_FALSE(RightClick(QPoint(row.left() + 20, row.bottom() + 40)));
    EXPECT_EQ(tree()->currentItem(), tree()->root());

    EXPECT_TRUE(RightClick(LabelPoint(fan)));
    EXPECT_EQ(tree()->currentItem(), fan);
    EXPECT_TRUE(Eventually([&] { return mainWindow_->windowTitle() == "Velmora KVD7700 - Fan"; }));
}

// The resident memory of the process in KiB, from /proc.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// A plant: two hundred stations on seven lines, as many on each line as it carries.
TEST_F(MainWindowFixture, TwoHundredStationsOnSevenLinesFillTheTreeAndTheList) {
    constexpr int kStations = 200;
    {
        StationRegistry registry(UserDb(), DefaultDb());
        for (int i = 0; i < kStations; ++i) {
            NewStation s{Format("P%03d", i),
                         "01V03",
                         "three phase_4.0kW",
                         std::to_string(i % kMaxStations + 1),
                         "",
                         {},
                         std::nullopt};
            s.line = StationLine{Format("COM%d", 2 + i / kMaxStations), 19200, 1};
            Status added = registry.AddStation(s);
            ASSERT_TRUE(added.ok()) << s.name << ": " << added.error();
        }
        // The thirty-second on a line is refused, on every way in.
        NewStation extra{"Extra", "01V03", "three phase_4.0kW", "1", "", {}, StationLine{"COM2"}};
        EXPECT_FALSE(registry.AddStation(extra).ok());
    }
    const long before = ResidentKiB();
    OpenMainWindow();
    const long after = ResidentKiB();
    // What the window costs a station, for the record of the run.
    RecordProperty("window_kib_per_station", static_cast<int>((after - before) / kStations));
    std::printf("window with %d stations: %ld KiB more resident, %ld KiB a station\n", kStations,
                after - before, (after - before) / kStations);

    ASSERT_EQ(tree()->stationItems().size(), kStations);
    QTableWidget* list = view()->stationList();
    ASSERT_EQ(list->rowCount(), kStations);
    EXPECT_EQ(list->item(0, 1)->text(), "P000");
    EXPECT_EQ(list->item(0, 7)->text(), "COM2  19200  Even,8,1");
    EXPECT_EQ(list->item(kStations - 1, 1)->text(), "P199");
    EXPECT_EQ(list->item(kStations - 1, 7)->text(), "COM8  19200  Even,8,1");
    // The last one is reached and selected like the first.
    QTreeWidgetItem* last = StationItem("P199");
    ASSERT_NE(last, nullptr);
    tree()->setCurrentItem(last);
    EXPECT_TRUE(Eventually([&] { return AppState::Get().Selected().node == "P199"; }));
    EXPECT_EQ(AppState::Get().Selected().address, "14");
}

}  // namespace
}  // namespace velmora::testing
