// SPDX-License-Identifier: GPL-3.0-or-later
// The exchanges the traffic window lists: a copy of what the line recorded, fed in batches from
// the ring, at most as many as the ring holds, filtered by station address and verdict.
#pragma once

#include <QAbstractTableModel>

#include <deque>
#include <optional>
#include <vector>

#include "comm/exchange_record.h"

namespace velmora {

class LineTrafficModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        kTime,
        kAddress,
        kFunction,
        kRegister,
        kRequest,
        kAnswer,
        kResponse,
        kVerdict,
        kColumnCount
    };

    explicit LineTrafficModel(QObject* parent = nullptr);

    // Adds records newer than those held; the oldest go beyond the ring's bound.
    void Append(std::vector<ExchangeRecord> records);
    void Clear();
    // Only exchanges with this station address (nullopt: all) and this verdict (nullopt: all).
    void SetFilter(std::optional<int> address, std::optional<Verdict> verdict);

    // All exchanges held, and those shown, oldest first.
    std::size_t heldCount() const { return held_.size(); }
    const std::deque<const ExchangeRecord*>& shown() const { return shown_; }

    // The text of a verdict in the language in use, with the mark of a check.
    static QString VerdictText(const ExchangeRecord& record);
    static QString VerdictText(Verdict verdict);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    bool Matches(const ExchangeRecord& record) const;
    void DropOldest(std::size_t count);

    // References into a deque stay valid while elements come and go at its ends.
    std::deque<ExchangeRecord> held_;
    std::deque<const ExchangeRecord*> shown_;
    std::optional<int> address_;
    std::optional<Verdict> verdict_;
};

}  // namespace velmora
