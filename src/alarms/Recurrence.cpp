// When an alarm comes next, and whether a fired alarm is raised.
#include "alarms/clalarms.h"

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

bool InActiveWindow(const TAlRecord& rec)
{
    const qint64 time = WholeMsec(TimePart(rec.DateTime));
    return !rec.ActiveTime ||
           (WholeMsec(rec.AfterTime) <= time && time <= WholeMsec(rec.BeforeTime));
}

std::optional<double> Hourly(const TAlRecord& rec, double now)
{
    if (rec.Min < 0 || rec.Min > 59)
        return std::nullopt;
    const DateParts d = DecodeDate(now); // rounded as the time is, so the two agree at midnight
    const TimeParts t = DecodeTime(now);
    const double moment = EncodeDate(d.year, d.month, d.day) + EncodeTime(t.hour, rec.Min, 0);
    return t.minute < rec.Min ? moment : moment + kHour;
}

std::optional<double> Daily(const TAlRecord& rec, double now)
{
    const double today = DatePart(now);
    const double base = today + TimePart(rec.DateTime);
    for (int i = 0; i <= 7; ++i)
        if (base + i > now && MarkedDay(rec.Weeks, DayOfWeek(today + i)))
            return base + i;
    return std::nullopt;
}

// The first day from today whose moment at the alarm's time of day is still to come and which
// `matches`.
template <typename Matches>
std::optional<double> FirstDay(const TAlRecord& rec, double now, int days, Matches matches)
{
    const double today = DatePart(now);
    const double time = TimePart(rec.DateTime);
    for (int c = 0; c <= days; ++c) {
        const double day = today + c;
        if (day + time > now && matches(day))
            return day + time;
    }
    return std::nullopt;
}

std::optional<double> Regular(const TAlRecord& rec, double now)
{
    if (rec.Min < 1)
        return std::nullopt; // an interval of nothing would fire at every tick
    if (!(now > rec.DateTime))
        return rec.DateTime;
    const double next = now + rec.Min * kMinute;
    return next <= MaxDateTime() ? std::optional<double>(next) : std::nullopt;
}

std::optional<double> NextMoment(const TAlRecord& rec, double now)
{
    const QString& type = rec.Type;
    if (type == QLatin1String("Hourly"))
        return Hourly(rec, now);
    if (type == QLatin1String("Daily"))
        return Daily(rec, now);
    if (type == QLatin1String("Weekly"))
        return FirstDay(rec, now, kYearOfDays, [&](double day) { return DayOfWeek(day) == rec.Week; });
    if (type == QLatin1String("Monthly"))
        return FirstDay(rec, now, kYearOfDays,
                        [&](double day) { return DecodeDate(day).day == rec.DayOfMonth; });
    if (type == QLatin1String("Annualy"))
        return FirstDay(rec, now, kEightYearsOfDays, [&](double day) {
            const DateParts d = DecodeDate(day);
            return d.day == rec.Day && d.month == rec.Month;
        });
    if (type == QLatin1String("Regular"))
        return Regular(rec, now);
    return std::nullopt;
}

} // namespace

std::optional<TAlRecord> NextOccurrence(const TAlRecord& rec, double now)
{
    TAlRecord next = rec;
    if (rec.Type == QLatin1String("Once")) {
        next.Enabled = false;
        return next;
    }
    const std::optional<double> moment = NextMoment(rec, now);
    if (!moment)
        return std::nullopt;
    next.DateTime = *moment;
    return next;
}

bool ShouldRaise(const TAlRecord& fired, double now)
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
