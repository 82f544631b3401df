#include "base/DateTime.h"
#include "base/Errors.h"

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
        {1899, 12, 30, 0}, {1900, 1, 1, 2}, {2008, 1, 1, 39448}, {2008, 2, 29, 39507},
        {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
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
    EXPECT_EQ(DayOfWeek(EncodeDate(2008, 1, 1)), 3);     // Tuesday
    EXPECT_EQ(DayOfWeek(EncodeDate(2008, 1, 6) + 0.9), 1); // Sunday
    EXPECT_EQ(DayOfWeek(0), 7);                          // 30 December 1899 was a Saturday
}

TEST(DateTime, IsoWeekAcrossYearEnds)
{
    struct Case
    {
        int y, m, d, week;
    } cases[] = {
        {2021, 1, 1, 53}, {2021, 1, 3, 53}, {2021, 1, 4, 1}, {2020, 12, 31, 53},
        {2019, 12, 30, 1}, {2008, 12, 29, 1}, {2026, 12, 13, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsoWeekNumber(EncodeDate(c.y, c.m, c.d)), c.week) << c.y << '-' << c.m << '-' << c.d;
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
