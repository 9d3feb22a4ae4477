// SPDX-License-Identifier: GPL-3.0-or-later
// The trend chart of the status page: the monitoring values the operator ticks (output frequency
// and output current at first), the last ten minutes scrolling by as the poll reads them, pause
// and resume, and "Save as CSV…" for the recorded samples. It plots what the poll already read:
// no exchange of its own. Where the readings stopped for a while, the lines break: nothing is
// drawn across a time nobody looked.
#pragma once

#include <QWidget>

#include <array>
#include <vector>

#include "base/result.h"
#include "status/register_image.h"
#include "status/trend_record.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QValueAxis;

namespace velmora {

class TrendChart : public QWidget {
    Q_OBJECT
  public:
    explicit TrendChart(QWidget* parent = nullptr);

    // A complete reading of the poll: recorded and plotted, unless the chart is paused.
    void Add(const MonitorSample& sample);
    // Monitoring paused: the next reading begins a new piece of each line.
    void Break();
    // Paused, the chart stands still and records nothing; resumed, it goes on from the next
    // reading, on new pieces of its lines.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    // Forgets every sample (another converter is shown).
    void Clear();

    // The values plotted, by their position in kMonitorValues.
    void SetPlotted(int value, bool plotted);
    bool plotted(int value) const;

    const TrendRecord& record() const { return record_; }
    // Writes the recorded samples as CSV.
    Status Save(const QString& path) const;

    QChart* chart() const { return chart_; }
    // The value axis of a unit in use ("" for the values without a unit); nullptr when no value
    // of that unit is plotted. The first two units are shown, left and right, titled with the
    // unit; a further unit scales its lines on an axis that is not shown.
    QValueAxis* valueAxis(const QString& unit) const;
    QListWidget* valueList() const { return values_; }
    QPushButton* pauseButton() const { return pause_; }
    QPushButton* saveButton() const { return save_; }
    // The points of a plotted value's line (none for a value not plotted).
    int PointCount(int value) const;
    // The pieces its line is drawn in: one more after each gap (none while it has no point).
    int LineCount(int value) const;

  private:
    void OnValueTicked(QListWidgetItem* item);
    void SaveAs();
    void Plot(int value);
    void Unplot(int value);
    // Adds the sample's point to a plotted value's line, on a new piece when it begins a run.
    void AddPoint(int value, const MonitorSample& sample, bool beginsRun);
    // Removes the points older than `oldest` (ms since the epoch) and the pieces left empty.
    void DropPoints(int value, qint64 oldest);
    void FitAxes();
    // The axis of a value's unit, made and placed when the unit comes into use.
    QValueAxis* AxisFor(int value);
    // Removes the axes of units no plotted value uses any more.
    void DropUnusedAxes();

    TrendRecord record_;
    QChart* chart_;
    QChartView* view_;
    QDateTimeAxis* timeAxis_;
    // One value axis per unit in use, in the order the units came into use.
    std::vector<std::pair<QString, QValueAxis*>> valueAxes_;
    // The pieces of each plotted value's line, oldest first; the first carries the legend and
    // stays while the value is plotted. Empty: not plotted.
    std::array<std::vector<QLineSeries*>, kMonitorValues.size()> lines_{};
    QListWidget* values_;
    QPushButton* pause_;
    QPushButton* save_;
    bool paused_ = false;
};

}  // namespace velmora
