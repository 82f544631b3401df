// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DateTime.h"

#include "base/Errors.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace quarvel {
namespace {

// Julian day of 30 December 1899, day 0 of the day numbers.
constexpr qint64 kEpochJulianDay = 2415019;
constexpr double kMsecPerDay = 86400000.0;

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

double EncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month))
        throw ConversionError(QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(day),
                              QStringLiteral("дата"));
    return static_cast<double>(QDate(year, month, day).toJulianDay() - kEpochJulianDay);
}

double EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        throw ConversionError(
            QStringLiteral("%1:%2:%3.%4").arg(hour).arg(minute).arg(second).arg(msec),
            QStringLiteral("время"));
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsecPerDay;
}

double DatePart(double dateTime)
{
    return std::floor(dateTime);
}

double TimePart(double dateTime)
{
    return dateTime - std::floor(dateTime);
}

namespace {

// Whole milliseconds since day 0, so a time that rounds up to midnight moves to the next day.
qint64 TotalMsec(double dateTime)
{
    return std::llround(dateTime * kMsecPerDay);
}

qint64 DayOf(double dateTime)
{
    const qint64 ms = TotalMsec(dateTime);
    return ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
}

} // namespace

DateParts DecodeDate(double dateTime)
{
    const QDate date = QDate::fromJulianDay(DayOf(dateTime) + kEpochJulianDay);
    return {date.year(), date.month(), date.day()};
}

TimeParts DecodeTime(double dateTime)
{
    qint64 ms = TotalMsec(dateTime) - DayOf(dateTime) * 86400000;
    TimeParts t;
    t.msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.second = static_cast<int>(ms % 60);
    ms /= 60;
    t.minute = static_cast<int>(ms % 60);
    t.hour = static_cast<int>(ms / 60);
    return t;
}

int DayOfWeek(double dateTime)
{
    // Day 0 was a Saturday.
    const qint64 day = DayOf(dateTime);
    return static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
}

int IsoWeekNumber(double dateTime)
{
    return QDate::fromJulianDay(DayOf(dateTime) + kEpochJulianDay).weekNumber();
}

double FromQDateTime(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return static_cast<double>(d.toJulianDay() - kEpochJulianDay) +
           t.msecsSinceStartOfDay() / kMsecPerDay;
}

QDateTime ToQDateTime(double dateTime)
{
    const qint64 day = DayOf(dateTime);
    const qint64 ms = TotalMsec(dateTime) - day * 86400000;
    return QDateTime(QDate::fromJulianDay(day + kEpochJulianDay),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

double MinDateTime()
{
    return static_cast<double>(QDate(1, 1, 1).toJulianDay() - kEpochJulianDay);
}

double MaxDateTime()
{
    return static_cast<double>(QDate(9999, 12, 31).toJulianDay() - kEpochJulianDay) +
           86399999.0 / kMsecPerDay;
}

// Read through the C library: QDateTime's own path costs several times more, and the windows
// read the local time at every tick of their timers. tzset() first, so that a changed zone is
// followed even when nothing told the program about it.
double LocalNowFromOs()
{
    ::tzset();
    timespec now{};
    tm local{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr)
        return FromQDateTime(QDateTime::currentDateTime());
    const qint64 day = QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).toJulianDay();
    const qint64 ms =
        ((local.tm_hour * 60LL + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 1000 +
        now.tv_nsec / 1000000;
    return static_cast<double>(day - kEpochJulianDay) + static_cast<double>(ms) / kMsecPerDay;
}

namespace {

// Day number of 1 January 1970, where real time starts.
constexpr double kUnixEpochDay = 25569;
constexpr double kSecPerDay = 86400;
// Day numbers beyond this (a damaged file) lie outside any calendar, and outside any zone.
constexpr double kFarDays = 1e7;

// The zone's offset from UTC in seconds at a real moment.
long OffsetAt(double real)
{
    if (!(std::abs(real) <= kFarDays * kSecPerDay))
        return 0;
    const auto second = static_cast<time_t>(std::floor(real));
    tm local{};
    return localtime_r(&second, &local) != nullptr ? local.tm_gmtoff : 0;
}

// The first real second whose offset is no longer `before`: `from` still has it, `to` no more.
double ChangeBetween(double from, double to, long before)
{
    auto lo = static_cast<qint64>(std::floor(from));
    auto hi = static_cast<qint64>(std::ceil(to));
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        (OffsetAt(static_cast<double>(mid)) == before ? lo : hi) = mid;
    }
    return static_cast<double>(hi);
}

} // namespace

RealMoments RealMomentsOf(double local)
{
    if (!(std::abs(local) <= kFarDays)) { // kept in order as it stands; not a number stays one
        const double real = (local - kUnixEpochDay) * kSecPerDay;
        return {real, real, false};
    }
    // The local time read as if it were UTC, to the millisecond as DecodeTime reads it: a day
    // number holds 01:00 only nearly, and the second before it may lie in another offset.
    const double wall =
        static_cast<double>(std::llround((local - kUnixEpochDay) * kMsecPerDay)) / 1000.0;
    // The offsets in force a day either side: no zone changes twice within two days.
    const long before = OffsetAt(wall - kSecPerDay);
    const long after = OffsetAt(wall + kSecPerDay);
    const double early = wall - before;
    const double late = wall - after;
    const bool earlyHolds = OffsetAt(early) == before;
    const bool lateHolds = OffsetAt(late) == after;
    if (earlyHolds && lateHolds)
        return {std::min(early, late), std::max(early, late), false};
    if (earlyHolds || lateHolds) {
        const double only = earlyHolds ? early : late;
        return {only, only, false};
    }
    // The clock jumped over it: late < the change <= early.
    const double end = ChangeBetween(late, early, before);
    return {end, end, true};
}

double RealFromLocal(double local)
{
    return RealMomentsOf(local).first;
}

double RealFromLocal(double local, double realNow)
{
    const RealMoments moments = RealMomentsOf(local);
    if (!(realNow > moments.first) || !(moments.last > moments.first))
        return moments.first;
    // Now lies in the second pass once the clock has turned back, that is when its offset is the
    // one of the second pass; past the repeated hour the second pass is over too.
    return realNow >= moments.last || OffsetAt(realNow) == OffsetAt(moments.last) ? moments.last
                                                                                  : moments.first;
}

double LocalFromReal(double real)
{
    return (real + static_cast<double>(OffsetAt(real))) / kSecPerDay + kUnixEpochDay;
}

double RealNowFromOs()
{
    ::tzset(); // the conversions that follow use the zone as it is now, as the local reading does
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool IsDaylightSavingNow()
{
    return QDateTime::currentDateTime().isDaylightTime();
}

} // namespace quarvel
