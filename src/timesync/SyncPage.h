// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"
#include "timesync/SyncSchedule.h"
#include "timesync/TimeSync.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class SyncPage;
}

namespace quarvel {

class Dialogs;
class GradientPanel;

// The time synchronisation page: the computer's and the server's time, their difference,
// querying and setting, the server and the schedule. The main window embeds it in its page
// `pnAtom`, loads and saves `Server` and `Every` through it, and calls ShowSyncTab when its tab
// is chosen. The schedule runs from construction on, shown or not; the controls are made when
// the page is first shown (or ShowSyncTab needs them), and until then the page holds the
// server, the schedule entry and the last synchronisation itself.
class SyncPage final : public QWidget
{
    Q_OBJECT
public:
    // `settingsPath` is the settings file, where the schedule writes NextSync and LastSync.
    SyncPage(TimeSync& sync, const Clock& clock, QString settingsPath, QWidget* parent = nullptr);
    ~SyncPage() override;

    // Where "Применить" asks whether to move the clock by more than TimeSync allows unasked;
    // without it such a move is not made.
    void SetDialogs(Dialogs& dialogs) { m_dialogs = &dialogs; }

    // What LoadSettings puts here; an index outside its list selects nothing.
    void LoadSync(int server, int every, double nextSync, double lastSync);
    // What SaveSettings stores: the selected indices (-1 for none).
    int ServerIndex() const;
    int EveryIndex() const;

    // The tab was chosen: makes the controls the first time and clears the server's time and
    // the difference. The clocks on the page run while it is visible.
    void ShowSyncTab();

    double LastServerTime() const { return m_lastServerTime; }
    double NextSyncTime() const { return m_schedule.NextSyncTime(); }

    // Gives the caption bar the window's colours when it is made.
    std::function<void(GradientPanel&)> StyleCaptionBar;

public slots:
    // Local time jumped (the clock was set or the zone changed): the schedule's timer counts
    // again from the new time.
    void ClockChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Makes the controls from the values held so far, once.
    void Build();
    void QueryServer();
    void SetClockFromServer();
    // Each second while the page is visible: the computer's time and the server's, run on.
    void RefreshTimes();
    // At the schedule's due moment: synchronises when it is due, then arms the next check.
    void CheckSchedule();
    // Arms the schedule's one timer for just after the next due moment, or stops it when
    // nothing is scheduled.
    void ArmTimerSync();
    // Milliseconds until just after the local moment `moment`, within the timer's range.
    int MillisecondsUntil(double moment) const;
    // The server as typed or chosen; empty with none.
    QString ServerText() const;
    // Runs Apply; `mayAsk` is false for the schedule, which never raises a password prompt.
    void Apply(bool mayAsk);
    void Queried(const TimeSync::QueryOutcome& outcome);
    void Applied(TimeSync::ApplyOutcome outcome);
    // The user's word on moving the clock by `offsetMicros`.
    bool ConfirmFarOffset(qint64 offsetMicros);
    // The server and difference lines; unwritten before Build, since ShowSyncTab clears both.
    void ShowStatus(const QString& server, const QString& difference);
    void SetLastSyncText(const QString& text);
    void SetBusy(bool busy);

    // Null until Build.
    std::unique_ptr<Ui::SyncPage> ui;
    TimeSync& m_sync;
    const Clock& m_clock;
    Dialogs* m_dialogs = nullptr;
    SyncSchedule m_schedule;
    // The schedule is not checked before this moment: the program and the network settle
    // first, as they did when the schedule was polled.
    double m_firstCheck;
    double m_lastServerTime = 0;
    double m_clockDifference = 0;
    // The values until Build; from then on the controls hold them. A list starts on its first
    // entry, as a filled combo box does.
    int m_server = 0;
    int m_every = 0;
    QString m_lastSyncText;
    bool m_busy = false;
    QTimer m_timerAtom{this};
    QTimer m_timerSync{this};
};

} // namespace quarvel
