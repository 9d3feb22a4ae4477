// SPDX-License-Identifier: GPL-3.0-or-later
// The Line Traffic window against the simulator: it holds every exchange of an upload made
// while it is open, is fed from the line's ring on its timer, filters, pauses, clears, saves,
// and shows the counts per address.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "comm/line_traffic.h"
#include "program/app_state.h"
#include "stations/station_context.h"
#include "support/gui/box_answers.h"
#include "widgets/FileChooser.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/WindowTexts.h"
#include "workflows/LineTrafficModel.h"
#include "workflows/LineTrafficWindow.h"
#include "workflows/TransferDialog.h"
#include "workflows/gui/transfer_window_fixture.h"

namespace velmora {
namespace {

using testing::BoxAnswers;
using testing::PressButton;

class LineTrafficWindowTest : public test::TransferWindowFixture {
  protected:
    static std::uint64_t LastSequence() {
        std::vector<ExchangeRecord> all = TrafficRing().Since(0);
        return all.empty() ? 0 : all.back().sequence;
    }
    // Lets the window's timer run a few times; used where something must not happen.
    static void LetItRefresh() { QTest::qWait(3 * LineTrafficWindow::kRefreshMs); }
    // Waits for the window's timer to bring something about; a loaded machine may delay its
    // ticks.
    static bool Eventually(const std::function<bool()>& done) {
        return QTest::qWaitFor(done, 5000);
    }

    // The sequence numbers of what the window holds beyond `after`.
    static std::vector<std::uint64_t> Held(const LineTrafficWindow& window, std::uint64_t after) {
        std::vector<std::uint64_t> held;
        for (const ExchangeRecord* r : window.model()->shown())
            if (r->sequence > after) held.push_back(r->sequence);
        return held;
    }
};

TEST_F(LineTrafficWindowTest, HoldsEveryExchangeOfAnUploadMadeWhileItIsOpen) {
    LineTrafficWindow window;
    window.show();
    const std::uint64_t before = LastSequence();

    StationContext station;
    station.user = &*user_;
    station.factory = &*default_;
    station.table = kTable;
    station.address = kAddress;
    station.versions = {"01V03", "01V03", versions_};
    BoxAnswers boxes([](QWidget* box) {
        if (!qobject_cast<TransferDialog*>(box)) PressButton(box, "OK");
    });
    TransferDialog dialog(*user_, *default_, TransferDialog::StationTransfer(station, true));
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);

    std::vector<std::uint64_t> recorded;
    for (const ExchangeRecord& r : TrafficRing().Since(before))
        recorded.push_back(r.sequence);
    ASSERT_FALSE(recorded.empty());
    EXPECT_TRUE(Eventually([&] { return Held(window, before).size() >= recorded.size(); }));
    EXPECT_EQ(Held(window, before), recorded);
    // Every parameter's register was read (in blocks where registers follow each other), and
    // every read was answered.
    std::set<int> read;
    for (const ExchangeRecord* r : window.model()->shown())
        if (r->sequence > before && r->function() == kFunctionRead) {
            const int first = r->registerAddress();
            const int count = (r->request[4] << 8) | r->request[5];
            for (int k = 0; k < count; ++k)
                read.insert(first + k);
            EXPECT_EQ(r->verdict, Verdict::kAnswered);
        }
    for (const TransferEntry& e : dialog.entries())
        EXPECT_TRUE(read.count(e.reg)) << e.code;
    EXPECT_EQ(window.list()->model()->rowCount(), static_cast<int>(window.model()->shown().size()));
}

TEST_F(LineTrafficWindowTest, FedFromTheRingOnItsTimerFilteredPausedClearedAndSaved) {
    ASSERT_TRUE(EchoTest(kAddress));
    LineTrafficWindow window;
    window.show();
    const std::uint64_t before = LastSequence();

    // Exchanges made while the window thread is busy reach the list at its next refresh.
    ModbusRequest read = ModbusRequest::Read(kAddress, kRegModelCode, 1);
    ASSERT_TRUE(Exchange(read).ok(read));
    EXPECT_FALSE(EchoTest(kAddress + 1));  // nobody there
    ASSERT_TRUE(Exchange(read).ok(read));
    EXPECT_TRUE(Held(window, before).empty());
    ASSERT_TRUE(Eventually([&] { return Held(window, before).size() >= 3u; }));
    ASSERT_EQ(Held(window, before).size(), 3u);

    // The statistics table: a row per address, its requests and its answers.
    QTableWidget* stats = window.statistics();
    bool sawStation = false;
    for (int row = 0; row < stats->rowCount(); ++row) {
        if (stats->item(row, 0)->text() != QString::number(kAddress)) continue;
        sawStation = true;
        const AddressStatistics s = *TrafficStatistics().Of(kAddress);
        EXPECT_EQ(stats->item(row, 1)->text(), QString::number(s.requests));
        EXPECT_EQ(stats->item(row, 2)->text(), QString::number(s.count(Verdict::kAnswered)));
    }
    EXPECT_TRUE(sawStation);

    // Filters: by verdict, by address, and back to all.
    const int all = window.model()->rowCount();
    window.verdictFilter()->setCurrentIndex(
        window.verdictFilter()->findData(static_cast<int>(Verdict::kNoAnswer)));
    ASSERT_GE(window.model()->rowCount(), 1);
    for (const ExchangeRecord* r : window.model()->shown())
        EXPECT_EQ(r->verdict, Verdict::kNoAnswer);
    EXPECT_EQ(window.model()->data(window.model()->index(0, LineTrafficModel::kVerdict),
                                   Qt::ForegroundRole),
              QVariant(QBrush(Qt::red)));
    window.verdictFilter()->setCurrentIndex(0);
    window.addressFilter()->setValue(kAddress + 1);
    for (const ExchangeRecord* r : window.model()->shown())
        EXPECT_EQ(r->address(), kAddress + 1);
    window.addressFilter()->setValue(0);
    EXPECT_EQ(window.model()->rowCount(), all);

    // Paused, the list stays as it is; resumed, it catches up.
    window.pauseBox()->setChecked(true);
    ASSERT_TRUE(EchoTest(kAddress));
    LetItRefresh();
    EXPECT_EQ(Held(window, before).size(), 3u);
    window.pauseBox()->setChecked(false);
    EXPECT_TRUE(Eventually([&] { return Held(window, before).size() >= 4u; }));
    EXPECT_EQ(Held(window, before).size(), 4u);

    // Save as: one exchange a line, as the trace prints it.
    const std::string path = (dir_ / "traffic.txt").string();
    ASSERT_TRUE(window.SaveTo(QString::fromStdString(path)));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), window.model()->shown().size());
    EXPECT_EQ(lines.back(), FormatExchangeLine(*window.model()->shown().back()));

    // Through its button: a name typed without the suffix gets it, and the main window's status
    // bar names the file written.
    QMainWindow main;
    main.show();
    const QString typed = QString::fromStdString((dir_ / "traffic1").string());
    FileChooser::SetAnswer([&](const FileQuestion& q) {
        EXPECT_TRUE(q.proposed.endsWith(FileChooser::ProposedName("LineTraffic", "txt")));
        return typed;
    });
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    FileChooser::SetAnswer({});
    EXPECT_TRUE(std::filesystem::exists(dir_ / "traffic1.txt"));
    EXPECT_EQ(main.statusBar()->currentMessage(), "Written: " + typed + ".txt");

    // Clear empties the list and the ring alike.
    QTest::mouseClick(window.clearButton(), Qt::LeftButton);
    EXPECT_EQ(window.model()->rowCount(), 0);
    EXPECT_EQ(TrafficRing().size(), 0u);
    ASSERT_TRUE(EchoTest(kAddress));
    EXPECT_TRUE(Eventually([&] { return window.model()->rowCount() >= 1; }));
    EXPECT_EQ(window.model()->rowCount(), 1);
}

// At its default size the window shows what a technician reads first, in every language: the
// verdict of each exchange and every column of the statistics, each wide enough for its
// heading, with the longest answers of the line in the list.
TEST(LineTrafficWindowLayout, VerdictAndStatisticsFitTheDefaultSizeInEveryLanguage) {
    TrafficRing().Clear();
    TrafficStatistics().Reset();
    // A 125-register read answered, a check heard nothing, an exception, a spoilt answer.
    std::vector<std::uint8_t> longAnswer{0x01, 0x03, 250};
    longAnswer.resize(3 + 250 + 2, 0xA5);
    const auto now = std::chrono::system_clock::now();
    for (int k = 0; k < 40; ++k) {
        ExchangeRecord read;
        read.time = now;
        read.port = "COM12";
        read.request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x7D, 0x84, 0x2B};
        read.answer = longAnswer;
        read.firstByteUs = 2100;
        read.lastByteUs = 268400;
        read.verdict = Verdict::kAnswered;
        RecordExchange(read);
        ExchangeRecord check = read;
        check.request = {0x02, 0x08, 0x00, 0x00, 0x12, 0x34, 0xED, 0x7C};
        check.answer.clear();
        check.firstByteUs = check.lastByteUs = -1;
        check.verdict = Verdict::kWrongFunction;
        check.check = true;
        RecordExchange(check);
        ExchangeRecord exception = read;
        exception.request = {0x03, 0x06, 0x0C, 0x01, 0x00, 0x01, 0xD6, 0xDA};
        exception.answer = {0x03, 0x86, 0x02, 0x12, 0x34};
        exception.verdict = Verdict::kException;
        exception.exceptionCode = 2;
        RecordExchange(exception);
    }
    // A read kept back because its check went unanswered: never on the line.
    ExchangeRecord keptBack;
    keptBack.time = now;
    keptBack.port = "COM12";
    keptBack.request = {0x02, 0x03, 0x0C, 0x01, 0x00, 0x01, 0xD6, 0xAA};
    keptBack.verdict = Verdict::kWrongFunction;
    keptBack.notSent = true;
    RecordExchange(keptBack);

    const char* const files[] = {"Multi_eng.ini", "Multi_de.ini", "Multi_ch.ini"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        AppState::Get().SetLanguageFile(std::string(VELMORA_SOURCE_DIR) + "/data/language/" + file);
        LineTrafficWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.Refresh();
        QApplication::processEvents();

        QTableView* list = window.list();
        ASSERT_GT(list->model()->rowCount(), 0);
        const int verdictLeft = list->columnViewportPosition(LineTrafficModel::kVerdict);
        const int verdictWidth = list->columnWidth(LineTrafficModel::kVerdict);
        // The longest verdicts: a check and a request kept back, each marked as such.
        ExchangeRecord check;
        check.verdict = Verdict::kWrongFunction;
        check.check = true;
        QFont italic = list->font();
        italic.setItalic(true);
        const int widest = std::max(
            QFontMetrics(italic).horizontalAdvance(LineTrafficModel::VerdictText(check)),
            QFontMetrics(italic).horizontalAdvance(LineTrafficModel::VerdictText(keptBack)));
        // The row of the request kept back says so, as the saved line does.
        const int last = list->model()->rowCount() - 1;
        EXPECT_TRUE(list->model()
                        ->data(list->model()->index(last, LineTrafficModel::kVerdict))
                        .toString()
                        .endsWith(" (" + WindowText("ID_TRAFFIC_NOT_SENT") + ")"));
        EXPECT_NE(FormatExchangeLine(keptBack).find("not sent"), std::string::npos);
        EXPECT_GE(verdictLeft, 0);
        EXPECT_LE(verdictLeft + verdictWidth, list->viewport()->width());
        EXPECT_GE(verdictWidth, widest);
        // An answer longer than its column can be read whole.
        EXPECT_EQ(list->model()
                      ->data(list->model()->index(0, LineTrafficModel::kAnswer), Qt::ToolTipRole)
                      .toString()
                      .toStdString(),
                  HexBytes(longAnswer));

        QTableWidget* stats = window.statistics();
        ASSERT_GT(stats->rowCount(), 0);
        for (int c = 0; c < stats->columnCount(); ++c) {
            const QString heading = stats->horizontalHeaderItem(c)->text();
            SCOPED_TRACE(heading.toStdString());
            EXPECT_GE(stats->columnViewportPosition(c), 0);
            EXPECT_LE(stats->columnViewportPosition(c) + stats->columnWidth(c),
                      stats->viewport()->width());
            for (const QString& line : heading.split('\n'))
                EXPECT_GE(stats->columnWidth(c),
                          stats->horizontalHeader()->fontMetrics().horizontalAdvance(line));
        }
    }
    AppState::Get().SetLanguageFile("");
    TrafficRing().Clear();
    TrafficStatistics().Reset();
}

}  // namespace
}  // namespace velmora
