#pragma once

#include "platform/Clock.h"
#include "timesync/SyncSchedule.h"
#include "timesync/TimeSync.h"

#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace quarvel {

// The time synchronisation page: the computer's and the server's time, their difference,
// querying and setting, the server and the schedule. The main window embeds it in its page
// `pnAtom`, loads and saves `Server` and `Every` through it, and calls ShowSyncTab and
// StopTimerAtom as its tabs change. The schedule runs from construction on, shown or not.
class SyncPage final : public QWidget
{
    Q_OBJECT
public:
    // `settingsPath` is the settings file, where the schedule writes NextSync and LastSync.
    SyncPage(TimeSync& sync, const Clock& clock, QString settingsPath, QWidget* parent = nullptr);

    // What LoadSettings puts here; an index outside its list selects nothing.
    void LoadSync(int server, int every, double nextSync, double lastSync);
    // What SaveSettings stores: the selected indices (-1 for none).
    int ServerIndex() const;
    int EveryIndex() const;

    void ShowSyncTab();
    // The date/time or zone tab was chosen.
    void StopTimerAtom() { TimerAtom.stop(); }

    double LastServerTime() const { return m_lastServerTime; }
    double NextSyncTime() const { return m_schedule.NextSyncTime(); }

    QLabel* lbLocalTime;
    QLabel* lbServerTime;
    QLabel* lbDiff;
    QLabel* lbLastSync;
    QPushButton* bGet;
    QPushButton* bUpdate;
    QComboBox* cbServer;
    QComboBox* cbEvery;
    QTimer TimerAtom;
    QTimer TimerSync;

public slots:
    void bGetClick();
    void bUpdateClick();
    void TimerAtomTimer();
    void TimerSyncTimer();

private:
    void BuildControls();
    // Runs Apply; `mayAsk` is false for the schedule, which never raises a password prompt.
    void Apply(bool mayAsk);
    void Queried(const TimeSync::QueryOutcome& outcome);
    void Applied(TimeSync::ApplyOutcome outcome);
    void SetBusy(bool busy);

    TimeSync& m_sync;
    const Clock& m_clock;
    SyncSchedule m_schedule;
    double m_lastServerTime = 0;
    double m_clockDifference = 0;
};

} // namespace quarvel
