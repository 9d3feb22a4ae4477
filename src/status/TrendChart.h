// The trend chart of the status page: the monitoring values the operator ticks (output frequency
// and output current at first), the last ten minutes scrolling by as the poll reads them, pause
// and resume, and "Save as CSV…" for the recorded samples. It plots what the poll already read:
// no exchange of its own.
#pragma once

#include <QWidget>

#include <array>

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
    // Paused, the chart stands still and records nothing; resumed, it goes on from the next
    // reading.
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
    QListWidget* valueList() const { return values_; }
    QPushButton* pauseButton() const { return pause_; }
    QPushButton* saveButton() const { return save_; }
    // The points of a plotted value's line (none for a value not plotted).
    int PointCount(int value) const;

  private:
    void OnValueTicked(QListWidgetItem* item);
    void SaveAs();
    void Plot(int value);
    void Append(const MonitorSample& sample);
    void FitAxes();

    TrendRecord record_;
    QChart* chart_;
    QChartView* view_;
    QDateTimeAxis* timeAxis_;
    QValueAxis* valueAxis_;
    std::array<QLineSeries*, kMonitorValues.size()> series_{};  // null: not plotted
    QListWidget* values_;
    QPushButton* pause_;
    QPushButton* save_;
    bool paused_ = false;
};

}  // namespace velmora
