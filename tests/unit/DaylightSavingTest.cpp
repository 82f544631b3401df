// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm engine across daylight-saving changes: the stored moments are local time, the clock
// runs in real time, and checks come when the engine's timer wakes it, just after each moment.
#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "fakes/FakeClock.h"

#include "EngineTimers.h"
#include "ScopedTimeZone.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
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
