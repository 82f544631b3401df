// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm engine AlarmEngine, over the record store AlarmStore.
#pragma once

#include "alarms/AlarmRecord.h"
#include "alarms/AlarmStore.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace quarvel {

class Clock;
class IniFile;

// The alarm list page, refilled by LoadAlarms after every change.
class AlarmList
{
public:
    virtual ~AlarmList() = default;
    // Replaces every row and sorts by the current sort column without toggling it.
    virtual void FillAlarmList(const std::vector<AlarmRow>& rows) = 0;
};

// The next occurrence of `rec` with the real moment (seconds since 1970 UTC) it comes due, which
// tells the two passes of a repeated autumn hour apart where the stored local time cannot.
struct Occurrence
{
    AlarmRecord rec;
    double due = 0;
};
// The next occurrence of `rec` as seen at the real moment `realNow`, given the real moment `due`
// its present `DateTime` stands for; nothing when it has none.
std::optional<Occurrence> NextOccurrenceAt(const AlarmRecord& rec, double realNow, double due);
// The same as seen at the local moment `now` (in a repeated hour, its first pass).
std::optional<AlarmRecord> NextOccurrence(const AlarmRecord& rec, double now);
// Whether a fired alarm raises its event, by the rules of its type; `now` gives today.
bool ShouldRaise(const AlarmRecord& fired, double now);

// The alarm engine: the schedule table built from the store, the check that fires due alarms,
// snoozing, switching on and off, and the recomputation after clock changes. Every change it
// makes is written, then the table reloaded and ScheduleChanged emitted once. It sleeps until the
// next due moment: one timer is armed just after it, and set again whenever the moments or the
// clock move.
class AlarmEngine final : public QObject
{
    Q_OBJECT
public:
    using AlarmHandler = std::function<void(AlarmEngine& sender, const AlarmRecord& rec)>;

    // A lost notice of a set clock or a resume costs at most this long: while anything is
    // armed, the timer is set again from the wall clock this often.
    static constexpr int kRecheckMs = 60'000;
    // A check that failed looks again at what it left due this much later, not at once: an
    // error that comes back at every look would otherwise hold the program busy.
    static constexpr int kRetryMs = 900;

    // Loads the alarms and arms the timer for the first of them.
    AlarmEngine(IniFile& file, const Clock& clock, QObject* parent = nullptr);
    ~AlarmEngine() override;

    AlarmHandler OnAlarm;
    // Runs when an alarm is snoozed (the notification window retitles its OK button).
    std::function<void()> OnPostponed;
    void SetAlarmList(AlarmList* list) { m_list = list; }
    // The global alarm switch, read at every check; on when not set.
    void SetGlobalSwitch(std::function<bool()> isOn) { m_globalSwitch = std::move(isOn); }
    bool GlobalSwitchOn() const { return !m_globalSwitch || m_globalSwitch(); }

    // The records, for reading; every write goes through the engine's operations below.
    const AlarmStore& Store() const { return m_store; }
    // Throws BrokenAlarm when the record cannot be read.
    AlarmRecord ReadAlarm(int id) const { return m_store.ReadAlarm(id); }
    std::optional<AlarmRecord> NextOccurrence(const AlarmRecord& rec) const;
    // Every change (these two, firing, snoozing, deleting, switching, RecalcAlarms) writes,
    // reloads and emits ScheduleChanged once. AddAlarm gives the new id.
    int AddAlarm(const AlarmRecord& rec);
    void SaveAlarm(const AlarmRecord& rec);

    // Rebuilds the schedule table and the list. A section whose moments cannot be read never comes
    // due; it is reported the first time it is found broken, not at every reload.
    void LoadAlarms();
    // One check. A due alarm whose record cannot be read is reported once and left alone for the
    // rest of the run (until this program writes it again); the scan goes on with the next one.
    void CheckAlarms();
    // Moves the alarm on (or disarms it) and raises its event.
    void FireAlarm(const AlarmRecord& rec);
    // Snoozes the alarm for `minutes`, or with `clear` ends its snooze. Nothing for an alarm
    // that is gone.
    void PostponeAlarm(int id, int minutes, bool clear);
    void DeleteAlarm(int id);
    void EnableAlarm(int id, bool enabled);
    // Moves every alarm that can be read on to its next occurrence, in one write; the others are
    // reported. Then reloads.
    void RecalcAlarms();

signals:
    // The schedule table was rebuilt, or the global switch turned: due moments may have moved.
    void ScheduleChanged();

public slots:
    // The system clock was set: by this program (time-set flag raised) or by someone else.
    // Reports its own errors and always ends with a reload, so the table never goes stale, and
    // with the timer armed again from the new reading of the clock.
    void ClockChanged();
    // The computer woke from suspend: the timer, which counts on a clock that stood still
    // meanwhile, is armed again, so what came due while it slept fires at once.
    void Resumed();

public:
    // Raised just before the program sets the clock itself.
    void RaiseTimeSetFlag() { m_timeSetFlag = true; }
    // Lowered again when the program's own setting failed or was too small to be noticed.
    void LowerTimeSetFlag() { m_timeSetFlag = false; }
    bool TimeSetFlag() const { return m_timeSetFlag; }

    const std::vector<ScheduleEntry>& Schedule() const { return m_schedule; }
    // The earliest real moment (seconds since 1970, UTC) at which one of the alarms `wanted` lets
    // through comes due: the `DateTime` of an enabled one or a pending postponement, passed or
    // not, as the engine fires them across daylight-saving changes; only those later than `after`
    // when given. Nothing when there is none or the global switch is off.
    std::optional<double>
    NextDueMoment(const std::function<bool(const ScheduleEntry&)>& wanted = {},
                  std::optional<double> after = std::nullopt) const;
    // The same moment with the alarm that comes due at it.
    struct DueAlarm
    {
        double moment = 0;
        int id = -1;
    };
    std::optional<DueAlarm> NextDueAlarm(const std::function<bool(const ScheduleEntry&)>& wanted,
                                         std::optional<double> after = std::nullopt) const;
    // The global switch was turned on or off.
    void GlobalSwitchToggled();
    double Now() const;
    // Now in real time, as NextDueMoment counts.
    double RealNow() const;

private:
    // The one end of every change: `id` was written (or removed), the table is reloaded.
    void Written(int id);
    // Writes the end of the alarm's snooze, without reloading; nothing when it is gone.
    void ClearSnooze(int id);
    // The moments or the switch may have moved: the timer follows, then whoever listens.
    void Changed();
    // Arms the timer just after the next due moment, reading the wall clock afresh; with nothing
    // due, neither timer runs.
    void Arm();
    // Arms the timer just after the real moment `due` (at once when it has passed), as seen at
    // the real moment `now`; nothing when there is no moment.
    void ArmAt(std::optional<double> due, double now, int passedMs = 0);
    // The timer's check, and the timer armed again for what follows it.
    void CheckTimerTimeout();
    // Also remembers a next moment that means the second pass of a repeated hour.
    AlarmRecord NextOrDisarmed(const AlarmRecord& rec);
    // When the alarm's stored local moment comes due in real time: its first occurrence, unless
    // this engine stored it for the second pass of a repeated hour.
    double DueOf(int id, double local) const;
    bool InSecondPass(int id, double local) const;
    // Remembers whether a moment stored for the alarm means a second pass.
    void NoteDue(int id, double local, double due);
    // The moments of a record just written by AddAlarm or SaveAlarm: each its next pass ahead.
    void NoteWritten(int id, const AlarmRecord& rec);
    // The due alarm's record; nothing, reported, when it cannot be read.
    std::optional<AlarmRecord> ReadDueAlarm(int id);
    void ReportBroken(const BrokenRecord& broken);

    AlarmStore m_store;
    const Clock& m_clock;
    QTimer m_checkTimer;
    QTimer m_recheckTimer;
    // The timer's own check runs: it arms the timer itself when done, so that no check starts
    // inside another (an alarm's handler may run a loop of events).
    bool m_checking = false;
    // Alarms fired in this run: a check that fired one may have left another due behind it.
    int m_firings = 0;
    // The wall clock (real) as the last check first read it.
    double m_checkedAt = 0;
    AlarmList* m_list = nullptr;
    std::function<bool()> m_globalSwitch;
    std::vector<ScheduleEntry> m_schedule;
    bool m_timeSetFlag = false;
    // Alarms whose due record could not be read; never fired again in this run unless rewritten.
    std::set<int> m_unreadable;
    // Faults already reported: each broken value is reported once in a run.
    QSet<QString> m_reported;
    // Moments (alarm id, local day number) stored for the second pass of a repeated autumn hour:
    // the file holds only the local time, which by itself means the first pass. A restart inside
    // that hour forgets them, and the first pass then applies.
    std::vector<std::pair<int, double>> m_secondPass;
};

} // namespace quarvel
