// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/LineTrafficModel.h"

#include <QBrush>
#include <QFont>

#include "comm/exchange_ring.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// Indexed by the numeric value of a Verdict, so the keys must stay in the enum's order;
// kVerdictCount bounds both this array and the window's loops over verdicts.
const char* const kVerdictKeys[kVerdictCount] = {
    "ID_TRAFFIC_ANSWERED",     "ID_TRAFFIC_EXCEPTION",     "ID_TRAFFIC_NO_ANSWER",
    "ID_TRAFFIC_CRC_ERROR",    "ID_TRAFFIC_WRONG_ADDRESS", "ID_TRAFFIC_WRONG_FUNCTION",
    "ID_TRAFFIC_WRONG_LENGTH", "ID_TRAFFIC_LINE_FAILURE",
};

// One heading key per Column, in the enum's order; headerData reads it with the section number as
// index.
const char* const kColumnKeys[LineTrafficModel::kColumnCount] = {
    "ID_TRAFFIC_TIME",    "ID_TRAFFIC_ADDRESS", "ID_TRAFFIC_FUNCTION", "ID_TRAFFIC_REGISTER",
    "ID_TRAFFIC_REQUEST", "ID_TRAFFIC_ANSWER",  "ID_TRAFFIC_RESPONSE", "ID_TRAFFIC_VERDICT",
};

// Upper-case hex, zero-padded to the given width: Hex(10, 2) gives "0A" and Hex(3, 4) gives
// "0003"; a value with more digits than the width is not cut.
QString Hex(int value, int digits) {
    return QString("%1").arg(value, digits, 16, QChar('0')).toUpper();
}

}  // namespace

LineTrafficModel::LineTrafficModel(QObject* parent) : QAbstractTableModel(parent) {}

QString LineTrafficModel::VerdictText(Verdict verdict) {
    return WindowText(kVerdictKeys[static_cast<int>(verdict)]);
}

// An exception adds its code after the verdict, so code 2 gives "<exception text> 2"; a check and
// a frame kept back each add a bracketed mark, in that order.
QString LineTrafficModel::VerdictText(const ExchangeRecord& record) {
    QString text = VerdictText(record.verdict);
    if (record.verdict == Verdict::kException) text += QString(" %1").arg(record.exceptionCode);
    if (record.check) text += " (" + WindowText("ID_TRAFFIC_CHECK") + ")";
    // Kept back because its check failed: the line never carried it.
    if (record.notSent) text += " (" + WindowText("ID_TRAFFIC_NOT_SENT") + ")";
    return text;
}

// An unset part of the filter lets every record through; when both parts are set, both must match.
bool LineTrafficModel::Matches(const ExchangeRecord& record) const {
    if (address_ && record.address() != *address_) return false;
    if (verdict_ && record.verdict != *verdict_) return false;
    return true;
}

// Both deques are oldest first, and shown_ points into held_ in the same order, so the shown rows
// that go form a run at the front; walking the count oldest held records finds its length.
void LineTrafficModel::DropOldest(std::size_t count) {
    std::size_t shownGone = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (shownGone < shown_.size() && shown_[shownGone] == &held_[i]) ++shownGone;
    // The view is told of the removed rows before the records they point to are destroyed; erasing
    // at the front of a deque leaves pointers to the remaining records valid.
    if (shownGone > 0) {
        beginRemoveRows({}, 0, static_cast<int>(shownGone) - 1);
        shown_.erase(shown_.begin(), shown_.begin() + static_cast<long>(shownGone));
        endRemoveRows();
    }
    // count never exceeds held_.size(): Append asks for total minus capacity only after cutting
    // the batch to at most the capacity.
    held_.erase(held_.begin(), held_.begin() + static_cast<long>(count));
}

void LineTrafficModel::Append(std::vector<ExchangeRecord> records) {
    if (records.empty()) return;
    // Batches may overlap what is held: with the newest held at sequence 40, a batch of 38 to 45
    // keeps 41 to 45, and a batch with nothing newer adds no row.
    if (!held_.empty()) {
        // Only what is newer than the newest held.
        const std::uint64_t last = held_.back().sequence;
        std::erase_if(records, [last](const ExchangeRecord& r) { return r.sequence <= last; });
    }
    // One batch larger than the ring's capacity keeps only its newest capacity records.
    if (records.size() > kExchangeRingCapacity)
        records.erase(records.begin(),
                      records.begin() + static_cast<long>(records.size() - kExchangeRingCapacity));
    const std::size_t total = held_.size() + records.size();
    // Room is made before adding: with capacity minus 2 held and 5 new records, total is capacity
    // plus 3, so the 3 oldest go along with their rows.
    if (total > kExchangeRingCapacity) DropOldest(total - kExchangeRingCapacity);

    // Rows are counted before any record moves in, because beginInsertRows must name the exact
    // range before the model changes; the filter cannot change between this count and the loop.
    std::size_t matching = 0;
    for (const ExchangeRecord& r : records)
        if (Matches(r)) ++matching;
    const int first = static_cast<int>(shown_.size());
    if (matching > 0) beginInsertRows({}, first, first + static_cast<int>(matching) - 1);
    for (ExchangeRecord& r : records) {
        // The pointer is taken after the push, and growth at the back of a deque keeps the
        // addresses of earlier records.
        held_.push_back(std::move(r));
        if (Matches(held_.back())) shown_.push_back(&held_.back());
    }
    if (matching > 0) endInsertRows();
}

void LineTrafficModel::Clear() {
    beginResetModel();
    shown_.clear();
    held_.clear();
    endResetModel();
}

// Resets instead of inserting or removing rows, rebuilding shown_ from every held record, oldest
// first.
void LineTrafficModel::SetFilter(std::optional<int> address, std::optional<Verdict> verdict) {
    beginResetModel();
    address_ = address;
    verdict_ = verdict;
    shown_.clear();
    for (const ExchangeRecord& r : held_)
        if (Matches(r)) shown_.push_back(&r);
    endResetModel();
}

int LineTrafficModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int LineTrafficModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// An invalid index or a row beyond shown_ gives an empty value.
QVariant LineTrafficModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(shown_.size())) return {};
    const ExchangeRecord& r = *shown_[static_cast<std::size_t>(index.row())];
    if (role == Qt::ForegroundRole) {
        // A failed exchange is red even when it was a check; only an answered check is grey.
        if (r.verdict != Verdict::kAnswered) return QBrush(Qt::red);
        if (r.check) return QBrush(Qt::darkGray);
        return {};
    }
    if (role == Qt::FontRole && r.check) {
        QFont font;
        font.setItalic(true);
        return font;
    }
    // The byte columns can be narrower than a long answer: hovering shows all of it.
    const bool bytes = index.column() == kRequest || index.column() == kAnswer;
    // Tooltips come only for the request and answer columns; any other role gives an empty value.
    if (role != Qt::DisplayRole && !(role == Qt::ToolTipRole && bytes)) return {};
    switch (index.column()) {
        case kTime:
            return QString::fromStdString(LocalTimeText(r.time));
        case kAddress:
            // Address, function, register and response time are negative when the exchange has
            // none, and show as "-".
            return r.address() < 0 ? QString("-") : QString::number(r.address());
        case kFunction:
            return r.function() < 0 ? QString("-") : Hex(r.function(), 2);
        case kRegister:
            return r.registerAddress() < 0 ? QString("-") : Hex(r.registerAddress(), 4);
        case kRequest:
            return QString::fromStdString(HexBytes(r.request));
        case kAnswer:
            return QString::fromStdString(HexBytes(r.answer));
        case kResponse:
            return r.lastByteUs < 0 ? QString("-")
                                    : QString::fromStdString(Milliseconds(r.lastByteUs));
        case kVerdict:
            return VerdictText(r);
        default:
            return {};
    }
}

// Only horizontal display headings inside the column range come from the texts; everything else
// goes to the base class.
QVariant LineTrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return WindowText(kColumnKeys[section]);
}

}  // namespace velmora
