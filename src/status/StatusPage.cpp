// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/StatusPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "base/text.h"
#include "comm/connection.h"
#include "comm/serial_port.h"
#include "pages/ValueEdit.h"
#include "pages/value_edit_rules.h"
#include "program/language.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "stations/motor_warning.h"
#include "stations/station_registry.h"
#include "status/MotorStopDialog.h"
#include "status/TrendChart.h"
#include "status/converter_words.h"
#include "status/status_commands.h"
#include "status/stop_wait.h"
#include "widgets/Lamp.h"
#include "widgets/QuestionDialog.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

constexpr DialogCaptions kCaptions{
    StatusPage::kDialogNumber, false, {1177, 1172, 1176, 1173, 1174, 1043, 1175, 1044, 1037, 1041,
                                       1119, 1040, 1121, 1122, 1123, 1124, 1120, 1147, 1145, 1139,
                                       1140, 1142, 1141, 1144, 1143, 1146, 1148, 1161, 1150, 1165,
                                       1164, 1168, 1170, 1180, 1179, 1183, 1184, 1201}};

// The lamp labels, in the order of the lamps: run, stop, forward, reverse.
constexpr int kLampIds[4] = {StatusPage::kRunLampId, StatusPage::kStopLampId,
                             StatusPage::kForwardLampId, StatusPage::kReverseLampId};
constexpr int kLampLabelIds[4] = {1121, 1122, 1123, 1124};

// How long the page waits for a jog's release to reach the converter before the line closes
// or the page goes.
constexpr std::chrono::milliseconds kReleaseWait{2000};
// Longer than a held key's repeat interval (25 to 40 ms), short enough not to be felt.
constexpr std::chrono::milliseconds kSpaceReleaseSettle{120};

QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}

void SetTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}
void SetTextIfChanged(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

// A language text with its two "%d" filled in.
QString WithNumbers(const char* key, int first, int second) {
    QString text = WindowText(key);
    for (int n : {first, second}) {
        const qsizetype at = text.indexOf("%d");
        if (at >= 0) text.replace(at, 2, QString::number(n));
    }
    return text;
}

// A language text with its "%s" filled in by the detail of a failure.
std::string WithDetail(const char* key, const std::string& detail) {
    return WindowText(key).replace("%s", ToQ(detail)).toStdString();
}

}  // namespace

StatusPage::StatusPage(QWidget* parent)
    : QWidget(parent), stationSource_(CurrentStationContext), timer2_(new QTimer(this)) {
    BuildControls();
    Relabel(this, kCaptions.dialog);
    WrapLongLabels();

    connect(communication_, &QCheckBox::clicked, this, &StatusPage::OnCommunicationClicked);
    connect(forward_, &QRadioButton::clicked, this, [this] { OnAction(Action::Forward); });
    connect(reverse_, &QRadioButton::clicked, this, [this] { OnAction(Action::Reverse); });
    connect(run_, &QPushButton::clicked, this, [this] { OnAction(Action::Run); });
    connect(stop_, &QPushButton::clicked, this, [this] { OnAction(Action::Stop); });
    connect(faultReset_, &QPushButton::clicked, this, [this] { OnAction(Action::FaultReset); });
    connect(set_, &QPushButton::clicked, this, &StatusPage::OnSet);
    connect(setPoint_, &QLineEdit::textChanged, this, &StatusPage::OnSetPointChanged);
    connect(setPoint_, &ValueEdit::okRequested, this, &StatusPage::OnSet);
    // Jog is held by the mouse button (pressed on it, released anywhere) or by Space while the
    // button has the focus; losing the focus releases it.
    jog_->installEventFilter(this);
    spaceRelease_ = new QTimer(this);
    spaceRelease_->setSingleShot(true);
    spaceRelease_->setInterval(kSpaceReleaseSettle);
    connect(spaceRelease_, &QTimer::timeout, this, &StatusPage::ReleaseJog);

    SetLineClosingHook([this] {
        ReleaseJog();
        (void)poll_.WaitIdle(kReleaseWait);
    });
    ResetDisplay();
    UpdateDisplay();
    connect(timer2_, &QTimer::timeout, this, &StatusPage::Tick);
    timer2_->start(kTimerPeriodMs);
}

StatusPage::~StatusPage() {
    ConverterUnderLineControl = false;
    SetLineClosingHook({});
    timer2_->stop();
    ReleaseJog();
    (void)poll_.WaitIdle(kReleaseWait);
}

void StatusPage::SetStationSource(std::function<StationContext()> source) {
    stationSource_ = std::move(source);
}

// ---- the controls ------------------------------------------------------------------------------

void StatusPage::BuildControls() {
    auto* content = new QWidget;
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Command Control: Communication, Command Info. (direction, set-point), Operation.
    commandFrame_ = new QGroupBox("Command Control", content);
    communication_ = new QCheckBox("Communication", commandFrame_);
    infoFrame_ = new QGroupBox("Command Info.", commandFrame_);
    forward_ = new QRadioButton("Forward", infoFrame_);
    reverse_ = new QRadioButton("Reverse", infoFrame_);
    direction_ = new QButtonGroup(this);
    direction_->addButton(forward_);
    direction_->addButton(reverse_);
    setPoint_ = new ValueEdit(infoFrame_);
    setPoint_->SetFrequencyMode(true);
    setPoint_->SetFrequencyLimitsSource([this]() -> Result<EditLimits> {
        if (!station_.valid()) return Error{"No slave station is selected."};
        return FrequencyLimits(*station_.user, station_.table);
    });
    setPoint_->setText(Format("%.2f", 0.0).c_str());
    lastSetPoint_ = setPoint_->text();
    hz_ = new QLabel(WindowText("ID_STATUS_HZ"), infoFrame_);
    set_ = new QPushButton("Set", infoFrame_);
    operationFrame_ = new QGroupBox("Operation", commandFrame_);
    run_ = new QPushButton("Run", operationFrame_);
    stop_ = new QPushButton("Stop", operationFrame_);
    jog_ = new QPushButton("Jog", operationFrame_);

    auto* info = new QGridLayout(infoFrame_);
    info->addWidget(forward_, 0, 0);
    info->addWidget(reverse_, 0, 1, 1, 2);
    info->addWidget(setPoint_, 1, 0);
    info->addWidget(hz_, 1, 1);
    info->addWidget(set_, 1, 2);
    auto* operation = new QHBoxLayout(operationFrame_);
    for (QPushButton* b : {run_, stop_, jog_})
        operation->addWidget(b);
    auto* command = new QVBoxLayout(commandFrame_);
    command->addWidget(communication_);
    command->addWidget(infoFrame_);
    command->addWidget(operationFrame_);
    command->addStretch(1);

    // Status: state, fault or running process, Fault Reset, the four lamps.
    statusFrame_ = new QGroupBox("Status", content);
    stateText_ = new QLabel(statusFrame_);
    QFont big = stateText_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    stateText_->setFont(big);
    processText_ = new QLabel(statusFrame_);
    faultReset_ = new QPushButton("Fault Reset", statusFrame_);
    auto* status = new QGridLayout(statusFrame_);
    status->addWidget(stateText_, 0, 0, 1, 4);
    status->addWidget(processText_, 1, 0, 1, 4);
    static const char* const kLampCaptions[4] = {"Run", "Stop", "Forward", "Reverse"};
    for (int k = 0; k < 4; ++k) {
        auto* lamp = new Lamp(statusFrame_);
        lamp->setFixedSize(20, 20);
        SetControlId(lamp, kLampIds[k]);
        auto* label = new QLabel(kLampCaptions[k], statusFrame_);
        SetControlId(label, kLampLabelIds[k]);
        status->addWidget(lamp, 2 + k / 2, 2 * (k % 2));
        status->addWidget(label, 2 + k / 2, 2 * (k % 2) + 1);
        lamps_[static_cast<std::size_t>(k)] = lamp;
    }
    status->addWidget(faultReset_, 4, 0, 1, 4);
    status->setRowStretch(5, 1);

    // Digital Input Status: X1..X5, their functions and states.
    inputFrame_ = new QGroupBox("Digital Input Status", content);
    auto* inputs = new QGridLayout(inputFrame_);
    for (int k = 0; k < kInputCount; ++k) {
        auto* name = new QLabel(QString("X%1").arg(k + 1), inputFrame_);
        SetControlId(name, kInputNameId + k);
        auto* function = new QLabel(inputFrame_);
        SetControlId(function, kInputFunctionId + k);
        auto* state = new QLabel(inputFrame_);
        SetControlId(state, kInputStateId + k);
        inputs->addWidget(name, k, 0);
        inputs->addWidget(function, k, 1);
        inputs->addWidget(state, k, 2);
        inputFunctions_[static_cast<std::size_t>(k)] = function;
        inputStates_[static_cast<std::size_t>(k)] = state;
    }
    inputs->setColumnStretch(1, 1);
    inputs->setRowStretch(kInputCount, 1);

    // Monitoring Values: the twenty values in two columns of label, value and unit.
    monitorFrame_ = new QGroupBox("Monitoring Values", content);
    auto* monitor = new QGridLayout(monitorFrame_);
    constexpr int kRows = static_cast<int>(kMonitorValues.size()) / 2;
    for (int k = 0; k < static_cast<int>(kMonitorValues.size()); ++k) {
        const MonitorValue& v = kMonitorValues[static_cast<std::size_t>(k)];
        auto* label = new QLabel(monitorFrame_);
        SetControlId(label, std::stoi(std::string(v.labelKey.substr(v.labelKey.find('_') + 1))));
        auto* box = new QLineEdit(monitorFrame_);
        box->setReadOnly(true);
        // Never the focus: a command button that goes grey must not hand it to a value.
        box->setFocusPolicy(Qt::NoFocus);
        box->setAlignment(Qt::AlignRight);
        // Room for the widest value shown ("6553.5", "655.35", "65535") and no more.
        box->setFixedWidth(box->fontMetrics().horizontalAdvance("000000") + 14);
        SetControlId(box, v.control);
        auto* unit = new QLabel(ToQ(std::string(v.unit)), monitorFrame_);
        const int row = k % kRows;
        const int column = 4 * (k / kRows);  // label, value, unit, then a gap
        monitor->addWidget(label, row, column);
        monitor->addWidget(box, row, column + 1);
        monitor->addWidget(unit, row, column + 2);
        values_[static_cast<std::size_t>(k)] = box;
        valueLabels_[static_cast<std::size_t>(k)] = label;
    }
    monitor->setColumnMinimumWidth(3, 12);
    monitor->setColumnStretch(7, 1);
    monitor->setRowStretch(kRows, 1);

    trendFrame_ = new QGroupBox(WindowText("ID_TREND_TITLE"), content);
    trend_ = new TrendChart(trendFrame_);
    auto* trend = new QVBoxLayout(trendFrame_);
    trend->addWidget(trend_);

    // Commands, state and inputs above; the values and their trend below, side by side.
    auto* top = new QHBoxLayout;
    top->addWidget(commandFrame_);
    top->addWidget(statusFrame_);
    top->addWidget(inputFrame_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(monitorFrame_);
    bottom->addWidget(trendFrame_, 1);
    auto* page = new QVBoxLayout(content);
    page->addLayout(top);
    page->addLayout(bottom, 1);
    scroll->setWidget(content);

    SetControlId(commandFrame_, kCommandFrameId);
    SetControlId(communication_, kCommunicationId);
    SetControlId(infoFrame_, kInfoFrameId);
    SetControlId(forward_, kForwardId);
    SetControlId(reverse_, kReverseId);
    SetControlId(setPoint_, kSetPointId);
    SetControlId(hz_, kHzId);
    SetControlId(set_, kSetId);
    SetControlId(operationFrame_, kOperationFrameId);
    SetControlId(run_, kRunId);
    SetControlId(stop_, kStopId);
    SetControlId(jog_, kJogId);
    SetControlId(statusFrame_, kStatusFrameId);
    SetControlId(stateText_, kStateId);
    SetControlId(processText_, kProcessId);
    SetControlId(faultReset_, kFaultResetId);
    SetControlId(monitorFrame_, kMonitorFrameId);
    SetControlId(inputFrame_, kInputFrameId);
}

void StatusPage::WrapLongLabels() {
    // About 30 characters: every label in English and Chinese keeps one line; the longest in
    // German take two, so that the page fits a maximised window of 1280 x 800.
    for (QLabel* label : valueLabels_) {
        const int cap = label->fontMetrics().averageCharWidth() * 30;
        const int width = label->fontMetrics().horizontalAdvance(label->text());
        label->setWordWrap(width > cap);
        label->setMinimumWidth(std::min(width, cap));
    }
}

QWidget* StatusPage::control(int controlId) const {
    return FindControl(const_cast<StatusPage*>(this), controlId);
}

Lamp* StatusPage::lamp(int controlId) const {
    return qobject_cast<Lamp*>(control(controlId));
}

// ---- the poll cycle
// ------------------------------------------------------------------------------

void StatusPage::Tick() {
    const StationContext station = stationSource_();
    const bool selected = StationSelected(station) && station.factory != nullptr;
    if (selected ? (station.table != station_.table || station.address != station_.address ||
                    station.user != station_.user)
                 : station_.valid())
        ChangeStation(selected ? station : StationContext{});

    if (std::optional<PollResult> result = poll_.TakeResult()) Apply(*result);
    const PollState before = state_;
    // While a Stop waits to be confirmed the page polls even when another page is shown.
    const TickResult tick = poll_.Tick((isVisible() || stopping_) && selected,
                                       selected ? station.address : 0, selection_);
    state_ = tick.state;
    if (tick.commandDropped) {
        Note("ID_STATUS_DROPPED");
        stopQueued_ = false;  // a Stop being waited for is sent again once monitoring resumes
    }
    if (state_ != PollState::Monitoring) ReleaseJog();
    if (before == PollState::Monitoring && state_ == PollState::Stopped) {
        Note("ID_STATUS_STOPPED");
        // Shown once the tick is over: the box's own event loop runs further ticks.
        if (MotorRunsUnderLineControl() && ClaimMotorWarning())
            QTimer::singleShot(
                0, this, [text = MotorMayStillRunText(NamePart(station_.table), station_.address)] {
                    ShowError(text);
                });
    }
    // Monitoring stopped said it would resume by itself; with the line closed it will not. Nor
    // will it on a line whose adapter was pulled out.
    if (before != PollState::LineClosed && state_ == PollState::LineClosed &&
        (lastNote_ == WindowText("ID_STATUS_STOPPED") || !SerialPort::LineFailureReason().empty()))
        Note("ID_STATUS_LINE_CLOSED");
    // The line open again: the note that waited for a new Connection is out of date.
    if (NetworkConnected && SerialPort::IsOpen() &&
        lastNote_ == WindowText("ID_STATUS_LINE_CLOSED"))
        ClearNote();
    if (before != PollState::Monitoring && state_ == PollState::Monitoring) {
        // What was read before the pause is no longer the converter: nothing of it looks live,
        // and the trend's lines do not join across the pause.
        image_ = RegisterImage{};
        statusConfirmed_ = false;
        sawNoFault_ = false;
        trend_->Break();
        RearmMotorWarning();  // the converter answers again: a later loss is a new one
    }
    ConverterUnderLineControl = station_.valid() && communication_->isChecked();

    switch (state_) {
        case PollState::Idle:
            // Hidden, or no station: the page keeps its look, but nothing can be commanded.
            for (QWidget* w :
                 {static_cast<QWidget*>(communication_), static_cast<QWidget*>(forward_),
                  static_cast<QWidget*>(reverse_), static_cast<QWidget*>(setPoint_),
                  static_cast<QWidget*>(hz_), static_cast<QWidget*>(set_),
                  static_cast<QWidget*>(run_), static_cast<QWidget*>(stop_),
                  static_cast<QWidget*>(jog_), static_cast<QWidget*>(faultReset_)})
                w->setEnabled(false);
            return;
        case PollState::LineClosed:
            // Nothing can be sent over a closed line: whatever was sent, the operator was told
            // of it when the line closed. A line only lent to another exchange (the port still
            // open) keeps the command unconfirmed.
            if (!SerialPort::IsOpen()) motorCommandUnconfirmed_ = false;
            if (!displayReset_) ResetDisplay();
            if (StatusPageShown) {
                OfflineRefresh();
                StatusPageShown = false;
            }
            break;
        case PollState::Monitoring:
        case PollState::Stopped:
            displayReset_ = false;
            break;
    }
    UpdateDisplay();
}

void StatusPage::ChangeStation(const StationContext& station) {
    ReleaseJog();
    // The poll starts afresh for the new selection; a result of the station before is dropped.
    ++selection_;
    station_ = station;
    source_.reset();
    terminals_.reset();
    if (station_.valid() && station_.factory) {
        source_.emplace(*station_.user, station_.table, *station_.factory,
                        station_.versions.stationVersion);
        terminals_.emplace(*station_.user, station_.table);
    }
    image_ = RegisterImage{};
    statusConfirmed_ = commandPending_ = sourceWritePending_ = false;
    motorCommandUnconfirmed_ = false;
    sawNoFault_ = false;
    waitingCommand_.clear();
    waitingSetPoint_.clear();
    communication_->setChecked(false);
    lastSetPoint_ = Format("%.2f", 0.0).c_str();
    setPoint_->setText(lastSetPoint_);
    setEdited_ = false;
    trend_->Clear();
    ReloadTerminalNames();
    if (!NetworkConnected) OfflineRefresh();
}

void StatusPage::Apply(const PollResult& result) {
    if (result.selection != selection_) return;  // read from the station selected before
    // A cycle that ended after the line closed brings nothing the page may show again.
    if (state_ != PollState::LineClosed) {
        image_ = result.image;
        WatchForTrip();
    }
    statusConfirmed_ = result.statusConfirmed && state_ != PollState::LineClosed;
    if (statusConfirmed_) motorCommandUnconfirmed_ = false;
    commandPending_ = result.commandPending;
    sourceWritePending_ = result.controlSourceWritePending;
    if (result.controlSource && source_) {
        Result<bool> line = source_->OnRead(*result.controlSource);
        if (!line)
            ShowError(WithDetail("ID_STATUS_SOURCE_FAILED", line.error()));
        else if (communication_->isChecked() != *line)
            communication_->setChecked(*line);  // the converter's choice, not a click
    }
    if (result.terminals && terminals_) {
        Result<bool> changed = terminals_->OnRead(*result.terminals);
        if (!changed)
            ShowError(WithDetail("ID_STATUS_TERMINALS_FAILED", changed.error()));
        else if (*changed)
            ReloadTerminalNames();
    }
    if (result.sampled && state_ != PollState::LineClosed)
        trend_->Add(MonitorSample{result.time, result.image});
    if (result.monitoringStopped && NetworkConnected) Note("ID_STATUS_STOPPED");
}

void StatusPage::WatchForTrip() {
    if (!image_.statusRead) return;
    if (!(image_.status & kStatusFault)) {
        sawNoFault_ = true;
        return;
    }
    if (!sawNoFault_) return;
    sawNoFault_ = false;
    const int code = FaultCodeOf(image_.status);
    std::string fault = std::to_string(code);
    // A code without a name of its own ("---" in the fault table) is told by its number alone.
    if (std::optional<std::string> key = FaultKey(code)) {
        const std::string name = LoadText(*key);
        if (!name.empty() && name != "---") fault += " (" + name + ")";
    }
    std::vector<std::string> places = StationPlaces();
    places.push_back(fault);
    Note(ToQ(FillPlaces(LoadText("ID_STATUS_TRIP"), places)));
}

void StatusPage::ResetDisplay() {
    // Nothing read before the line closed is shown again, even greyed, once it opens: the
    // converter may no longer answer, or be another one.
    image_ = RegisterImage{};
    statusConfirmed_ = false;
    sawNoFault_ = false;
    trend_->Clear();
    ReloadTerminalNames();
    displayReset_ = true;
}

void StatusPage::OfflineRefresh() {
    if (source_) {
        Result<ControlSourcePair> stored = source_->StoredPair();
        if (stored) communication_->setChecked(IsLineControl(*stored));
    }
    ReloadTerminalNames();
}

void StatusPage::ReloadTerminalNames() {
    std::array<std::string, kInputCount> names;
    if (terminals_) {
        Result<std::array<std::string, kInputCount>> read =
            terminals_->Names(LoadText("ID_ParaMemo"));
        if (read) names = *read;
    }
    for (std::size_t k = 0; k < names.size(); ++k)
        SetTextIfChanged(inputFunctions_[k], ToQ(names[k]));
}

void StatusPage::ShowLamps(const StatusDisplay& d) {
    const LampState states[4] = {d.runLamp, d.stopLamp, d.forwardLamp, d.reverseLamp};
    // A fault the converter reports lights the lamps yellow.
    const int colour = d.faultLamps ? Lamp::kYellow : Lamp::kRed;
    for (std::size_t k = 0; k < lamps_.size(); ++k) {
        const int state = static_cast<int>(states[k]);
        if (lamps_[k]->state() != state || lamps_[k]->rowOffset() != colour)
            lamps_[k]->SetLed(colour, state, 0);
    }
}

void StatusPage::UpdateDisplay() {
    const StatusDisplay d = DescribeStatus(state_, image_, communication_->isChecked());
    const bool live = state_ == PollState::Monitoring;

    SetTextIfChanged(stateText_, ToQ(d.stateText));
    SetTextIfChanged(processText_, ToQ(d.processText));
    stateText_->setEnabled(live);
    processText_->setEnabled(live);
    ShowLamps(d);
    // Values not being read any more are greyed, not left looking live.
    for (std::size_t k = 0; k < values_.size(); ++k) {
        SetTextIfChanged(values_[k], ToQ(d.values[k]));
        values_[k]->setEnabled(live);
    }
    for (std::size_t k = 0; k < inputStates_.size(); ++k) {
        SetTextIfChanged(inputStates_[k], ToQ(d.inputs[k]));
        inputStates_[k]->setEnabled(live);
    }

    const bool commands = live && d.commandsEnabled;
    communication_->setEnabled(live && d.communicationEnabled);
    for (QWidget* w : {static_cast<QWidget*>(forward_), static_cast<QWidget*>(reverse_),
                       static_cast<QWidget*>(setPoint_), static_cast<QWidget*>(hz_),
                       static_cast<QWidget*>(jog_)})
        w->setEnabled(commands);
    if (!commands) ReleaseJog();
    run_->setEnabled(live && d.runEnabled);
    stop_->setEnabled(live && d.stopEnabled);
    faultReset_->setEnabled(live && d.faultResetEnabled);
    set_->setEnabled(commands && setEdited_);

    // The converter's direction, once no command of the operator's is on its way.
    if (d.direction && statusConfirmed_ && !commandPending_) {
        QRadioButton* shown = *d.direction == Direction::Reverse ? reverse_ : forward_;
        if (!shown->isChecked()) shown->setChecked(true);
    }
    // The converter's set frequency, unless the operator is editing or about to send one.
    if (communication_->isChecked() && statusConfirmed_ && !commandPending_ &&
        !sourceWritePending_ && !setPoint_->hasFocus() && !setEdited_) {
        if (std::optional<std::string> set = SetFrequencyText(image_)) {
            const QString text = ToQ(*set);
            if (setPoint_->text() != text) {
                lastSetPoint_ = text;
                setPoint_->setText(text);
            }
        }
    }
}

// ---- the operator ------------------------------------------------------------------------------

void StatusPage::Note(const char* key) {
    Note(WindowText(key));
}

void StatusPage::Note(const QString& text) {
    lastNote_ = text;
    if (auto* main = qobject_cast<QMainWindow*>(window()))
        main->statusBar()->showMessage(lastNote_, 15000);
}

void StatusPage::ClearNote() {
    if (auto* main = qobject_cast<QMainWindow*>(window()))
        if (main->statusBar()->currentMessage() == lastNote_) main->statusBar()->clearMessage();
    lastNote_.clear();
}

void StatusPage::Queued(QueueOutcome outcome, const QString& what, QString* waiting) {
    switch (outcome) {
        case QueueOutcome::Refused:
            Note("ID_STATUS_DROPPED");
            return;
        case QueueOutcome::Ignored:
            Note(ToQ(FillPlaces(LoadText("ID_STATUS_STOP_WAITS"), {what.toStdString()})));
            return;
        case QueueOutcome::Replaced:
            if (waiting)
                Note(ToQ(FillPlaces(LoadText("ID_STATUS_REPLACED"),
                                    {waiting->toStdString(), what.toStdString()})));
            [[fallthrough]];
        case QueueOutcome::Queued:
            // Until the converter has answered after the command, its status word is not shown
            // as the direction.
            commandPending_ = true;
            statusConfirmed_ = false;
            if (waiting) *waiting = what;
            return;
    }
}

void StatusPage::OnAction(Action action) {
    QString what;
    switch (action) {
        case Action::Forward:
            what = forward_->text();
            break;
        case Action::Reverse:
            what = reverse_->text();
            break;
        case Action::Run:
            what = run_->text();
            break;
        case Action::Stop:
            what = stop_->text();
            break;
        case Action::FaultReset:
            what = faultReset_->text();
            break;
        case Action::JogPress:
        case Action::JogRelease:
            what = jog_->text();
            break;
    }
    const QueueOutcome outcome = poll_.Queue(action);
    Queued(outcome, what, &waitingCommand_);
    if ((outcome == QueueOutcome::Queued || outcome == QueueOutcome::Replaced) &&
        (action == Action::Run || action == Action::Forward || action == Action::Reverse))
        motorCommandUnconfirmed_ = true;
}

std::vector<std::string> StatusPage::StationPlaces() const {
    return {NamePart(station_.table), std::to_string(station_.address)};
}

bool StatusPage::MotorRunsUnderLineControl() const {
    if (!station_.valid() || !communication_->isChecked()) return false;
    // The page's own reading while it monitors; otherwise the last status read, by the page or
    // by the station online check while the page is hidden.
    if (motorCommandUnconfirmed_) return true;
    if (state_ == PollState::Monitoring && image_.statusRead)
        return (image_.status & (kStatusRunning | kStatusJogging)) != 0;
    return ConverterRunning;
}

bool StatusPage::MayLeaveMotor() {
    if (!MotorRunsUnderLineControl()) return true;
    if (asking_) return false;  // one question at a time: the first one decides
    asking_ = true;
    const int answer = QuestionDialog::Choose(
        window(), ToQ(FillPlaces(LoadText("ID_MOTOR_QUESTION"), StationPlaces())),
        {WindowText("ID_MOTOR_STOP_FIRST"), WindowText("ID_MOTOR_LEAVE_RUNNING"),
         WindowText("IDD112_2")},
        // The line closed while the operator decided: nothing can reach the motor any more,
        // and the operator was told so; the question is void.
        [] { return !SerialPort::IsOpen(); });
    bool goOn = answer == 1;
    if (answer == 0) goOn = StopMotorFirst();
    asking_ = false;
    return goOn;
}

bool StatusPage::StopMotorFirst() {
    const bool jogging = image_.statusRead && (image_.status & kStatusJogging);
    const std::chrono::milliseconds limit =
        StopConfirmLimit(*station_.user, station_.table, jogging);
    const std::string seconds = std::to_string((limit.count() + 999) / 1000);
    std::vector<std::string> places = StationPlaces();
    places.push_back(seconds);

    stopping_ = true;
    stopQueued_ = false;
    const int selection = selection_;
    MotorStopDialog wait(
        window(), ToQ(FillPlaces(LoadText("ID_MOTOR_STOPPING"), places)), limit, [&] {
            if (selection != selection_) return false;  // not the motor asked about any more
            if (!stopQueued_) {
                // Through the page's own command path: refused until monitoring runs (the
                // page may have been hidden), tried again on every check.
                const QueueOutcome outcome = poll_.Queue(Action::Stop);
                if (outcome == QueueOutcome::Queued || outcome == QueueOutcome::Replaced) {
                    Queued(outcome, stop_->text(), &waitingCommand_);
                    stopQueued_ = true;
                }
                return false;
            }
            // A status read after the Stop went out, showing the motor at rest.
            return !commandPending_ && statusConfirmed_ && image_.statusRead &&
                   !(image_.status & (kStatusRunning | kStatusJogging));
        });
    const MotorStopDialog::Outcome outcome = wait.Run();
    stopping_ = false;
    switch (outcome) {
        case MotorStopDialog::Outcome::Stopped:
            return true;
        case MotorStopDialog::Outcome::Cancelled:
            return false;
        case MotorStopDialog::Outcome::NotConfirmed:
            break;
    }
    return QuestionDialog::Choose(window(),
                                  ToQ(FillPlaces(LoadText("ID_MOTOR_NOT_STOPPED"), places)),
                                  {WindowText("IDD153_1"), WindowText("IDD153_2")}) == 0;
}

void StatusPage::OnCommunicationClicked(bool checked) {
    if (!source_) {
        communication_->setChecked(!checked);
        return;
    }
    // The table learns of a pair only once its write is on its way, so that it never holds
    // one the converter was not sent.
    if (checked) {
        const QueueOutcome outcome = poll_.QueueControlSource(kLineControl);
        Queued(outcome, communication_->text(), nullptr);
        if (outcome != QueueOutcome::Queued) {
            communication_->setChecked(false);
            return;
        }
        if (Status taken = source_->TakeControl(); !taken)
            ShowError(WithDetail("ID_STATUS_SOURCE_FAILED", taken.error()));
        return;
    }
    // Giving control back leaves a running motor to the converter's other command source: the
    // operator decides first, with the box still checked.
    communication_->setChecked(true);
    if (!MayLeaveMotor()) return;
    if (!source_) return;  // the station went while the operator decided
    communication_->setChecked(false);
    Result<ControlRestore> restore = source_->GiveBack();
    if (!restore) {
        communication_->setChecked(true);  // nothing was written
        ShowError(WithDetail("ID_STATUS_GIVEBACK_FAILED", restore.error()));
        return;
    }
    const QueueOutcome outcome = poll_.QueueControlSource(restore->pair);
    Queued(outcome, communication_->text(), nullptr);
    if (outcome != QueueOutcome::Queued) {
        communication_->setChecked(true);
        return;
    }
    if (Status stored = source_->Written(restore->pair); !stored)
        ShowError(WithDetail("ID_STATUS_SOURCE_FAILED", stored.error()));
    UpdateDisplay();  // the command controls go grey at once
    if (restore->origin == RestoreOrigin::StationTable)
        ShowInfo(WithNumbers("ID_STATUS_RESTORED_TABLE", restore->pair.frequencySource,
                             restore->pair.commandSource)
                     .toStdString());
    else if (restore->origin == RestoreOrigin::FactoryDefaults)
        ShowInfo(WithNumbers("ID_STATUS_RESTORED_FACTORY", restore->pair.frequencySource,
                             restore->pair.commandSource)
                     .toStdString());
}

void StatusPage::OnSet() {
    if (!station_.valid() || !set_->isEnabled()) return;
    Result<EditLimits> limits = FrequencyLimits(*station_.user, station_.table);
    if (!limits) {
        ShowError(WithDetail("ID_STATUS_LIMITS_FAILED", limits.error()));
        return;
    }
    Result<std::uint16_t> raw =
        SetPointRegister(setPoint_->text().toStdString(), limits->minimum, limits->maximum);
    if (!raw) {
        Note(ToQ(raw.error()));
        // The box shows the set-point in force again, so that Run is not taken to start the
        // motor at the refused one; the reason stays in the status bar.
        if (std::optional<std::string> inForce = SetFrequencyText(image_)) {
            lastSetPoint_ = ToQ(*inForce);
            setPoint_->setText(lastSetPoint_);
            setEdited_ = false;
            set_->setEnabled(false);
        }
        return;
    }
    const QueueOutcome outcome = poll_.QueueSetPoint(*raw);
    // Named with its value: a set-point replaces only the one sent with Set before.
    Queued(outcome, set_->text() + " " + setPoint_->text() + " " + hz_->text(), &waitingSetPoint_);
    if (outcome == QueueOutcome::Queued || outcome == QueueOutcome::Replaced) {
        setEdited_ = false;
        set_->setEnabled(false);
    }
}

void StatusPage::OnSetPointChanged(const QString& text) {
    if (text.isEmpty() || text == lastSetPoint_) return;
    lastSetPoint_ = text;
    setEdited_ = true;
    set_->setEnabled(state_ == PollState::Monitoring && setPoint_->isEnabled());
}

void StatusPage::PressJog() {
    if (!jog_->isEnabled()) return;
    const QueueOutcome outcome = poll_.Queue(Action::JogPress);
    jogDown_ = outcome == QueueOutcome::Queued || outcome == QueueOutcome::Replaced;
    if (jogDown_) motorCommandUnconfirmed_ = true;
    Queued(outcome, jog_->text(), &waitingCommand_);
}

void StatusPage::ReleaseJog() {
    spaceRelease_->stop();
    if (!jogDown_ && !poll_.JogHeld()) return;
    jogDown_ = false;
    const QueueOutcome outcome = poll_.Queue(Action::JogRelease);
    if (outcome == QueueOutcome::Queued) {
        commandPending_ = true;
        statusConfirmed_ = false;
    }
}

bool StatusPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == jog_) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:  // a second press soon after the first
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) PressJog();
                break;
            case QEvent::MouseButtonRelease:
                // Wherever the pointer is: the button holds the mouse from its press on.
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) ReleaseJog();
                break;
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() != Qt::Key_Space) break;
                // Held down, the key repeats: only its first press and its last release count.
                // A repeat that arrives as a release and a press of its own keeps the jog.
                if (!key->isAutoRepeat()) {
                    if (event->type() == QEvent::KeyRelease)
                        spaceRelease_->start();
                    else if (spaceRelease_->isActive())
                        spaceRelease_->stop();
                    else
                        PressJog();
                }
                return true;  // no click of its own: the button acts while it is held
            }
            case QEvent::FocusOut:
                ReleaseJog();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StatusPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Tick();  // monitoring resumes at once, not a period later
}

void StatusPage::hideEvent(QHideEvent* event) {
    ReleaseJog();
    QWidget::hideEvent(event);
}

void StatusPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ReleaseJog();
    QWidget::changeEvent(event);
}

}  // namespace velmora
