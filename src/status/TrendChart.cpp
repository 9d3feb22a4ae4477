// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/TrendChart.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <limits>

#include "program/app_state.h"
#include "program/prompt.h"
#include "status/monitor_csv.h"
#include "widgets/FileChooser.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// Output frequency and output current.
constexpr int kPlottedAtFirst[] = {0, 5};

// Milliseconds since the epoch: the x coordinate of every point, which the date-time axis reads as
// a time.
qint64 Millis(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// The list item and the line's legend entry share this text, the unit in parentheses when the
// value has one, such as "(Hz)".
QString ValueLabel(const MonitorValue& value) {
    QString label = WindowText(std::string(value.labelKey).c_str());
    if (!value.unit.empty()) label += " (" + QString::fromStdString(std::string(value.unit)) + ")";
    return label;
}

// Wide enough that no word of a label is cut, and never narrower than 180 pixels.
int ValueListWidth(const QListWidget* list) {
    // With word wrap on, only the widest single word has to fit; the items are measured after they
    // are all added.
    constexpr int kValueListWidth = 180;
    int word = 0;
    for (int k = 0; k < list->count(); ++k)
        for (const QString& w : list->item(k)->text().split(' ', Qt::SkipEmptyParts))
            word = std::max(word, list->fontMetrics().horizontalAdvance(w));
    const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // The item's margins on both sides of the indicator and the text, and the list's frame.
    const int margins =
        6 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2 * list->frameWidth();
    // For example, a widest word of 150 pixels with a 13 pixel indicator, a 16 pixel scroll bar
    // and 20 pixels of margins gives 199; a narrower total is raised to 180.
    return std::max(kValueListWidth, word + indicator + scrollBar + margins);
}

}  // namespace

TrendChart::TrendChart(QWidget* parent)
    : QWidget(parent),
      chart_(new QChart),
      view_(new QChartView(chart_, this)),
      timeAxis_(new QDateTimeAxis),
      values_(new QListWidget(this)),
      pause_(new QPushButton(WindowText("ID_TREND_PAUSE"), this)),
      save_(new QPushButton(WindowText("ID_TREND_SAVE"), this)) {
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->legend()->setAlignment(Qt::AlignTop);
    QFont small = chart_->legend()->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    chart_->legend()->setFont(small);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    timeAxis_->setFormat("hh:mm:ss");
    timeAxis_->setTickCount(3);
    const QDateTime now = QDateTime::currentDateTime();
    // Before any sample arrives, the time axis shows a span of kTrendSpan minutes ending now.
    timeAxis_->setRange(now.addSecs(-60 * kTrendSpan.count()), now);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumSize(240, 200);

    // One checkable row per monitoring value, in the order of kMonitorValues: the row number is
    // the value's index everywhere below.
    for (std::size_t k = 0; k < kMonitorValues.size(); ++k) {
        auto* item = new QListWidgetItem(ValueLabel(kMonitorValues[k]), values_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Long labels wrap inside the list rather than hide behind a horizontal scroll bar or
    // widen the page beyond the window.
    values_->setWordWrap(true);
    values_->setTextElideMode(Qt::ElideNone);
    values_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    values_->setResizeMode(QListView::Adjust);
    values_->setFixedWidth(ValueListWidth(values_));
    // This must be connected before the default values are ticked: SetPlotted only sets the check
    // mark, and the plotting happens when itemChanged comes back.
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

// Samples are dropped while paused or when the record refuses them. Only ticked values get a point
// here; a value ticked later is filled from the record by Plot. The oldest sample still kept sets
// how far back each line is trimmed.
void TrendChart::Add(const MonitorSample& sample) {
    if (paused_ || !record_.Add(sample)) return;
    const bool beginsRun = record_.BeginsRun(record_.samples().size() - 1);
    const qint64 oldest = Millis(record_.samples().front().time);
    for (int k = 0; k < static_cast<int>(lines_.size()); ++k) {
        if (!plotted(k)) continue;
        AddPoint(k, sample, beginsRun);
        DropPoints(k, oldest);
    }
    FitAxes();
}

// The line is not drawn across the gap: AddPoint starts a new piece when the record reports that a
// sample begins a run.
void TrendChart::Break() {
    record_.Break();
}

void TrendChart::AddPoint(int value, const MonitorSample& sample, bool beginsRun) {
    const MonitorValue& v = kMonitorValues[static_cast<std::size_t>(value)];
    std::vector<QLineSeries*>& lines = lines_[static_cast<std::size_t>(value)];
    // A run that begins on an empty last piece, such as a freshly plotted value, reuses that piece
    // instead of opening another.
    if (beginsRun && lines.back()->count() > 0) {
        // A piece of its own, in the value's colour, without a legend entry of its own.
        auto* piece = new QLineSeries;
        piece->setName(lines.front()->name());
        chart_->addSeries(piece);
        piece->attachAxis(timeAxis_);
        piece->attachAxis(AxisFor(value));
        piece->setColor(lines.front()->color());
        for (QLegendMarker* marker : chart_->legend()->markers(piece))
            marker->setVisible(false);
        lines.push_back(piece);
    }
    // The y value is the sample's register converted by MonitorNumber.
    lines.back()->append(static_cast<qreal>(Millis(sample.time)),
                         MonitorNumber(v, *sample.image.Monitor(v.reg)));
}

// The pieces are in time order. Old points are cut from the front of each piece, and emptied
// pieces after the first are deleted. The first piece is kept even when empty, so the value still
// counts as plotted. Example: for pieces A (all old), B (partly old) and C, A is emptied and kept,
// B is trimmed, and the loop stops at B.
void TrendChart::DropPoints(int value, qint64 oldest) {
    std::vector<QLineSeries*>& lines = lines_[static_cast<std::size_t>(value)];
    for (std::size_t k = 0; k < lines.size();) {
        QLineSeries* line = lines[k];
        int drop = 0;
        while (drop < line->count() && line->at(drop).x() < oldest)
            ++drop;
        if (drop > 0) line->removePoints(0, drop);
        if (k > 0 && line->count() == 0) {
            chart_->removeSeries(line);
            delete line;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k));
            // After the erase, the next piece has moved into index k, so k is not advanced.
            continue;
        }
        if (line->count() > 0) break;  // the pieces after it are newer
        ++k;
    }
}

void TrendChart::FitAxes() {
    if (record_.samples().empty()) return;
    // The time recorded, at least a minute of it; once ten minutes are there they scroll by.
    const QDateTime latest = QDateTime::fromMSecsSinceEpoch(Millis(record_.samples().back().time));
    const QDateTime oldest = QDateTime::fromMSecsSinceEpoch(Millis(record_.samples().front().time));
    // For example, if the samples cover only 20 seconds, the axis still starts 60 seconds before
    // the latest one.
    timeAxis_->setRange(std::min(oldest, latest.addSecs(-60)), latest);
    for (const auto& [unit, axis] : valueAxes_) {
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        // Every series on this chart is a QLineSeries made here. An axis's range covers all the
        // pieces of every value that shares it.
        for (QAbstractSeries* series : chart_->series()) {
            if (!series->attachedAxes().contains(axis)) continue;
            for (const QPointF& p : static_cast<const QLineSeries*>(series)->points()) {
                low = std::min(low, p.y());
                high = std::max(high, p.y());
            }
        }
        // An axis whose lines have no points yet keeps its range.
        if (low > high) continue;
        const double room = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.05);
        // The values are never negative: the axis does not go below zero for them.
        axis->setRange(low >= 0 ? std::max(0.0, low - room) : low - room, high + room);
        // Ticks at round steps (1, 2 or 5 times a power of ten), the range widened to them.
        axis->applyNiceNumbers();
    }
}

// Each plotted value is reduced to its first piece, emptied. Unplotted values stay as they are.
void TrendChart::Clear() {
    record_.Clear();
    for (std::vector<QLineSeries*>& lines : lines_) {
        if (lines.empty()) continue;
        for (std::size_t k = 1; k < lines.size(); ++k) {
            chart_->removeSeries(lines[k]);
            delete lines[k];
        }
        lines.resize(1);
        lines.front()->clear();
    }
}

void TrendChart::SetPaused(bool paused) {
    // The record is broken only on the change to paused, so samples after resuming start a new
    // piece.
    if (paused && !paused_) record_.Break();
    paused_ = paused;
    pause_->setText(WindowText(paused ? "ID_TREND_RESUME" : "ID_TREND_PAUSE"));
}

// Plotted means the value has at least one piece, even an empty one. An index out of range counts
// as not plotted.
bool TrendChart::plotted(int value) const {
    return value >= 0 && value < static_cast<int>(lines_.size()) &&
           !lines_[static_cast<std::size_t>(value)].empty();
}

int TrendChart::PointCount(int value) const {
    int points = 0;
    if (plotted(value))
        for (const QLineSeries* line : lines_[static_cast<std::size_t>(value)])
            points += static_cast<int>(line->count());
    return points;
}

// An emptied first piece does not count as a line.
int TrendChart::LineCount(int value) const {
    int pieces = 0;
    if (plotted(value))
        for (const QLineSeries* line : lines_[static_cast<std::size_t>(value)])
            pieces += line->count() > 0 ? 1 : 0;
    return pieces;
}

void TrendChart::SetPlotted(int value, bool on) {
    // Asking for the state a value already has does nothing.
    if (value < 0 || value >= static_cast<int>(lines_.size()) || plotted(value) == on) return;
    QListWidgetItem* item = values_->item(value);
    // The check mark leads. When it disagrees, only the mark is set, and itemChanged brings the
    // call back through OnValueTicked. Then the mark agrees, and Plot or Unplot runs once.
    if (item && (item->checkState() == Qt::Checked) != on) {
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);  // comes back through itemChanged
        return;
    }
    if (on)
        Plot(value);
    else
        Unplot(value);
}

void TrendChart::OnValueTicked(QListWidgetItem* item) {
    const int value = values_->row(item);
    const bool on = item->checkState() == Qt::Checked;
    // itemChanged also fires for changes other than the check mark. Comparing with plotted() keeps
    // those from plotting twice.
    if (plotted(value) != on) SetPlotted(value, on);
}

// The first piece carries the legend entry, and later pieces copy its name and colour. Replaying
// the record with BeginsRun rebuilds the same breaks that Add would have made.
void TrendChart::Plot(int value) {
    auto* line = new QLineSeries;
    line->setName(ValueLabel(kMonitorValues[static_cast<std::size_t>(value)]));
    chart_->addSeries(line);
    line->attachAxis(timeAxis_);
    line->attachAxis(AxisFor(value));
    lines_[static_cast<std::size_t>(value)].push_back(line);
    // What was recorded before the value was ticked is plotted too.
    const std::deque<MonitorSample>& samples = record_.samples();
    for (std::size_t k = 0; k < samples.size(); ++k)
        AddPoint(value, samples[k], record_.BeginsRun(k));
    FitAxes();
}

void TrendChart::Unplot(int value) {
    for (QLineSeries* line : lines_[static_cast<std::size_t>(value)]) {
        chart_->removeSeries(line);
        delete line;
    }
    // An empty vector is what makes plotted() false. The unused axes are found from the chart's
    // remaining series, so they are dropped only after the lines are removed.
    lines_[static_cast<std::size_t>(value)].clear();
    DropUnusedAxes();
    FitAxes();
}

QValueAxis* TrendChart::valueAxis(const QString& unit) const {
    for (const auto& [u, axis] : valueAxes_)
        if (u == unit) return axis;
    return nullptr;
}

// One axis per unit, shared by every value with that unit. A new axis takes the left side if no
// visible axis holds it, otherwise the right. When both sides are taken, it is hidden but still
// scales its lines. Its range stays 0 to 1 until FitAxes sees points.
QValueAxis* TrendChart::AxisFor(int value) {
    const MonitorValue& v = kMonitorValues[static_cast<std::size_t>(value)];
    const QString unit = QString::fromUtf8(v.unit.data(), static_cast<int>(v.unit.size()));
    if (QValueAxis* axis = valueAxis(unit)) return axis;
    bool left = false, right = false;
    for (const auto& [u, axis] : valueAxes_) {
        if (!axis->isVisible()) continue;
        (axis->alignment() == Qt::AlignLeft ? left : right) = true;
    }
    auto* axis = new QValueAxis;
    axis->setTitleText(unit);
    axis->setLabelFormat("%g");
    chart_->addAxis(axis, !left ? Qt::AlignLeft : Qt::AlignRight);
    // Lines of a third unit keep a scale of their own; two axes are all a chart can show.
    axis->setVisible(!left || !right);
    axis->setRange(0, 1);
    valueAxes_.emplace_back(unit, axis);
    return axis;
}

// The series list is taken once, after Unplot has removed its lines, and an axis that none of them
// uses is deleted.
void TrendChart::DropUnusedAxes() {
    const QList<QAbstractSeries*> series = chart_->series();
    for (auto it = valueAxes_.begin(); it != valueAxes_.end();) {
        QValueAxis* axis = it->second;
        if (std::any_of(series.begin(), series.end(),
                        [axis](QAbstractSeries* s) { return s->attachedAxes().contains(axis); })) {
            ++it;
            continue;
        }
        chart_->removeAxis(axis);
        delete axis;
        it = valueAxes_.erase(it);
    }
    // A unit waiting without a visible axis takes the side that came free.
    for (auto& [u, axis] : valueAxes_) {
        if (axis->isVisible()) continue;
        // The sides are counted again for each hidden axis, since one moved before it may have
        // taken the free side.
        bool left = false, right = false;
        for (const auto& [u2, other] : valueAxes_)
            if (other->isVisible()) (other->alignment() == Qt::AlignLeft ? left : right) = true;
        if (left && right) break;
        // The axis is removed and added again to change its side. Its series are collected first
        // and attached again afterwards.
        QList<QAbstractSeries*> attached;
        for (QAbstractSeries* s : series)
            if (s->attachedAxes().contains(axis)) attached.push_back(s);
        chart_->removeAxis(axis);
        chart_->addAxis(axis, !left ? Qt::AlignLeft : Qt::AlignRight);
        for (QAbstractSeries* s : attached)
            s->attachAxis(axis);
        axis->setVisible(true);
    }
}

Status TrendChart::Save(const QString& path) const {
    // The file is written from a copy of the record, not from the drawn lines.
    return SaveMonitorCsv(path.toStdString(), record_.Copy());
}

void TrendChart::SaveAs() {
    const std::string station = AppState::Get().Selected().node;
    // The suggested name is the selected station's node, or "Trend" when none is selected.
    const QString path = FileChooser::AskSave(
        this, WindowText("ID_TREND_SAVE"), WindowText("ID_TREND_FILES"), "csv",
        station.empty() ? QStringLiteral("Trend") : QString::fromStdString(station));
    // An empty path means the chooser was cancelled, and nothing is written.
    if (path.isEmpty()) return;
    if (Status saved = Save(path); !saved) {
        // The error text from the save replaces %s in the message.
        ShowError(WindowText("ID_TREND_SAVE_FAILED")
                      .replace("%s", QString::fromStdString(saved.error()))
                      .toStdString());
        return;
    }
    ShowFileWritten(this, path);
}

}  // namespace velmora
