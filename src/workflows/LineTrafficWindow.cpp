// SPDX-License-Identifier: GPL-3.0-or-later
#include "workflows/LineTrafficWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "comm/line_traffic.h"
#include "program/prompt.h"
#include "widgets/FileChooser.h"
#include "widgets/WindowTexts.h"
#include "workflows/LineTrafficModel.h"

namespace velmora {

namespace {

// The statistics table: the address, the request count, each verdict, the response times.
constexpr Verdict kStatisticsVerdicts[] = {
    Verdict::kAnswered,      Verdict::kNoAnswer,    Verdict::kCrcError,  Verdict::kWrongAddress,
    Verdict::kWrongFunction, Verdict::kWrongLength, Verdict::kException, Verdict::kLineFailure,
};
// Address, request count and response times, plus one column per listed verdict: 3 + 8 = 11
// columns, with the response times last.
constexpr int kStatisticsColumns = 3 + static_cast<int>(std::size(kStatisticsVerdicts));

// A heading on two lines, broken at the blank nearest its middle (none: one line), so that a
// all the count columns fit side by side.
QString TwoLines(QString heading) {
    // "Wrong address" has 13 characters, middle 6 and its one blank at 5, giving "Wrong" over
    // "address"; at equal distance the earlier blank stays, since only a strictly nearer one
    // replaces it.
    const int middle = static_cast<int>(heading.size()) / 2;
    int best = -1;
    for (int i = 0; i < heading.size(); ++i)
        if (heading[i] == ' ' && (best < 0 || std::abs(i - middle) < std::abs(best - middle)))
            best = i;
    if (best >= 0) heading[best] = '\n';
    return heading;
}

// Width of the widest line of a text.
int WidestLine(const QFontMetrics& metrics, const QString& text) {
    // Used for a heading that TwoLines has broken, whose width is that of its longer line.
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The widest verdict the list shows: any verdict with an exception code and the mark of a check.
QString WidestVerdict(const QFontMetrics& metrics) {
    QString widest;
    // Each verdict once with the check mark and once with the not-sent mark; code 255 gives an
    // exception three digits. These records are only measured and never reach the list.
    for (int v = 0; v < kVerdictCount; ++v)
        for (bool check : {true, false}) {
            ExchangeRecord r;
            r.verdict = static_cast<Verdict>(v);
            r.exceptionCode = 255;
            r.check = check;
            r.notSent = !check;
            const QString text = LineTrafficModel::VerdictText(r);
            if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) widest = text;
        }
    return widest;
}

}  // namespace

LineTrafficWindow::LineTrafficWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(new LineTrafficModel(this)),
      list_(new QTableView(this)),
      statistics_(new QTableWidget(0, kStatisticsColumns, this)),
      pause_(new QCheckBox(WindowText("ID_TRAFFIC_PAUSE"), this)),
      address_(new QSpinBox(this)),
      verdict_(new QComboBox(this)),
      clear_(new QPushButton(WindowText("ID_TRAFFIC_CLEAR"), this)),
      save_(new QPushButton(WindowText("ID_TRAFFIC_SAVE"), this)),
      timer_(new QTimer(this)) {
    setWindowTitle(WindowText("ID_TRAFFIC_TITLE"));
    resize(980, 640);

    // Addresses 1 to 247 filter the list; 0 shows the "all" text, and ApplyFilter turns it into no
    // address filter.
    address_->setRange(0, 247);
    address_->setSpecialValueText(WindowText("ID_TRAFFIC_ALL"));
    // Item data -1 stands for all verdicts; every other item carries its verdict's numeric value,
    // which ApplyFilter casts back.
    verdict_->addItem(WindowText("ID_TRAFFIC_ALL"), -1);
    for (int v = 0; v < kVerdictCount; ++v)
        verdict_->addItem(LineTrafficModel::VerdictText(static_cast<Verdict>(v)), v);

    auto* controls = new QHBoxLayout;
    controls->addWidget(pause_);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(WindowText("ID_TRAFFIC_ADDRESS"), this));
    controls->addWidget(address_);
    controls->addWidget(new QLabel(WindowText("ID_TRAFFIC_VERDICT"), this));
    controls->addWidget(verdict_);
    controls->addStretch(1);
    controls->addWidget(clear_);
    controls->addWidget(save_);

    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->setVisible(false);
    // Rows slightly taller than one line of text, with word wrap off, so each exchange takes one
    // line.
    list_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    list_->setWordWrap(false);
    // Runs after setModel, because the column headings are read from the model.
    FitColumns();

    auto* exchanges = new QGroupBox(WindowText("ID_TRAFFIC_EXCHANGES"), this);
    (new QVBoxLayout(exchanges))->addWidget(list_);
    auto* counts = new QGroupBox(WindowText("ID_TRAFFIC_STATISTICS"), this);
    (new QVBoxLayout(counts))->addWidget(statistics_);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(exchanges);
    splitter->addWidget(counts);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(splitter, 1);

    connect(address_, &QSpinBox::valueChanged, this, &LineTrafficWindow::ApplyFilter);
    connect(verdict_, &QComboBox::currentIndexChanged, this, &LineTrafficWindow::ApplyFilter);
    // Leaving pause fetches what came meanwhile at once, instead of waiting for the next tick.
    connect(pause_, &QCheckBox::toggled, this, [this](bool paused) {
        if (!paused) Refresh();
    });
    connect(clear_, &QPushButton::clicked, this, &LineTrafficWindow::Clear);
    connect(save_, &QPushButton::clicked, this, &LineTrafficWindow::OnSave);
    connect(timer_, &QTimer::timeout, this, &LineTrafficWindow::Refresh);
    // Refresh runs every kRefreshMs while the window exists; the call after it fills the list
    // without waiting for the first tick.
    timer_->start(kRefreshMs);
    Refresh();
}

void LineTrafficWindow::FitColumns() {
    // Each column as wide as the most it holds, and the answer the rest: at the default size
    // the verdict, which a technician reads first, is in sight in every language. A Modbus
    // request of this master has 8 bytes; a longer frame shows its bytes whole in a tooltip.
    QHeaderView* header = list_->horizontalHeader();
    // The answer column takes the spare width (set below), not the last column, which is the
    // verdict.
    header->setStretchLastSection(false);
    QFont italic = list_->font();
    italic.setItalic(true);  // checks are shown in italics
    // Checks are drawn in italics, so each width is the larger of the upright and italic advances.
    const QFontMetrics upright = list_->fontMetrics(), slanted(italic);
    auto advance = [&](const QString& text) {
        return std::max(upright.horizontalAdvance(text), slanted.horizontalAdvance(text));
    };
    // Two average characters of space added to every fitted column.
    const int padding = 2 * upright.averageCharWidth();
    // Numbers in the widest digit of the font, which need not be 8 (or F for hex).
    auto widestOf = [&](const QString& set) {
        // On a tie the earlier character of the set is kept.
        QChar widest = set[0];
        for (QChar c : set)
            if (advance(c) > advance(widest)) widest = c;
        return widest;
    };
    const QChar decimal = widestOf("0123456789"), hex = widestOf("0123456789ABCDEF");
    // Patterns write 9 for a digit: if 0 is the widest decimal digit, "99:99:99.999" becomes
    // "00:00:00.000".
    auto digits = [](QString pattern, QChar digit) { return pattern.replace('9', digit); };
    // A column gets the wider of its widest content and its heading in the header's font, plus
    // padding.
    auto fit = [&](int column, const QString& widest) {
        const QString heading =
            model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        list_->setColumnWidth(
            column,
            std::max(advance(widest), header->fontMetrics().horizontalAdvance(heading)) + padding);
    };
    fit(LineTrafficModel::kTime, digits("99:99:99.999", decimal));
    fit(LineTrafficModel::kAddress, digits("999", decimal));
    fit(LineTrafficModel::kFunction, digits("99", hex));
    fit(LineTrafficModel::kRegister, digits("9999", hex));
    // Eight bytes in hex, separated by blanks.
    fit(LineTrafficModel::kRequest, digits("99 99 99 99 99 99 99 99", hex));
    fit(LineTrafficModel::kResponse, digits("9999.9", decimal));
    // The verdict is measured in italics only, via the slanted metrics.
    fit(LineTrafficModel::kVerdict, WidestVerdict(slanted));
    // The answer column takes whatever width the others leave.
    header->setSectionResizeMode(LineTrafficModel::kAnswer, QHeaderView::Stretch);

    // The statistics: counts under headings on two lines, the response times the rest.
    QStringList headings{WindowText("ID_TRAFFIC_ADDRESS"), WindowText("ID_TRAFFIC_REQUESTS")};
    for (Verdict v : kStatisticsVerdicts)
        headings << LineTrafficModel::VerdictText(v);
    headings << WindowText("ID_TRAFFIC_RESPONSE_STATS");
    // Headings are broken before they are set and measured, so the count columns are sized by
    // their longer line.
    for (QString& h : headings)
        h = TwoLines(h);
    statistics_->setHorizontalHeaderLabels(headings);
    statistics_->verticalHeader()->setVisible(false);
    statistics_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    statistics_->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics counts = statistics_->fontMetrics();
    // Every column but the last, the response times, fits seven digits or its heading, whichever
    // is wider; the last one stretches.
    for (int c = 0; c + 1 < kStatisticsColumns; ++c)
        statistics_->setColumnWidth(
            c, std::max(counts.horizontalAdvance("9999999"),
                        WidestLine(statistics_->horizontalHeader()->fontMetrics(), headings[c])) +
                   padding);
}

void LineTrafficWindow::Refresh() {
    // While paused, neither the list nor the statistics change; the next refresh after the pause
    // takes what the ring holds beyond lastSequence_.
    if (pause_->isChecked()) return;
    std::vector<ExchangeRecord> fresh = TrafficRing().Since(lastSequence_);
    if (!fresh.empty()) {
        lastSequence_ = fresh.back().sequence;
        // Follow the newest while the operator looks at them, stay put while reading older.
        QScrollBar* bar = list_->verticalScrollBar();
        // Read before Append, which moves the maximum; a list that was at its end scrolls to the
        // new rows after they are added.
        const bool atEnd = bar->value() == bar->maximum();
        model_->Append(std::move(fresh));
        if (atEnd) list_->scrollToBottom();
    }
    RefreshStatistics();
}

void LineTrafficWindow::RefreshStatistics() {
    // One row per address, in ascending address order as the std::map keeps them; setRowCount adds
    // or drops rows to match.
    const std::map<int, AddressStatistics> all = TrafficStatistics().All();
    statistics_->setRowCount(static_cast<int>(all.size()));
    int row = 0;
    for (const auto& [address, s] : all) {
        QStringList cells{QString::number(address), QString::number(s.requests)};
        for (Verdict v : kStatisticsVerdicts)
            cells << QString::number(s.count(v));
        cells << QString::fromStdString(ResponseTimesText(s));
        for (int c = 0; c < cells.size(); ++c) {
            // Each cell's item is made once and then reused, so a tick only changes texts.
            QTableWidgetItem* item = statistics_->item(row, c);
            if (!item) {
                item = new QTableWidgetItem;
                statistics_->setItem(row, c, item);
            }
            item->setText(cells[c]);
        }
        ++row;
    }
}

void LineTrafficWindow::ApplyFilter() {
    std::optional<int> address;
    // 0 is the "all" value and sets no address filter.
    if (address_->value() > 0) address = address_->value();
    std::optional<Verdict> verdict;
    if (int v = verdict_->currentData().toInt(); v >= 0) verdict = static_cast<Verdict>(v);
    model_->SetFilter(address, verdict);
    // The model was reset, so the view jumps to the newest matching exchange.
    list_->scrollToBottom();
}

void LineTrafficWindow::Clear() {
    // The ring is emptied too, so the next Refresh cannot bring the cleared exchanges back; the
    // statistics are left as they are.
    TrafficRing().Clear();
    model_->Clear();
}

bool LineTrafficWindow::SaveTo(const QString& path) {
    const auto& shown = model_->shown();
    // Only the exchanges the filter shows are written, oldest first.
    std::vector<const ExchangeRecord*> records(shown.begin(), shown.end());
    // On failure the reason follows the failed-save text on a new line, and false is returned.
    if (Status saved = WriteExchangeLines(path.toStdString(), records); !saved) {
        ShowError(WindowText("ID_TRAFFIC_SAVE_FAILED").toStdString() + "\n" + saved.error());
        return false;
    }
    return true;
}

void LineTrafficWindow::OnSave() {
    const QString path =
        FileChooser::AskSave(this, WindowText("ID_TRAFFIC_SAVE"),
                             WindowText("ID_TRAFFIC_SAVE_FILTER"), "txt", "LineTraffic");
    // An empty path writes nothing; the written-file notice appears only after a successful save.
    if (!path.isEmpty() && SaveTo(path)) ShowFileWritten(this, path);
}

}  // namespace velmora
