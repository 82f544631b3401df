// The alarm record AlarmRecord and the alarm engine AlarmEngine.
#pragma once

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

// The active period a new alarm gets, and an entry without one reads as: 09:00:00.562 to
// 22:00:00.562, as parts of a day.
constexpr double kDefaultAfterTime = 0.3750065046;
constexpr double kDefaultBeforeTime = 0.9166731713;

// One alarm in memory; fields are named after their keys in alarms.ini.
struct AlarmRecord
{
    double DateTime = 0;
    double RDateTime = 0;
    double AfterTime = 0;
    double BeforeTime = 0;
    QString Type;
    QString Weeks;
    QString Message; // lines separated by CR LF
    QString SoundFile;
    QString OpenFile;
    QString ParamFile;
    QString ShutDown;
    int id = 0;
    int Week = 0;
    int DayOfMonth = 0;
    int Day = 0;
    int Month = 0;
    int Min = 0;
    int Icon = 0;
    int WindowStyle = 0;
    bool Enabled = false;
    bool MessageEn = false;
    bool SoundEn = false;
    bool OpenfileEn = false;
    bool ShutdownEn = false;
    bool Missed = false; // set on the fired copy when it fired late; never stored
    bool ActiveTime = false;
    bool ForceClose = false;
    bool AutoDelete = false;
    bool SoundLoop = false;
    bool SoundChimes = false;
    bool SoundCustVol = false;
    int SoundPause = 0;
    int SoundTimes = 0;
    int SoundVolume = 0;
    int SoundFadeIn = 0;
    bool WakeUp = false; // wake the computer for it; older copies ignore the key
};

// What the engine's check needs of one alarm.
struct ScheduleEntry
{
    bool Enabled = false;
    int id = -1;
    double DateTime = 0;
    double RDateTime = 0;
    bool WakeUp = false;
    // The entry's id names its own section, so firing it can move it on.
    bool addressable = true;
};

// What the alarm list shows of one alarm, in file order.
struct AlarmRow
{
    int id = -1;
    int icon = -1;
    bool enabled = false;
    QString caption;                 // MessageCaption of the stored message
    std::optional<QString> dateTime; // the stored text; nothing when the key is missing
    QString type;
};

// The alarm list page, refilled by LoadAlarms after every change.
class AlarmList
{
public:
    virtual ~AlarmList() = default;
    // Replaces every row and sorts by the current sort column without toggling it.
    virtual void FillAlarmList(const std::vector<AlarmRow>& rows) = 0;
};

// Every line break (CR LF, a lone LF or a lone CR) becomes "#13", so the message fits on one line.
QString EncodeMessage(QString text);
QString DecodeMessage(QString text);
QString MessageCaption(QString text);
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

// The alarm engine: the alarm file's records, the check that fires due alarms, snoozing,
// switching on and off, and the recomputation after clock changes. It sleeps until the next due
// moment: one timer is armed just after it, and set again whenever the moments or the clock move.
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

    AlarmRecord ReadAlarm(int id);
    void AddAlarm(const AlarmRecord& rec);
    void SaveAlarm(const AlarmRecord& rec);
    QString NewSectionName();
    std::optional<AlarmRecord> NextOccurrence(const AlarmRecord& rec) const;

    // Rebuilds the schedule table and the list. A section whose moments cannot be read never comes
    // due; it is reported the first time it is found broken, not at every reload.
    void LoadAlarms();
    // One check. A due alarm whose record cannot be read is reported once and left alone for the
    // rest of the run (until this program writes it again); the scan goes on with the next one.
    void CheckAlarms();
    void FireAlarm(const AlarmRecord& rec);
    void PostponeAlarm(int id, int minutes, bool clear);
    void DeleteAlarm(int id);
    void EnableAlarm(int id, bool enabled);
    // Moves every alarm that can be read on to its next occurrence; the others are reported.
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
    // The global switch was turned on or off.
    void GlobalSwitchToggled();
    double Now() const;
    // Now in real time, as NextDueMoment counts.
    double RealNow() const;

private:
    static QString SectionOf(int id);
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
    // Remembers a moment stored for the alarm if it means a second pass.
    void NoteDue(int id, double local, double due);
    // The due alarm's record; nothing, reported, when it cannot be read.
    std::optional<AlarmRecord> ReadDueAlarm(int id);
    void ReportBroken(const QString& section, const QString& reason);
    // This program has just written (or removed) the alarm's section, so it can be read again.
    void Rewritten(int id);

    IniFile& m_file;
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
