// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DateTime.h"
#include "base/Errors.h"

#include "ScopedTimeZone.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

using namespace quarvel;

TEST(DateTime, EncodeDecodeRoundTrip)
{
    struct Case
    {
        int y, m, d;
        double day;
    } cases[] = {
        {1899, 12, 30, 0},    {1900, 1, 1, 2},    {2008, 1, 1, 39448},
        {2008, 2, 29, 39507}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.day) << c.y << '-' << c.m << '-' << c.d;
        const DateParts p = DecodeDate(c.day + 0.75);
        EXPECT_EQ(p.year, c.y);
        EXPECT_EQ(p.month, c.m);
        EXPECT_EQ(p.day, c.d);
    }
}

TEST(DateTime, TimeOfDay)
{
    EXPECT_DOUBLE_EQ(EncodeTime(9, 0, 0), 0.375);
    const TimeParts t = DecodeTime(39448 + EncodeTime(23, 59, 59, 999));
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.msec, 999);
    // 0.3750065046 is 09:00:00.562, the stored default start of an active window.
    const TimeParts a = DecodeTime(0.3750065046);
    EXPECT_EQ(a.hour * 3600000 + a.minute * 60000 + a.second * 1000 + a.msec, 32400562);
    // A time that rounds up to midnight belongs to the next day.
    EXPECT_EQ(DecodeDate(39448.9999999999).day, 2);
    EXPECT_EQ(DecodeTime(39448.9999999999).hour, 0);
}

TEST(DateTime, RejectsDatesThatDoNotExist)
{
    EXPECT_THROW(EncodeDate(2007, 2, 29), ConversionError);
    EXPECT_THROW(EncodeDate(2008, 4, 31), ConversionError);
    EXPECT_THROW(EncodeDate(2008, 13, 1), ConversionError);
    EXPECT_THROW(EncodeTime(24, 0, 0), ConversionError);
}

TEST(DateTime, CalendarArithmetic)
{
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2008));
    EXPECT_EQ(DaysInMonth(2008, 2), 29);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2008, 4), 30);
    EXPECT_EQ(DaysInMonth(2008, 0), 0);
    EXPECT_EQ(DayOfWeek(EncodeDate(2008, 1, 1)), 3);       // Tuesday
    EXPECT_EQ(DayOfWeek(EncodeDate(2008, 1, 6) + 0.9), 1); // Sunday
    EXPECT_EQ(DayOfWeek(0), 7);                            // 30 December 1899 was a Saturday
}

TEST(DateTime, IsoWeekAcrossYearEnds)
{
    struct Case
    {
        int y, m, d, week;
    } cases[] = {
        {2021, 1, 1, 53},  {2021, 1, 3, 53},  {2021, 1, 4, 1},    {2020, 12, 31, 53},
        {2019, 12, 30, 1}, {2008, 12, 29, 1}, {2026, 12, 13, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsoWeekNumber(EncodeDate(c.y, c.m, c.d)), c.week)
            << c.y << '-' << c.m << '-' << c.d;
}

TEST(DateTime, QtConversions)
{
    const QDateTime qt(QDate(2008, 1, 1), QTime(9, 0, 0, 562));
    EXPECT_NEAR(FromQDateTime(qt), 39448.3750065046, 1e-9);
    EXPECT_EQ(ToQDateTime(39448.3750065046), qt);
}

// The clock is read without QDateTime; it must still agree with it in every kind of zone.
TEST(DateTime, LocalNowAgreesWithQtInZonesOfEveryKind)
{
    const QByteArray saved = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    for (const char* zone : {"UTC", "Europe/Moscow", "Asia/Kolkata", "America/St_Johns",
                             "Pacific/Chatham", "America/Los_Angeles"}) {
        qputenv("TZ", zone);
        tzset();
        const double qt = FromQDateTime(QDateTime::currentDateTime());
        const double own = LocalNowFromOs();
        EXPECT_LT(std::abs(own - qt) * 86400000.0, 50.0) << zone;
    }
    if (hadZone)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    tzset();
}

namespace {

// A real moment written with the offset in force, as seconds since 1970 UTC.
double Real(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch() /
           1000.0;
}

// The local day number of the wall time it is written with.
double Wall(const char* iso)
{
    return FromQDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
}

} // namespace

// Local day numbers onto real time in the C library's zone: a spring-forward gap means its end,
// a repeated autumn hour has two real moments, Lord Howe Island changes by half an hour.
TEST(DateTime, LocalAndRealTimeAcrossDaylightSavingChanges)
{
    struct Case
    {
        const char* zone;
        int y, mo, d, h, mi, s;
        const char* first;
        const char* last; // the same as `first` but in a repeated hour
        bool skipped;
    } cases[] = {
        {"America/New_York", 2026, 3, 8, 1, 59, 59, "2026-03-08T01:59:59-05:00", nullptr, false},
        {"America/New_York", 2026, 3, 8, 2, 0, 0, "2026-03-08T03:00:00-04:00", nullptr, true},
        {"America/New_York", 2026, 3, 8, 2, 30, 0, "2026-03-08T03:00:00-04:00", nullptr, true},
        {"America/New_York", 2026, 3, 8, 3, 0, 0, "2026-03-08T03:00:00-04:00", nullptr, false},
        {"America/New_York", 2026, 11, 1, 0, 59, 59, "2026-11-01T00:59:59-04:00", nullptr, false},
        {"America/New_York", 2026, 11, 1, 1, 0, 0, "2026-11-01T01:00:00-04:00",
         "2026-11-01T01:00:00-05:00", false},
        {"America/New_York", 2026, 11, 1, 1, 59, 58, "2026-11-01T01:59:58-04:00",
         "2026-11-01T01:59:58-05:00", false},
        {"America/New_York", 2026, 11, 1, 2, 0, 0, "2026-11-01T02:00:00-05:00", nullptr, false},
        {"Europe/Berlin", 2026, 3, 29, 2, 30, 0, "2026-03-29T03:00:00+02:00", nullptr, true},
        {"Europe/Berlin", 2026, 10, 25, 2, 30, 0, "2026-10-25T02:30:00+02:00",
         "2026-10-25T02:30:00+01:00", false},
        {"Europe/Berlin", 2026, 10, 25, 3, 0, 0, "2026-10-25T03:00:00+01:00", nullptr, false},
        {"Australia/Lord_Howe", 2026, 10, 4, 2, 15, 0, "2026-10-04T02:30:00+11:00", nullptr, true},
        {"Australia/Lord_Howe", 2026, 10, 4, 2, 30, 0, "2026-10-04T02:30:00+11:00", nullptr, false},
        {"Australia/Lord_Howe", 2026, 4, 5, 1, 15, 0, "2026-04-05T01:15:00+11:00", nullptr, false},
        {"Australia/Lord_Howe", 2026, 4, 5, 1, 45, 0, "2026-04-05T01:45:00+11:00",
         "2026-04-05T01:45:00+10:30", false},
        {"Asia/Tokyo", 2026, 11, 1, 1, 30, 0, "2026-11-01T01:30:00+09:00", nullptr, false},
        {"UTC", 1899, 12, 30, 0, 0, 0, "1899-12-30T00:00:00Z", nullptr, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ScopedTimeZone::Installed(c.zone));
        const ScopedTimeZone zone(c.zone);
        const double local = EncodeDate(c.y, c.mo, c.d) + EncodeTime(c.h, c.mi, c.s);
        const RealMoments real = RealMomentsOf(local);
        const std::string name = std::string(c.zone) + " " + std::to_string(c.h) + ":" +
                                 std::to_string(c.mi) + " on " + std::to_string(c.mo) + "/" +
                                 std::to_string(c.d);
        EXPECT_NEAR(real.first, Real(c.first), 1e-3) << name;
        EXPECT_NEAR(real.last, Real(c.last != nullptr ? c.last : c.first), 1e-3) << name;
        EXPECT_EQ(real.skipped, c.skipped) << name;
        EXPECT_EQ(RealFromLocal(local), real.first) << name;
        // Back to local time: the wall time written with each, so a gap's end reads as after
        // the jump.
        EXPECT_NEAR(LocalFromReal(real.first), Wall(c.first), 1e-8) << name;
        EXPECT_NEAR(LocalFromReal(real.last), Wall(c.last != nullptr ? c.last : c.first), 1e-8)
            << name;
    }
    // A damaged value far outside the calendar keeps its order and is no moment of any zone.
    EXPECT_GT(RealFromLocal(1e300), RealFromLocal(MaxDateTime()));
    EXPECT_LT(RealFromLocal(-1e300), RealFromLocal(MinDateTime()));
    EXPECT_TRUE(std::isnan(RealFromLocal(NAN)));
    EXPECT_TRUE(std::isnan(LocalFromReal(NAN)));
}

// A time on the clock as meant by someone reading the clock at a real moment: in a repeated hour,
// the second pass only while now is in it; the first pass otherwise, which is past once shown.
TEST(DateTime, LocalMomentAsSeenFromNow)
{
    struct Case
    {
        const char* zone;
        const char* local; // wall time
        const char* now;   // real, with the offset in force
        const char* meant; // real, with the offset in force
    } cases[] = {
        // Berlin repeats 02:00 to 03:00 on 25 October 2026.
        {"Europe/Berlin", "2026-10-25T02:36:00", "2026-10-25T01:50:00+02:00",
         "2026-10-25T02:36:00+02:00"},
        {"Europe/Berlin", "2026-10-25T02:36:00", "2026-10-25T02:27:00+02:00",
         "2026-10-25T02:36:00+02:00"},
        {"Europe/Berlin", "2026-10-25T02:36:00", "2026-10-25T02:50:00+02:00",
         "2026-10-25T02:36:00+02:00"}, // shown in this pass: past
        {"Europe/Berlin", "2026-10-25T02:36:00", "2026-10-25T02:00:00+01:00",
         "2026-10-25T02:36:00+01:00"}, // the clock has just turned back
        {"Europe/Berlin", "2026-10-25T02:36:00", "2026-10-25T02:27:00+01:00",
         "2026-10-25T02:36:00+01:00"},
        {"Europe/Berlin", "2026-10-25T02:36:00", "2026-10-25T02:50:00+01:00",
         "2026-10-25T02:36:00+01:00"},
        {"Europe/Berlin", "2026-10-25T02:36:00", "2026-10-25T04:00:00+01:00",
         "2026-10-25T02:36:00+01:00"},
        {"Europe/Berlin", "2026-10-25T03:10:00", "2026-10-25T02:27:00+01:00",
         "2026-10-25T03:10:00+01:00"},
        {"Europe/Berlin", "2026-03-29T02:30:00", "2026-03-29T01:52:00+01:00",
         "2026-03-29T03:00:00+02:00"}, // a gap: its end
        {"Australia/Lord_Howe", "2026-04-05T01:50:00", "2026-04-05T01:35:00+10:30",
         "2026-04-05T01:50:00+10:30"},
        {"Australia/Lord_Howe", "2026-04-05T01:50:00", "2026-04-05T01:35:00+11:00",
         "2026-04-05T01:50:00+11:00"},
        {"America/New_York", "2026-11-01T01:45:00", "2026-11-01T01:10:00-05:00",
         "2026-11-01T01:45:00-05:00"},
        {"Asia/Tokyo", "2026-11-01T01:45:00", "2026-11-01T03:00:00+09:00",
         "2026-11-01T01:45:00+09:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.local + " seen at " + c.now);
        ASSERT_TRUE(ScopedTimeZone::Installed(c.zone));
        const ScopedTimeZone zone(c.zone);
        EXPECT_NEAR(RealFromLocal(Wall(c.local), Real(c.now)), Real(c.meant), 1e-3);
    }
}
