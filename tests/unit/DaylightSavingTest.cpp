// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm engine across daylight-saving changes: the stored moments are local time, the clock
// runs in real time, and checks come when the engine's timer wakes it, just after each moment.
#include "alarms/AlarmEngine.h"
#include "alarms/AlarmFields.h"
#include "alarms/AlarmRules.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "fakes/FakeClock.h"

#include "EngineTimers.h"
#include "ScopedTimeZone.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace quarvel;

namespace {

// How late an alarm may fire on time: the timer wakes the engine just after its moment.
constexpr double kOnTime = 0.01;

// A real moment written with the offset in force, as seconds since 1970 UTC.
double Real(const QString& iso)
{
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODate);
    EXPECT_TRUE(at.isValid()) << iso.toStdString();
    return at.toMSecsSinceEpoch() / 1000.0;
}

double Local(const char* date, const char* time)
{
    const QDate d = QDate::fromString(QString::fromLatin1(date), Qt::ISODate);
    const QTime t = QTime::fromString(QString::fromLatin1(time), Qt::ISODate);
    return EncodeDate(d.year(), d.month(), d.day()) + t.msecsSinceStartOfDay() / 86400000.0;
}

class CountingList final : public AlarmList
{
public:
    int fills = 0; // one per reload: in a run of checks, one per firing
    void FillAlarmList(const std::vector<AlarmRow>&) override { ++fills; }
};

struct Raise
{
    double at; // real time
    bool missed;
};

// One alarm in a fresh engine and alarm file, under the zone the caller has set.
class OneAlarm
{
public:
    explicit OneAlarm(double realStart)
    {
        SetCurrentLocale(LocaleInfo::Russian());
        clock.SetReal(realStart);
        engine.SetAlarmList(&list);
        engine.OnAlarm = [this](AlarmEngine&, const AlarmRecord& rec) {
            raised.push_back({clock.RealNow(), rec.Missed});
        };
    }
    // The alarm as the editor and the scripting interface make it at the clock's real now: the
    // record to store, or nothing when the rules refuse it (added to the engine when made).
    std::optional<AlarmRecord> Make(const RecurrenceInput& input)
    {
        const SaveOutcome outcome = CompleteAlarm(NewAlarmBase(), input, clock.RealNow());
        const auto* rec = std::get_if<AlarmRecord>(&outcome);
        if (rec == nullptr)
            return std::nullopt;
        engine.AddAlarm(*rec);
        firstFill = list.fills;
        return *rec;
    }
    // The same made from the fields a script gives over D-Bus.
    std::optional<AlarmRecord> MakeFromFields(const QVariantMap& fields)
    {
        const std::variant<int, QString> added = AlarmFields::AddChecked(engine, fields);
        const int* id = std::get_if<int>(&added);
        if (id == nullptr)
            return std::nullopt;
        firstFill = list.fills;
        return engine.ReadAlarm(*id);
    }
    void Add(const char* type, double local, int min)
    {
        AlarmRecord r;
        r.Type = QString::fromLatin1(type);
        r.DateTime = local;
        r.Min = min;
        r.Weeks = QStringLiteral("1111111");
        r.Enabled = true;
        engine.AddAlarm(r);
        firstFill = list.fills;
    }
    // Lets the engine's timer wake it up to `until` (real time).
    void RunUntil(double until) { timers.RunUntil(until); }
    int Firings() const { return list.fills - firstFill; }

    QTemporaryDir dir;
    IniFile file{dir.filePath(QStringLiteral("alarms.ini"))};
    FakeClock clock;
    CountingList list;
    AlarmEngine engine{file, clock};
    EngineTimers timers{engine, clock};
    std::vector<Raise> raised;
    int firstFill = 0;
};

// One daylight-saving change (or none), with an alarm's local time of day just before, inside
// and after it: when that moment comes due in real time (written with the offset in force), and
// when an hourly alarm at its minute comes due next.
struct Position
{
    const char* local;
    const char* due;
    const char* nextHourly;
};
struct Change
{
    const char* name;
    const char* zone;
    const char* date;
    Position at[3];
};

const Change kChanges[] = {
    {"New York spring forward",
     "America/New_York",
     "2026-03-08",
     {{"01:59:58", "01:59:58-05:00", "03:59:00-04:00"},
      {"02:30:00", "03:00:00-04:00", "03:30:00-04:00"}, // the gap: due at its end
      {"03:30:00", "03:30:00-04:00", "04:30:00-04:00"}}},
    {"New York fall back",
     "America/New_York",
     "2026-11-01",
     {{"01:59:58", "01:59:58-04:00", "01:59:00-05:00"},
      {"01:30:00", "01:30:00-04:00", "01:30:00-05:00"}, // the repeated hour: its first pass
      {"02:30:00", "02:30:00-05:00", "03:30:00-05:00"}}},
    {"Berlin spring forward",
     "Europe/Berlin",
     "2026-03-29",
     {{"01:59:58", "01:59:58+01:00", "03:59:00+02:00"},
      {"02:30:00", "03:00:00+02:00", "03:30:00+02:00"},
      {"03:30:00", "03:30:00+02:00", "04:30:00+02:00"}}},
    {"Berlin fall back",
     "Europe/Berlin",
     "2026-10-25",
     {{"02:59:58", "02:59:58+02:00", "02:59:00+01:00"},
      {"02:30:00", "02:30:00+02:00", "02:30:00+01:00"},
      {"03:30:00", "03:30:00+01:00", "04:30:00+01:00"}}},
    // Half an hour: the hourly alarm keeps its minute on the clock, so across the change its
    // interval is 30 (or 90) real minutes.
    {"Lord Howe forward",
     "Australia/Lord_Howe",
     "2026-10-04",
     {{"01:59:58", "01:59:58+10:30", "02:59:00+11:00"},
      {"02:15:00", "02:30:00+11:00", "03:15:00+11:00"},
      {"02:45:00", "02:45:00+11:00", "03:45:00+11:00"}}},
    {"Lord Howe back",
     "Australia/Lord_Howe",
     "2026-04-05",
     {{"01:59:58", "01:59:58+11:00", "01:59:00+10:30"},
      {"01:45:00", "01:45:00+11:00", "01:45:00+10:30"},
      {"02:15:00", "02:15:00+10:30", "03:15:00+10:30"}}},
    {"Tokyo, no change",
     "Asia/Tokyo",
     "2026-11-01",
     {{"01:59:58", "01:59:58+09:00", "02:59:00+09:00"},
      {"02:30:00", "02:30:00+09:00", "03:30:00+09:00"},
      {"03:30:00", "03:30:00+09:00", "04:30:00+09:00"}}},
};

struct Kind
{
    const char* type;
    int min; // Regular: the interval; Hourly: taken from the alarm's minute
};
const Kind kKinds[] = {{"Once", 0},    {"Daily", 0},    {"Hourly", 0},
                       {"Regular", 5}, {"Regular", 30}, {"Regular", 90}};

double RealOn(const char* date, const char* time)
{
    return Real(QString::fromLatin1("%1T%2").arg(QLatin1String(date), QLatin1String(time)));
}

// Each alarm is set ten minutes before its moment. It must be raised at the first check after the
// moment, on time; a recurring one again after its interval in real time (Regular) or at the
// next hour on the clock (Hourly), with no firing in between; Once and Daily must not fire again
// in the following 65 minutes, which hold any repeated hour.
void FiresOnceOnTime(const Change& change, const Position& at, const Kind& kind)
{
    const bool hourly = qstrcmp(kind.type, "Hourly") == 0;
    const bool regular = qstrcmp(kind.type, "Regular") == 0;
    const double local = Local(change.date, at.local);
    const double due = RealOn(change.date, at.due);
    OneAlarm run(due - 600);
    run.Add(kind.type, local, hourly ? DecodeTime(local).minute : kind.min);

    run.RunUntil(due + 1);
    ASSERT_EQ(run.raised.size(), 1u);
    EXPECT_GE(run.raised[0].at, due);
    EXPECT_LT(run.raised[0].at - due, kOnTime) << "late";
    EXPECT_FALSE(run.raised[0].missed);
    EXPECT_EQ(run.Firings(), 1);
    if (!hourly && !regular) {
        run.RunUntil(due + 65 * 60);
        EXPECT_EQ(run.Firings(), 1) << "fired again";
        return;
    }
    const double next =
        hourly ? RealOn(change.date, at.nextHourly) : run.raised[0].at + kind.min * 60.0;
    run.RunUntil(next + 1);
    ASSERT_EQ(run.raised.size(), 2u);
    EXPECT_GE(run.raised[1].at, next);
    EXPECT_LT(run.raised[1].at - next, kOnTime) << "late";
    EXPECT_FALSE(run.raised[1].missed);
    EXPECT_EQ(run.Firings(), 2) << "moved on in between";
}

} // namespace

// Among the cases: a Regular alarm every 30 minutes fired at 01:59:58 EDT on 1 November 2026
// comes due 30 real minutes later, not 90.
TEST(DaylightSaving, AlarmsFireOnceOnTimeInRealTime)
{
    const char* positions[] = {"just before", "inside", "after"};
    for (const Change& change : kChanges) {
        ASSERT_TRUE(ScopedTimeZone::Installed(change.zone));
        const ScopedTimeZone zone(change.zone);
        for (int p = 0; p < 3; ++p) {
            for (const Kind& kind : kKinds) {
                SCOPED_TRACE(std::string(change.name) + ", " + positions[p] + " (" +
                             change.at[p].local + "), " + kind.type +
                             (kind.min != 0 ? " " + std::to_string(kind.min) : std::string()));
                FiresOnceOnTime(change, change.at[p], kind);
            }
        }
    }
}

// The computer wakes (or the global switch comes back on) just after a change: late means late
// in real time, whatever the local clock did meanwhile.
TEST(DaylightSaving, MissedMeansLateInRealSeconds)
{
    struct Case
    {
        const char* zone;
        const char* date;
        const char* local;     // the alarm
        const char* firstTick; // the first tick after it, with the offset in force
        bool missed;
    } cases[] = {
        {"America/New_York", "2026-03-08", "01:59:55", "03:00:03-04:00", false}, // 8 s late
        {"America/New_York", "2026-03-08", "01:59:55", "03:00:05-04:00", true},  // 10 s late
        {"America/New_York", "2026-11-01", "01:59:58", "01:00:05-05:00", false}, // 7 s
        {"America/New_York", "2026-11-01", "01:59:58", "01:00:10-05:00", true},
        {"Australia/Lord_Howe", "2026-10-04", "01:59:55", "02:30:03+11:00", false},
        {"Australia/Lord_Howe", "2026-10-04", "01:59:55", "02:30:04+11:00", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date + " " + c.local + ", first tick at " +
                     c.firstTick);
        ASSERT_TRUE(ScopedTimeZone::Installed(c.zone));
        const ScopedTimeZone zone(c.zone);
        const double tick = RealOn(c.date, c.firstTick);
        OneAlarm run(tick - 3600);
        run.Add("Once", Local(c.date, c.local), 0);
        run.clock.SetReal(tick);
        run.engine.CheckAlarms();
        ASSERT_EQ(run.raised.size(), 1u);
        EXPECT_EQ(run.raised[0].missed, c.missed);
    }
}

namespace {

// An alarm made through the rules at a moment near a change: its recurrence, the time the user
// gave (Once and Daily: a time of day on the day of the change; Hourly: its minute; Regular: its
// interval in minutes), and when it must come due, with the offset in force ("" for refused).
struct Made
{
    const char* name;
    const char* zone;
    const char* date;
    const char* created; // real, with the offset in force
    Recurrence recurrence;
    const char* time; // Once, Daily; ignored otherwise
    int number;       // Hourly: the minute; Regular: the interval
    const char* due;  // ISO date-time with offset; "" when the rules refuse it
};

using R = Recurrence;
// Havana repeats 00:00 to 01:00 on 1 November 2026 (CDT -04:00, then CST -05:00); Berlin repeats
// 02:00 to 03:00 on 25 October (+02:00, then +01:00) and skips 02:00 to 03:00 on 29 March; New
// York repeats 01:00 to 02:00 on 1 November; Lord Howe repeats 01:30 to 02:00 on 5 April.
const Made kMade[] = {
    // Set in the second pass for later in it: due in the second pass, on time.
    {"second pass", "America/Havana", "2026-11-01", "2026-11-01T00:27:00-05:00", R::Once,
     "00:36:00", 0, "2026-11-01T00:36:00-05:00"},
    {"second pass", "America/Havana", "2026-11-01", "2026-11-01T00:27:00-05:00", R::Daily,
     "00:37:00", 0, "2026-11-01T00:37:00-05:00"},
    {"second pass", "America/Havana", "2026-11-01", "2026-11-01T00:27:00-05:00", R::Hourly, "", 40,
     "2026-11-01T00:40:00-05:00"},
    {"second pass", "America/Havana", "2026-11-01", "2026-11-01T00:27:00-05:00", R::Regular, "", 30,
     "2026-11-01T00:57:00-05:00"},
    {"second pass", "America/New_York", "2026-11-01", "2026-11-01T01:10:00-05:00", R::Once,
     "01:45:00", 0, "2026-11-01T01:45:00-05:00"},
    {"second pass", "Europe/Berlin", "2026-10-25", "2026-10-25T02:27:00+01:00", R::Once, "02:36:00",
     0, "2026-10-25T02:36:00+01:00"},
    {"second pass", "Europe/Berlin", "2026-10-25", "2026-10-25T02:27:00+01:00", R::Daily,
     "02:37:00", 0, "2026-10-25T02:37:00+01:00"},
    {"second pass", "Australia/Lord_Howe", "2026-04-05", "2026-04-05T01:35:00+10:30", R::Once,
     "01:50:00", 0, "2026-04-05T01:50:00+10:30"},
    // Set in the second pass for a time both passes have shown: in the past.
    {"second pass, earlier", "Europe/Berlin", "2026-10-25", "2026-10-25T02:27:00+01:00", R::Once,
     "02:20:00", 0, ""},
    {"second pass, earlier", "Europe/Berlin", "2026-10-25", "2026-10-25T02:27:00+01:00", R::Daily,
     "02:20:00", 0, "2026-10-26T02:20:00+01:00"},
    // Set in the first pass: later in it is the first pass; earlier is past, as the clock says.
    {"first pass", "Europe/Berlin", "2026-10-25", "2026-10-25T02:27:00+02:00", R::Once, "02:36:00",
     0, "2026-10-25T02:36:00+02:00"},
    {"first pass", "Europe/Berlin", "2026-10-25", "2026-10-25T02:27:00+02:00", R::Daily, "02:37:00",
     0, "2026-10-25T02:37:00+02:00"},
    {"first pass", "Europe/Berlin", "2026-10-25", "2026-10-25T02:27:00+02:00", R::Hourly, "", 40,
     "2026-10-25T02:40:00+02:00"},
    {"first pass", "Europe/Berlin", "2026-10-25", "2026-10-25T02:50:00+02:00", R::Hourly, "", 10,
     "2026-10-25T02:10:00+01:00"},
    {"first pass", "Europe/Berlin", "2026-10-25", "2026-10-25T02:50:00+02:00", R::Regular, "", 30,
     "2026-10-25T02:20:00+01:00"},
    {"first pass", "America/New_York", "2026-11-01", "2026-11-01T01:54:00-04:00", R::Regular, "",
     30, "2026-11-01T01:24:00-05:00"},
    {"first pass, earlier", "Europe/Berlin", "2026-10-25", "2026-10-25T02:50:00+02:00", R::Once,
     "02:36:00", 0, ""},
    {"first pass, earlier", "Europe/Berlin", "2026-10-25", "2026-10-25T02:50:00+02:00", R::Daily,
     "02:36:00", 0, "2026-10-26T02:36:00+01:00"},
    // Just after the repeated hour.
    {"after", "Europe/Berlin", "2026-10-25", "2026-10-25T03:05:00+01:00", R::Once, "03:20:00", 0,
     "2026-10-25T03:20:00+01:00"},
    {"after", "Europe/Berlin", "2026-10-25", "2026-10-25T03:05:00+01:00", R::Daily, "02:30:00", 0,
     "2026-10-26T02:30:00+01:00"},
    {"after", "Europe/Berlin", "2026-10-25", "2026-10-25T03:05:00+01:00", R::Hourly, "", 10,
     "2026-10-25T03:10:00+01:00"},
    {"after", "Europe/Berlin", "2026-10-25", "2026-10-25T03:05:00+01:00", R::Regular, "", 30,
     "2026-10-25T03:35:00+01:00"},
    // Before a spring gap: a time inside it comes due at its end; an interval counts real time.
    {"before the gap", "Europe/Berlin", "2026-03-29", "2026-03-29T01:52:00+01:00", R::Once,
     "02:30:00", 0, "2026-03-29T03:00:00+02:00"},
    {"before the gap", "Europe/Berlin", "2026-03-29", "2026-03-29T01:52:00+01:00", R::Daily,
     "02:30:00", 0, "2026-03-29T03:00:00+02:00"},
    {"before the gap", "Europe/Berlin", "2026-03-29", "2026-03-29T01:52:00+01:00", R::Hourly, "",
     30, "2026-03-29T03:30:00+02:00"},
    {"before the gap", "Europe/Berlin", "2026-03-29", "2026-03-29T01:52:00+01:00", R::Regular, "",
     30, "2026-03-29T03:22:00+02:00"},
    {"before the gap", "America/New_York", "2026-03-08", "2026-03-08T01:52:00-05:00", R::Regular,
     "", 30, "2026-03-08T03:22:00-04:00"},
    // Just after it: the gap's times are past.
    {"after the gap", "Europe/Berlin", "2026-03-29", "2026-03-29T03:05:00+02:00", R::Once,
     "02:30:00", 0, ""},
    {"after the gap", "Europe/Berlin", "2026-03-29", "2026-03-29T03:05:00+02:00", R::Daily,
     "02:30:00", 0, "2026-03-30T02:30:00+02:00"},
    {"after the gap", "Europe/Berlin", "2026-03-29", "2026-03-29T03:05:00+02:00", R::Hourly, "", 30,
     "2026-03-29T03:30:00+02:00"},
    {"after the gap", "Europe/Berlin", "2026-03-29", "2026-03-29T03:05:00+02:00", R::Regular, "",
     30, "2026-03-29T03:35:00+02:00"},
};

RecurrenceInput InputOf(const Made& m)
{
    RecurrenceInput in;
    in.recurrence = m.recurrence;
    if (m.recurrence == Recurrence::Once || m.recurrence == Recurrence::Daily) {
        const double at = Local(m.date, m.time);
        in.onceDate = DatePart(at);
        in.timeOfDay = TimePart(at);
    }
    in.days.fill(true);
    in.hourlyMinute = m.number;
    in.regularMinutes = m.number;
    return in;
}

QVariantMap FieldsOf(const Made& m)
{
    QVariantMap fields{{QStringLiteral("Type"), TypeName(m.recurrence)},
                       {QStringLiteral("Weeks"), QStringLiteral("1111111")}};
    if (m.recurrence == Recurrence::Once || m.recurrence == Recurrence::Daily)
        fields[QStringLiteral("DateTime")] =
            QString::fromLatin1("%1T%2").arg(QLatin1String(m.date), QLatin1String(m.time));
    else
        fields[QStringLiteral("Min")] = m.number;
    return fields;
}

// One made alarm, by the editor's rules or from a script's fields: refused, or due when meant
// and rung then, once.
void RingsWhenMeant(const Made& m, bool fromFields)
{
    const ScopedTimeZone zone(m.zone);
    const double created = Real(QString::fromLatin1(m.created));
    OneAlarm run(created);
    const std::optional<AlarmRecord> made =
        fromFields ? run.MakeFromFields(FieldsOf(m)) : run.Make(InputOf(m));
    if (*m.due == 0) {
        EXPECT_FALSE(made) << "accepted a time the clock has shown";
        return;
    }
    ASSERT_TRUE(made) << "refused";
    const double due = Real(QString::fromLatin1(m.due));
    const std::optional<double> next = run.engine.NextDueMoment();
    ASSERT_TRUE(next);
    EXPECT_NEAR(*next - created, due - created, 0.001) << "seconds until it rings";

    run.RunUntil(due + 1);
    ASSERT_EQ(run.raised.size(), 1u);
    EXPECT_GE(run.raised[0].at, due);
    EXPECT_LT(run.raised[0].at - due, kOnTime) << "late";
    EXPECT_FALSE(run.raised[0].missed);
    if (m.recurrence == Recurrence::Once || m.recurrence == Recurrence::Daily) {
        // Moved on anew half an hour later (someone set the clock), in any second pass.
        run.clock.SetReal(due + 30 * 60);
        run.engine.RecalcAlarms();
        run.RunUntil(due + 65 * 60);
        EXPECT_EQ(run.raised.size(), 1u) << "rang again";
    }
}

} // namespace

// Alarms made through the editor's rules (in the editor or from a script) near a change: each is
// refused as past exactly when the clock has shown its time already, and otherwise comes due after
// the real time it names, rings on time, not as missed, and (Once, Daily) does not ring again
// though moved on anew within the following hour, which holds the rest of any repeated hour.
TEST(DaylightSaving, AlarmsMadeNearAChangeRingWhenMeant)
{
    for (const Made& m : kMade) {
        SCOPED_TRACE(std::string(m.zone) + " " + m.name + ", made at " + m.created + ": " +
                     TypeName(m.recurrence).toStdString() + " " + m.time + " " +
                     std::to_string(m.number));
        ASSERT_TRUE(ScopedTimeZone::Installed(m.zone));
        for (const bool fromFields : {false, true}) {
            SCOPED_TRACE(fromFields ? "from a script's fields" : "in the editor");
            RingsWhenMeant(m, fromFields);
        }
    }
}
