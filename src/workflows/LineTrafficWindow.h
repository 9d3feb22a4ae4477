// SPDX-License-Identifier: GPL-3.0-or-later
// "Line Traffic": what went over the line, exchange by exchange, and the counts per station
// address. The list is fed from the line's ring on a timer, never per exchange, and the window
// never holds the line, so it opens and closes at any time, connected or not.
#pragma once

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QTimer;

namespace velmora {

class LineTrafficModel;

class LineTrafficWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRefreshMs = 250;

    explicit LineTrafficWindow(QWidget* parent = nullptr);

    // Takes what the ring holds beyond what the list has, and the statistics, unless paused.
    void Refresh();
    // Empties the list and the line's ring; the statistics stay those since the line was opened.
    void Clear();
    // Writes the exchanges shown to a text file; false (with the reason shown) when it failed.
    bool SaveTo(const QString& path);

    LineTrafficModel* model() const { return model_; }
    QTableView* list() const { return list_; }
    QTableWidget* statistics() const { return statistics_; }
    QCheckBox* pauseBox() const { return pause_; }
    QSpinBox* addressFilter() const { return address_; }
    QComboBox* verdictFilter() const { return verdict_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* saveButton() const { return save_; }

  private:
    void FitColumns();
    void ApplyFilter();
    void RefreshStatistics();
    void OnSave();

    LineTrafficModel* model_;
    QTableView* list_;
    QTableWidget* statistics_;
    QCheckBox* pause_;
    QSpinBox* address_;
    QComboBox* verdict_;
    QPushButton* clear_;
    QPushButton* save_;
    QTimer* timer_;
    std::uint64_t lastSequence_ = 0;
};

}  // namespace velmora
