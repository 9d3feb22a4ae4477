// SPDX-License-Identifier: GPL-3.0-or-later
// The status and control page of the station sheet (template 131): while it is the visible page
// and the selected station is on line, the poll engine reads the converter on its worker and the
// page shows what it read (state, fault or running process, four lamps, twenty monitoring
// values, the five digital inputs and their functions, a trend chart), and sends the operator's
// commands: control over the line (Communication), direction, Run, Stop, Jog, Fault Reset and the
// frequency set-point. Timer 2 ticks the engine, takes its results and updates the display; the
// window thread makes no exchange.
//
// Jog is a hold-to-run control: its release is sent when the mouse button goes up anywhere, when
// the page or its window loses the focus (a box pops up, another station is selected, the page is
// hidden), when the line is about to be closed and when the page goes.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stations/station_context.h"
#include "status/control_source.h"
#include "status/status_display.h"
#include "status/status_poll.h"
#include "status/terminal_functions.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace velmora {

class Lamp;
class TrendChart;
class ValueEdit;

class StatusPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 131;
    static constexpr int kCommandFrameId = 1177;
    static constexpr int kCommunicationId = 1172;
    static constexpr int kInfoFrameId = 1176;
    static constexpr int kForwardId = 1173;
    static constexpr int kReverseId = 1174;
    static constexpr int kSetPointId = 1025;
    static constexpr int kHzId = 1149;
    static constexpr int kSetId = 1043;
    static constexpr int kOperationFrameId = 1175;
    static constexpr int kRunId = 1044;
    static constexpr int kStopId = 1037;
    static constexpr int kJogId = 1041;
    static constexpr int kStatusFrameId = 1119;
    static constexpr int kStateId = 1125;
    static constexpr int kProcessId = 1178;
    static constexpr int kFaultResetId = 1040;
    static constexpr int kRunLampId = 1078;
    static constexpr int kStopLampId = 1080;
    static constexpr int kForwardLampId = 1079;
    static constexpr int kReverseLampId = 1081;
    static constexpr int kMonitorFrameId = 1120;
    static constexpr int kInputFrameId = 1201;
    static constexpr int kInputNameId = 1202;      // X1 .. X5: 1202 .. 1206
    static constexpr int kInputFunctionId = 1185;  // 1185 .. 1189
    static constexpr int kInputStateId = 1193;     // 1193 .. 1197
    // The period of timer 2: the poll interval of a connected line.
    static constexpr int kTimerPeriodMs = 100;

    explicit StatusPage(QWidget* parent = nullptr);
    ~StatusPage() override;

    // Where the selected station comes from; by default the tree's selection with the program's
    // databases.
    void SetStationSource(std::function<StationContext()> source);

    // One tick of timer 2 (tests call it to step the page).
    void Tick();

    PollState state() const { return state_; }
    // The last note the page put in the status bar (also kept without a main window).
    const QString& lastNote() const { return lastNote_; }

    // The selected converter runs or jogs under line control, as last read: the Communication
    // box is checked and the last status read (the page's, or the station online check's while
    // the page is hidden) shows the motor running or jogging, or a Run, Jog or direction command
    // was queued and no status read since has shown what it did.
    bool MotorRunsUnderLineControl() const;
    // Before anything that leaves such a motor without its commands (the line closed, the
    // program ended, another station selected, control given back): asks the operator, naming
    // the station, whether to stop the motor first, leave it running, or cancel. "Stop the
    // motor first" sends Stop and waits (with a Cancel) until a status read shows the motor
    // stopped, at most the deceleration time in force and a margin; a stop that cannot be
    // confirmed is said, and the operator decides whether to go on. True to go on; true at
    // once when no such motor runs.
    bool MayLeaveMotor();
    QWidget* control(int controlId) const;
    Lamp* lamp(int controlId) const;
    QLineEdit* valueBox(int value) const { return values_[static_cast<std::size_t>(value)]; }
    TrendChart* trend() const { return trend_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildControls();
    // Monitoring labels too long for the page take two lines.
    void WrapLongLabels();
    void ChangeStation(const StationContext& station);
    void Apply(const PollResult& result);
    void UpdateDisplay();
    void ResetDisplay();
    void OfflineRefresh();
    void ReloadTerminalNames();
    void ShowLamps(const StatusDisplay& display);
    void Note(const char* key);
    void Note(const QString& text);
    // Takes the page's last note out of the status bar (if it still shows there).
    void ClearNote();
    // What the page does with the outcome of a command queued; `what` names the command (the
    // caption of its control) in the notes on a command not sent. `waiting` names what waits
    // in the poll's place the command takes (none for a control-source write).
    void Queued(QueueOutcome outcome, const QString& what, QString* waiting);
    // The station's name and address for the operator's texts.
    std::vector<std::string> StationPlaces() const;
    // Sends Stop (again after it was dropped) and waits for the motor to be reported stopped.
    bool StopMotorFirst();
    // A status read of this monitoring run without the fault bit, then one with it: the trip is
    // told in the status bar.
    void WatchForTrip();

    void OnCommunicationClicked(bool checked);
    void OnAction(Action action);
    void OnSet();
    void OnSetPointChanged(const QString& text);
    void PressJog();
    // Sends the release of a held jog (anything that ends the hold calls it).
    void ReleaseJog();

    StatusPoll poll_;
    std::function<StationContext()> stationSource_;
    StationContext station_;
    std::optional<ControlSource> source_;
    std::optional<TerminalFunctions> terminals_;
    PollState state_ = PollState::Idle;
    int selection_ = 0;  // counts the station changes: the poll's results are told apart by it
    RegisterImage image_;
    bool statusConfirmed_ = false;
    bool commandPending_ = false;
    bool sourceWritePending_ = false;
    bool displayReset_ = false;
    bool setEdited_ = false;  // the set-point box was changed since its value was last sent
    QString lastSetPoint_;    // the box's text as last seen
    bool jogDown_ = false;
    // Space let go on the Jog button: the release is sent only if no press follows at once, since
    // some X servers break a held key's repeats into separate releases and presses.
    QTimer* spaceRelease_;
    QString lastNote_;
    // What waits for the next cycle, as the page queued it: a command word, a set-point.
    QString waitingCommand_;
    QString waitingSetPoint_;
    // A status without the fault bit was read since monitoring (re)began: a fault read next is
    // a trip.
    bool sawNoFault_ = false;
    // A Run, Jog or direction command was queued and no status read after it came yet: the
    // motor may be starting while the last reading still shows it at rest.
    bool motorCommandUnconfirmed_ = false;
    bool asking_ = false;    // the question about a running motor is open
    bool stopping_ = false;  // waiting for the motor to stop: the page polls even when hidden
    bool stopQueued_ = false;

    QGroupBox* commandFrame_;
    QCheckBox* communication_;
    QGroupBox* infoFrame_;
    QRadioButton* forward_;
    QRadioButton* reverse_;
    QButtonGroup* direction_;
    ValueEdit* setPoint_;
    QLabel* hz_;
    QPushButton* set_;
    QGroupBox* operationFrame_;
    QPushButton* run_;
    QPushButton* stop_;
    QPushButton* jog_;
    QGroupBox* statusFrame_;
    QLabel* stateText_;
    QLabel* processText_;
    QPushButton* faultReset_;
    std::array<Lamp*, 4> lamps_{};  // run, stop, forward, reverse
    QGroupBox* monitorFrame_;
    std::array<QLineEdit*, kMonitorValues.size()> values_{};
    std::array<QLabel*, kMonitorValues.size()> valueLabels_{};
    QGroupBox* inputFrame_;
    std::array<QLabel*, kInputCount> inputFunctions_{};
    std::array<QLabel*, kInputCount> inputStates_{};
    QGroupBox* trendFrame_;
    TrendChart* trend_;
    QTimer* timer2_;
};

}  // namespace velmora
