#pragma once

#include "platform/Clock.h"
#include "timesync/SyncSchedule.h"
#include "timesync/TimeSync.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace quarvel {

class Dialogs;
class TgradientPanel;

// The time synchronisation page: the computer's and the server's time, their difference,
// querying and setting, the server and the schedule. The main window embeds it in its page
// `pnAtom`, loads and saves `Server` and `Every` through it, and calls ShowSyncTab and
// StopTimerAtom as its tabs change. The schedule runs from construction on, shown or not; the
// controls are made when the page is first shown (or something needs one), and until then the
// page holds the server, the schedule entry and the last synchronisation itself.
class SyncPage final : public QWidget
{
    Q_OBJECT
public:
    // `settingsPath` is the settings file, where the schedule writes NextSync and LastSync.
    SyncPage(TimeSync& sync, const Clock& clock, QString settingsPath, QWidget* parent = nullptr);

    // Where "Применить" asks whether to move the clock by more than TimeSync allows unasked;
    // without it such a move is not made.
    void SetDialogs(Dialogs& dialogs) { m_dialogs = &dialogs; }

    // What LoadSettings puts here; an index outside its list selects nothing.
    void LoadSync(int server, int every, double nextSync, double lastSync);
    // What SaveSettings stores: the selected indices (-1 for none).
    int ServerIndex() const;
    int EveryIndex() const;

    // The tab was chosen: makes the controls the first time, clears the server's time and the
    // difference, and starts the clocks.
    void ShowSyncTab();
    // The date/time or zone tab was chosen.
    void StopTimerAtom() { TimerAtom.stop(); }

    double LastServerTime() const { return m_lastServerTime; }
    double NextSyncTime() const { return m_schedule.NextSyncTime(); }

    // Gives the caption bar the window's colours when it is made.
    std::function<void(TgradientPanel&)> StyleCaptionBar;

    // The controls; each makes the page's controls first.
    QLabel& lbLocalTime() { return Built(m_lbLocalTime); }
    QLabel& lbServerTime() { return Built(m_lbServerTime); }
    QLabel& lbDiff() { return Built(m_lbDiff); }
    QLabel& lbLastSync() { return Built(m_lbLastSync); }
    QPushButton& bGet() { return Built(m_bGet); }
    QPushButton& bUpdate() { return Built(m_bUpdate); }
    QComboBox& cbServer() { return Built(m_cbServer); }
    QComboBox& cbEvery() { return Built(m_cbEvery); }

    QTimer TimerAtom;
    QTimer TimerSync;

public slots:
    void bGetClick();
    void bUpdateClick();
    void TimerAtomTimer();
    void TimerSyncTimer();

private:
    // `control` once the page has made its controls.
    template <typename Control> Control& Built(Control* const& control)
    {
        Build();
        return *control;
    }
    // Makes the controls from the values held so far, once: ShowSyncTab and the controls'
    // accessors ask for them.
    void Build();
    void BuildTimes();
    void BuildSettings();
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

    TimeSync& m_sync;
    const Clock& m_clock;
    Dialogs* m_dialogs = nullptr;
    SyncSchedule m_schedule;
    double m_lastServerTime = 0;
    double m_clockDifference = 0;
    // The values until Build; from then on the controls hold them. A list starts on its first
    // entry, as a filled combo box does.
    int m_server = 0;
    int m_every = 0;
    QString m_lastSyncText;
    bool m_busy = false;
    // Null until Build.
    QLabel* m_lbLocalTime = nullptr;
    QLabel* m_lbServerTime = nullptr;
    QLabel* m_lbDiff = nullptr;
    QLabel* m_lbLastSync = nullptr;
    QPushButton* m_bGet = nullptr;
    QPushButton* m_bUpdate = nullptr;
    QComboBox* m_cbServer = nullptr;
    QComboBox* m_cbEvery = nullptr;
};

} // namespace quarvel
