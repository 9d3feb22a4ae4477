#include "status/TrendChart.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <limits>

#include "program/prompt.h"
#include "status/monitor_csv.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// Output frequency and output current.
constexpr int kPlottedAtFirst[] = {0, 5};

qint64 Millis(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

QString ValueLabel(const MonitorValue& value) {
    QString label = WindowText(std::string(value.labelKey).c_str());
    if (!value.unit.empty()) label += " (" + QString::fromStdString(std::string(value.unit)) + ")";
    return label;
}

}  // namespace

TrendChart::TrendChart(QWidget* parent)
    : QWidget(parent),
      chart_(new QChart),
      view_(new QChartView(chart_, this)),
      timeAxis_(new QDateTimeAxis),
      valueAxis_(new QValueAxis),
      values_(new QListWidget(this)),
      pause_(new QPushButton(WindowText("ID_TREND_PAUSE"), this)),
      save_(new QPushButton(WindowText("ID_TREND_SAVE"), this)) {
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    chart_->legend()->setAlignment(Qt::AlignTop);
    QFont small = chart_->legend()->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    chart_->legend()->setFont(small);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    timeAxis_->setFormat("hh:mm:ss");
    timeAxis_->setTickCount(3);
    const QDateTime now = QDateTime::currentDateTime();
    timeAxis_->setRange(now.addSecs(-60 * kTrendSpan.count()), now);
    valueAxis_->setRange(0, 1);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumSize(300, 200);

    for (std::size_t k = 0; k < kMonitorValues.size(); ++k) {
        auto* item = new QListWidgetItem(ValueLabel(kMonitorValues[k]), values_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    values_->setMinimumWidth(170);
    connect(values_, &QListWidget::itemChanged, this, &TrendChart::OnValueTicked);
    for (int k : kPlottedAtFirst)
        SetPlotted(k, true);
    connect(pause_, &QPushButton::clicked, this, [this] { SetPaused(!paused_); });
    connect(save_, &QPushButton::clicked, this, &TrendChart::SaveAs);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(WindowText("ID_TREND_VALUES"), this));
    side->addWidget(values_, 1);
    side->addWidget(pause_);
    side->addWidget(save_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 1);
    layout->addLayout(side);
}

void TrendChart::Add(const MonitorSample& sample) {
    if (!paused_ && record_.Add(sample)) Append(sample);
}

void TrendChart::Append(const MonitorSample& sample) {
    const qint64 oldest = Millis(record_.samples().front().time);
    for (std::size_t k = 0; k < series_.size(); ++k) {
        QLineSeries* series = series_[k];
        if (!series) continue;
        series->append(
            static_cast<qreal>(Millis(sample.time)),
            MonitorNumber(kMonitorValues[k], *sample.image.Monitor(kMonitorValues[k].reg)));
        int drop = 0;
        while (drop < series->count() && series->at(drop).x() < oldest)
            ++drop;
        if (drop > 0) series->removePoints(0, drop);
    }
    FitAxes();
}

void TrendChart::FitAxes() {
    if (record_.samples().empty()) return;
    // The time recorded, at least a minute of it; once ten minutes are there they scroll by.
    const QDateTime latest = QDateTime::fromMSecsSinceEpoch(Millis(record_.samples().back().time));
    const QDateTime oldest = QDateTime::fromMSecsSinceEpoch(Millis(record_.samples().front().time));
    timeAxis_->setRange(std::min(oldest, latest.addSecs(-60)), latest);
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (QLineSeries* series : series_) {
        if (!series) continue;
        for (const QPointF& p : series->points()) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
    }
    if (low > high) return;
    const double room = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.05);
    // The values are never negative: the axis does not go below zero for them.
    valueAxis_->setRange(low >= 0 ? std::max(0.0, low - room) : low - room, high + room);
}

void TrendChart::Clear() {
    record_.Clear();
    for (QLineSeries* series : series_)
        if (series) series->clear();
}

void TrendChart::SetPaused(bool paused) {
    paused_ = paused;
    pause_->setText(WindowText(paused ? "ID_TREND_RESUME" : "ID_TREND_PAUSE"));
}

bool TrendChart::plotted(int value) const {
    return value >= 0 && value < static_cast<int>(series_.size()) &&
           series_[static_cast<std::size_t>(value)] != nullptr;
}

int TrendChart::PointCount(int value) const {
    return plotted(value) ? static_cast<int>(series_[static_cast<std::size_t>(value)]->count()) : 0;
}

void TrendChart::SetPlotted(int value, bool on) {
    if (value < 0 || value >= static_cast<int>(series_.size()) || plotted(value) == on) return;
    QListWidgetItem* item = values_->item(value);
    if (item && (item->checkState() == Qt::Checked) != on) {
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);  // comes back through itemChanged
        return;
    }
    QLineSeries*& series = series_[static_cast<std::size_t>(value)];
    if (!on) {
        chart_->removeSeries(series);
        delete series;
        series = nullptr;
        FitAxes();
        return;
    }
    Plot(value);
}

void TrendChart::OnValueTicked(QListWidgetItem* item) {
    const int value = values_->row(item);
    const bool on = item->checkState() == Qt::Checked;
    if (plotted(value) != on) SetPlotted(value, on);
}

void TrendChart::Plot(int value) {
    const MonitorValue& v = kMonitorValues[static_cast<std::size_t>(value)];
    auto* series = new QLineSeries;
    series->setName(ValueLabel(v));
    // What was recorded before the value was ticked is plotted too.
    QList<QPointF> points;
    for (const MonitorSample& s : record_.samples())
        points.append(
            QPointF(static_cast<qreal>(Millis(s.time)), MonitorNumber(v, *s.image.Monitor(v.reg))));
    series->replace(points);
    chart_->addSeries(series);
    series->attachAxis(timeAxis_);
    series->attachAxis(valueAxis_);
    series_[static_cast<std::size_t>(value)] = series;
    FitAxes();
}

Status TrendChart::Save(const QString& path) const {
    return SaveMonitorCsv(path.toStdString(), record_.Copy());
}

void TrendChart::SaveAs() {
    const QString path = QFileDialog::getSaveFileName(this, WindowText("ID_TREND_SAVE"), QString(),
                                                      WindowText("ID_TREND_FILES"));
    if (path.isEmpty()) return;
    if (Status saved = Save(path); !saved)
        ShowError(WindowText("ID_TREND_SAVE_FAILED")
                      .replace("%s", QString::fromStdString(saved.error()))
                      .toStdString());
}

}  // namespace velmora
