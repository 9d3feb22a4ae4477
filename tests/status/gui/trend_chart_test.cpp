// SPDX-License-Identifier: GPL-3.0-or-later
// The trend chart: what it records and plots, pause and resume, the values ticked, the CSV.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QValueAxis>

#include <cmath>
#include <filesystem>

#include "base/text.h"
#include "status/TrendChart.h"
#include "status/monitor_csv.h"
#include "support/files.h"
#include "support/gui/box_answers.h"
#include "widgets/FileChooser.h"

namespace velmora {
namespace {

MonitorSample Sample(int second, std::uint16_t frequency) {
    MonitorSample s;
    s.time = std::chrono::system_clock::from_time_t(1'800'000'000) + std::chrono::seconds(second);
    s.image.statusRead = s.image.firstBlockRead = s.image.secondBlockRead = true;
    s.image.monitor[0] = frequency;
    return s;
}

TEST(TrendChart, RecordsTheLastTenMinutesOfWhatThePollRead) {
    TrendChart chart;
    // Output frequency and output current at first.
    EXPECT_TRUE(chart.plotted(0));
    EXPECT_TRUE(chart.plotted(5));
    EXPECT_FALSE(chart.plotted(1));

    chart.Add(Sample(0, 1000));
    chart.Add(Sample(1, 2000));
    MonitorSample partial = Sample(2, 3000);
    partial.image.secondBlockRead = false;  // not a complete reading: not recorded
    chart.Add(partial);
    EXPECT_EQ(chart.record().samples().size(), 2u);
    EXPECT_EQ(chart.PointCount(0), 2);

    // Paused, it records nothing; resumed, it goes on.
    chart.pauseButton()->click();
    EXPECT_TRUE(chart.paused());
    EXPECT_EQ(chart.pauseButton()->text(), "Resume");
    chart.Add(Sample(3, 3000));
    EXPECT_EQ(chart.PointCount(0), 2);
    chart.pauseButton()->click();
    chart.Add(Sample(4, 4000));
    EXPECT_EQ(chart.PointCount(0), 3);

    // A value ticked later shows what was recorded before; an unticked one goes.
    chart.valueList()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(chart.PointCount(1), 3);
    chart.valueList()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(chart.plotted(0));

    // Ten minutes on, the first samples have gone.
    chart.Add(Sample(601, 5000));
    EXPECT_EQ(chart.record().samples().size(), 3u);
    EXPECT_EQ(chart.PointCount(1), 3);

    test::ScratchDir dir("velmora-trend");
    const std::string path = (dir.path() / "trend.csv").string();
    ASSERT_TRUE(chart.Save(QString::fromStdString(path)).ok());
    EXPECT_EQ(test::ReadBytes(path),
              std::string(kUtf8ByteOrderMark) + MonitorCsv(chart.record().Copy()));
}

// Values of different units are not read against one scale: each unit has its own axis, titled
// with it, the first two left and right, with ticks at round steps.
TEST(TrendChart, EachUnitHasItsOwnAxisWithTicksAtRoundSteps) {
    TrendChart chart;
    chart.resize(700, 400);
    chart.show();
    for (int second = 0; second < 4; ++second) {
        MonitorSample s = Sample(second, static_cast<std::uint16_t>(930 + 930 * second));
        s.image.monitor[4] = static_cast<std::uint16_t>(380 + second);      // output voltage, V
        s.image.monitor[5] = static_cast<std::uint16_t>(93 + 93 * second);  // output current, A
        chart.Add(s);
    }
    auto shownAxes = [&] {
        std::vector<std::pair<QString, Qt::Alignment>> shown;
        for (QAbstractAxis* axis : chart.chart()->axes(Qt::Vertical))
            if (axis->isVisible()) shown.emplace_back(axis->titleText(), axis->alignment());
        return shown;
    };
    using Shown = std::vector<std::pair<QString, Qt::Alignment>>;
    EXPECT_EQ(shownAxes(), (Shown{{"Hz", Qt::AlignLeft}, {"A", Qt::AlignRight}}));

    // Frequency 9.30 .. 37.20 Hz and current 9.3 .. 37.2 A: every tick a multiple of a round
    // step, the lines inside the range.
    for (const QString unit : {"Hz", "A"}) {
        SCOPED_TRACE(unit.toStdString());
        QValueAxis* axis = chart.valueAxis(unit);
        ASSERT_NE(axis, nullptr);
        ASSERT_GE(axis->tickCount(), 2);
        const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
        const double scale = std::pow(10.0, std::floor(std::log10(step)));
        const double mantissa = step / scale;
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                    std::abs(mantissa - 5) < 1e-9)
            << step;
        EXPECT_NEAR(axis->min() / step, std::round(axis->min() / step), 1e-9);
        EXPECT_LE(axis->min(), 9.3);
        EXPECT_GE(axis->max(), 37.2);
    }

    // A third unit scales its line on an axis of its own that is not shown, and takes a side
    // once one comes free.
    chart.SetPlotted(4, true);
    ASSERT_NE(chart.valueAxis("V"), nullptr);
    EXPECT_EQ(shownAxes(), (Shown{{"Hz", Qt::AlignLeft}, {"A", Qt::AlignRight}}));
    EXPECT_GE(chart.valueAxis("V")->max(), 383);
    chart.SetPlotted(5, false);
    EXPECT_EQ(chart.valueAxis("A"), nullptr);
    EXPECT_EQ(shownAxes(), (Shown{{"Hz", Qt::AlignLeft}, {"V", Qt::AlignRight}}));
}

// No line is drawn across a time nobody looked: monitoring paused, or the chart paused.
TEST(TrendChart, LinesBreakWhereTheReadingsStopped) {
    TrendChart chart;
    chart.show();
    chart.Add(Sample(0, 1000));
    chart.Add(Sample(1, 1100));
    chart.Break();  // monitoring paused
    chart.Add(Sample(30, 1200));
    chart.Add(Sample(31, 1300));
    EXPECT_EQ(chart.LineCount(0), 2);
    EXPECT_EQ(chart.PointCount(0), 4);

    chart.SetPaused(true);
    chart.Add(Sample(40, 1400));
    chart.SetPaused(false);
    chart.Add(Sample(50, 1500));
    EXPECT_EQ(chart.LineCount(0), 3);
    EXPECT_EQ(chart.PointCount(0), 5);

    // A value ticked later breaks where the others do.
    chart.valueList()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(chart.LineCount(1), 3);
    // Ten minutes on, the first piece has gone, the rest go on.
    chart.Add(Sample(631, 1600));
    EXPECT_EQ(chart.LineCount(0), 2);
    EXPECT_EQ(chart.PointCount(0), 3);
    // The legend names each value once.
    int shown = 0;
    QApplication::processEvents();  // the legend lays out its markers
    for (QLegendMarker* marker : chart.chart()->legend()->markers())
        shown += marker->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 3);

    chart.Clear();
    chart.Add(Sample(700, 1700));
    EXPECT_EQ(chart.LineCount(0), 1);
    EXPECT_EQ(chart.PointCount(0), 1);
}

TEST(TrendChart, SaveAsCsvProposesANameAddsTheSuffixAndSaysWhere) {
    QMainWindow main;
    auto* chart = new TrendChart(&main);
    main.setCentralWidget(chart);
    main.show();
    chart->Add(Sample(0, 1000));
    test::ScratchDir dir("velmora-trend");
    const QString typed = QString::fromStdString((dir.path() / "trend").string());
    QString proposed;
    FileChooser::SetAnswer([&](const FileQuestion& q) {
        proposed = q.proposed;
        return typed;
    });
    chart->saveButton()->click();
    FileChooser::SetAnswer({});
    EXPECT_TRUE(proposed.endsWith(FileChooser::ProposedName("Trend", "csv")))
        << proposed.toStdString();
    const std::string path = (dir.path() / "trend.csv").string();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(test::ReadBytes(path),
              std::string(kUtf8ByteOrderMark) + MonitorCsv(chart->record().Copy()));
    EXPECT_EQ(main.statusBar()->currentMessage(), "Written: " + typed + ".csv");
}

}  // namespace
}  // namespace velmora
