// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

// Date-times are day numbers: days since 30 December 1899 in local time, the fraction being the
// time of day (0.5 is noon). This is the form every file of the program stores.
namespace quarvel {

constexpr double kHour = 1.0 / 24.0;
constexpr double kMinute = 1.0 / 1440.0;
constexpr double kSecond = 1.0 / 86400.0;

struct DateParts
{
    int year = 1899;
    int month = 12;
    int day = 30;
};

struct TimeParts
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

bool IsLeapYear(int year);
// 28 to 31; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// The day number of a date; throws ConversionError for a date that does not exist.
double EncodeDate(int year, int month, int day);
// The fraction of a day for a time; throws ConversionError for hours past 23 and the like.
double EncodeTime(int hour, int minute, int second, int msec = 0);
DateParts DecodeDate(double dateTime);
// Rounded to the millisecond.
TimeParts DecodeTime(double dateTime);
// The date part (midnight) and the time-of-day part of a date-time.
double DatePart(double dateTime);
double TimePart(double dateTime);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(double dateTime);
// ISO 8601 week number, 1 to 53.
int IsoWeekNumber(double dateTime);
// Conversions to and from Qt's local date-times; `ToQDateTime` rounds to the millisecond.
double FromQDateTime(const QDateTime& local);
QDateTime ToQDateTime(double dateTime);
// The first and last day numbers a four-digit year can hold (1 January 1, 31 December 9999).
double MinDateTime();
double MaxDateTime();

// Real time is seconds since 1 January 1970 00:00 UTC. Local day numbers map onto it through the
// C library's zone (TZ), which the clock reading follows too. The alarm engine orders moments in
// real time, since local time jumps at daylight-saving changes.
struct RealMoments
{
    double first = 0;     // the first real moment the local clock shows the time
    double last = 0;      // the last one: later than `first` only in a repeated autumn hour
    bool skipped = false; // a spring-forward gap: both are the gap's end, its first real moment
};
RealMoments RealMomentsOf(double local);
// What a stored local moment means when nothing else is known: its first occurrence.
double RealFromLocal(double local);
// What a local moment means to someone reading the clock at the real moment `realNow`: in a
// repeated hour, the second pass when now is in the second pass, else the first. A moment the
// clock has shown already, in either pass, lies in the past; one still to come on the clock lies
// ahead in real time too.
double RealFromLocal(double local, double realNow);
double LocalFromReal(double real);

// Local now from the OS clock, daylight saving honoured. Only the clock service calls this.
double LocalNowFromOs();
// Real now from the OS clock. Only the clock service calls this.
double RealNowFromOs();
// Whether the computer's local time is in daylight saving now.
bool IsDaylightSavingNow();

} // namespace quarvel
