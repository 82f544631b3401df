// SPDX-License-Identifier: GPL-3.0-or-later
// When an alarm comes next, and whether a fired alarm is raised.
#include "alarms/AlarmEngine.h"

#include "base/DateTime.h"

#include <algorithm>
#include <cmath>

namespace quarvel {
namespace {

// Days searched ahead: a year covers every real weekday and day of month, eight years every
// real day of the year (29 February included, across a century that skips a leap year).
constexpr int kYearOfDays = 366;
constexpr int kEightYearsOfDays = 8 * 366 + 1;

bool MarkedDay(const QString& weeks, int weekday)
{
    return weekday <= weeks.size() && weeks[weekday - 1] == QLatin1Char('1');
}

// A time of day in whole milliseconds. A moment read back from the file keeps about ten decimal
// places of its time of day, a bare time fifteen, so the same 22:00 differs in the last digits.
// Values far outside a day are held where they still compare the same and still round.
qint64 WholeMsec(double days)
{
    return std::llround(std::clamp(days, -1e6, 1e6) * 86400000.0);
}

bool InActiveWindow(const AlarmRecord& rec)
{
    const qint64 time = WholeMsec(TimePart(rec.DateTime));
    return !rec.ActiveTime ||
           (WholeMsec(rec.AfterTime) <= time && time <= WholeMsec(rec.BeforeTime));
}

// A moment both as stored (local day number) and as it comes due (seconds since 1970 UTC).
struct Moment
{
    double local;
    double real;
};

// The pass of the local moment a day's alarm comes due at, as seen at `realNow`: the second pass
// of a repeated hour only while now is in it (an alarm set then for later in that hour), and only
// when the alarm's present moment `due` is not already beyond it, so an alarm that rang in the
// first pass and moved on to a later day does not ring again when it is moved on anew.
Moment DayMoment(double local, double realNow, double due)
{
    const double seen = RealFromLocal(local, realNow);
    const double first = RealFromLocal(local);
    return {local, seen > first && due > seen ? first : seen};
}

// The first real moment after now at which the local clock shows minute `Min`: an hour later
// across a whole-hour change, neither skipped nor twice; a half-hour change keeps the minute.
std::optional<Moment> Hourly(const AlarmRecord& rec, double realNow)
{
    if (rec.Min < 0 || rec.Min > 59)
        return std::nullopt;
    const double now = LocalFromReal(realNow);
    const DateParts d = DecodeDate(now); // rounded as the time is, so the two agree at midnight
    const double first =
        EncodeDate(d.year, d.month, d.day) + EncodeTime(DecodeTime(now).hour, rec.Min, 0);
    for (int hours = 0; hours <= 3; ++hours) { // a change of up to two hours is crossed
        const double local = first + hours * kHour;
        const RealMoments real = RealMomentsOf(local);
        if (real.skipped)
            continue;
        for (const double at : {real.first, real.last})
            if (at > realNow)
                return Moment{local, at};
    }
    return std::nullopt;
}

std::optional<Moment> Daily(const AlarmRecord& rec, double realNow, double due)
{
    const double today = DatePart(LocalFromReal(realNow));
    const double base = today + TimePart(rec.DateTime);
    for (int i = 0; i <= 7; ++i) {
        const Moment day = DayMoment(base + i, realNow, due);
        if (day.real > realNow && MarkedDay(rec.Weeks, DayOfWeek(today + i)))
            return day;
    }
    return std::nullopt;
}

// The first day from today whose moment at the alarm's time of day is still to come and which
// `matches`.
template <typename Matches>
std::optional<Moment> FirstDay(const AlarmRecord& rec, double realNow, double due, int days,
                               Matches matches)
{
    const double today = DatePart(LocalFromReal(realNow));
    const double time = TimePart(rec.DateTime);
    for (int c = 0; c <= days; ++c) {
        const double day = today + c;
        const Moment moment = DayMoment(day + time, realNow, due);
        if (moment.real > realNow && matches(day))
            return moment;
    }
    return std::nullopt;
}

// The interval is counted in real seconds from now, so a daylight-saving change neither
// lengthens nor shortens it.
std::optional<Moment> Regular(const AlarmRecord& rec, double realNow, double due)
{
    if (rec.Min < 1)
        return std::nullopt; // an interval of nothing would fire at every tick
    if (!(realNow > due))
        return Moment{rec.DateTime, due};
    const double real = realNow + rec.Min * 60.0;
    const double local = LocalFromReal(real);
    return local <= MaxDateTime() ? std::optional<Moment>(Moment{local, real}) : std::nullopt;
}

std::optional<Moment> NextMoment(const AlarmRecord& rec, double realNow, double due)
{
    const QString& type = rec.Type;
    if (type == QLatin1String("Hourly"))
        return Hourly(rec, realNow);
    if (type == QLatin1String("Daily"))
        return Daily(rec, realNow, due);
    if (type == QLatin1String("Weekly"))
        return FirstDay(rec, realNow, due, kYearOfDays,
                        [&](double day) { return DayOfWeek(day) == rec.Week; });
    if (type == QLatin1String("Monthly"))
        return FirstDay(rec, realNow, due, kYearOfDays,
                        [&](double day) { return DecodeDate(day).day == rec.DayOfMonth; });
    if (type == QLatin1String("Annualy"))
        return FirstDay(rec, realNow, due, kEightYearsOfDays, [&](double day) {
            const DateParts d = DecodeDate(day);
            return d.day == rec.Day && d.month == rec.Month;
        });
    if (type == QLatin1String("Regular"))
        return Regular(rec, realNow, due);
    return std::nullopt;
}

} // namespace

std::optional<Occurrence> NextOccurrenceAt(const AlarmRecord& rec, double realNow, double due)
{
    Occurrence next{rec, due};
    if (rec.Type == QLatin1String("Once")) {
        next.rec.Enabled = false;
        return next;
    }
    const std::optional<Moment> moment = NextMoment(rec, realNow, due);
    if (!moment)
        return std::nullopt;
    next.rec.DateTime = moment->local;
    next.due = moment->real;
    return next;
}

std::optional<AlarmRecord> NextOccurrence(const AlarmRecord& rec, double now)
{
    const std::optional<Occurrence> next =
        NextOccurrenceAt(rec, RealFromLocal(now), RealFromLocal(rec.DateTime));
    return next ? std::optional<AlarmRecord>(next->rec) : std::nullopt;
}

bool ShouldRaise(const AlarmRecord& fired, double now)
{
    const QString& type = fired.Type;
    const DateParts today = DecodeDate(now);
    if (type == QLatin1String("Once"))
        return true;
    if (type == QLatin1String("Hourly") || type == QLatin1String("Regular"))
        return !fired.Missed && InActiveWindow(fired);
    if (type == QLatin1String("Daily"))
        return fired.Missed || MarkedDay(fired.Weeks, DayOfWeek(now));
    if (type == QLatin1String("Weekly"))
        return fired.Missed || DayOfWeek(now) == fired.Week;
    if (type == QLatin1String("Monthly"))
        return fired.Missed || today.day == fired.DayOfMonth;
    if (type == QLatin1String("Annualy"))
        return fired.Missed || (today.day == fired.Day && today.month == fired.Month);
    return false;
}

} // namespace quarvel
