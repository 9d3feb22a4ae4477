#include "workflows/LineTrafficWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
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

#include "comm/line_traffic.h"
#include "program/prompt.h"
#include "widgets/WindowTexts.h"
#include "workflows/LineTrafficModel.h"

namespace velmora {

namespace {

// The statistics table: the address, the request count, each verdict, the response times.
constexpr Verdict kStatisticsVerdicts[] = {
    Verdict::kAnswered,      Verdict::kNoAnswer,    Verdict::kCrcError,  Verdict::kWrongAddress,
    Verdict::kWrongFunction, Verdict::kWrongLength, Verdict::kException, Verdict::kLineFailure,
};
constexpr int kStatisticsColumns = 3 + static_cast<int>(std::size(kStatisticsVerdicts));

QString ResponseText(const AddressStatistics& s) {
    if (s.timed == 0) return "-/-/-";
    return QString::fromStdString(Milliseconds(s.minUs) + "/" + Milliseconds(s.meanUs()) + "/" +
                                  Milliseconds(s.maxUs));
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

    address_->setRange(0, 247);
    address_->setSpecialValueText(WindowText("ID_TRAFFIC_ALL"));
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
    list_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setWordWrap(false);
    for (int c : {LineTrafficModel::kRequest, LineTrafficModel::kAnswer})
        list_->setColumnWidth(c, 220);

    QStringList headers{WindowText("ID_TRAFFIC_ADDRESS"), WindowText("ID_TRAFFIC_REQUESTS")};
    for (Verdict v : kStatisticsVerdicts)
        headers << LineTrafficModel::VerdictText(v);
    headers << WindowText("ID_TRAFFIC_RESPONSE_STATS");
    statistics_->setHorizontalHeaderLabels(headers);
    statistics_->verticalHeader()->setVisible(false);
    statistics_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    statistics_->horizontalHeader()->setStretchLastSection(true);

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
    connect(pause_, &QCheckBox::toggled, this, [this](bool paused) {
        if (!paused) Refresh();
    });
    connect(clear_, &QPushButton::clicked, this, &LineTrafficWindow::Clear);
    connect(save_, &QPushButton::clicked, this, &LineTrafficWindow::OnSave);
    connect(timer_, &QTimer::timeout, this, &LineTrafficWindow::Refresh);
    timer_->start(kRefreshMs);
    Refresh();
}

void LineTrafficWindow::Refresh() {
    if (pause_->isChecked()) return;
    std::vector<ExchangeRecord> fresh = TrafficRing().Since(lastSequence_);
    if (!fresh.empty()) {
        lastSequence_ = fresh.back().sequence;
        // Follow the newest while the operator looks at them, stay put while reading older.
        QScrollBar* bar = list_->verticalScrollBar();
        const bool atEnd = bar->value() == bar->maximum();
        model_->Append(std::move(fresh));
        if (atEnd) list_->scrollToBottom();
    }
    RefreshStatistics();
}

void LineTrafficWindow::RefreshStatistics() {
    const std::map<int, AddressStatistics> all = TrafficStatistics().All();
    statistics_->setRowCount(static_cast<int>(all.size()));
    int row = 0;
    for (const auto& [address, s] : all) {
        QStringList cells{QString::number(address), QString::number(s.requests)};
        for (Verdict v : kStatisticsVerdicts)
            cells << QString::number(s.count(v));
        cells << ResponseText(s);
        for (int c = 0; c < cells.size(); ++c) {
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
    if (address_->value() > 0) address = address_->value();
    std::optional<Verdict> verdict;
    if (int v = verdict_->currentData().toInt(); v >= 0) verdict = static_cast<Verdict>(v);
    model_->SetFilter(address, verdict);
    list_->scrollToBottom();
}

void LineTrafficWindow::Clear() {
    TrafficRing().Clear();
    model_->Clear();
}

bool LineTrafficWindow::SaveTo(const QString& path) {
    const auto& shown = model_->shown();
    std::vector<const ExchangeRecord*> records(shown.begin(), shown.end());
    if (Status saved = WriteExchangeLines(path.toStdString(), records); !saved) {
        ShowError(WindowText("ID_TRAFFIC_SAVE_FAILED").toStdString() + "\n" + saved.error());
        return false;
    }
    return true;
}

void LineTrafficWindow::OnSave() {
    const QString path = QFileDialog::getSaveFileName(this, WindowText("ID_TRAFFIC_SAVE"), {},
                                                      WindowText("ID_TRAFFIC_SAVE_FILTER"));
    if (!path.isEmpty()) SaveTo(path);
}

}  // namespace velmora
