// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "fakes/FakeClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quarvel;

namespace {

// Sums a calendar day from EncodeDate and a clock time from EncodeTime into one date-time value;
// with the defaults it gives midnight of that day.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// One row of the table: the record's fields, the moment NextOccurrence is asked at, and the
// date-time it must give. Weeks defaults to a seven-character mask whose second character is
// Monday (as in "0100000" below), so the default marks Monday to Friday.
struct Case
{
    const char* name;
    const char* type;
    double dateTime;
    double now;
    double expected; // NAN: no next occurrence
    // Copied into the fields of the same names. For Hourly, min is the minute of the hour; for
    // Regular, it is the interval in minutes.
    int min = 0, week = 0, dayOfMonth = 0, day = 0, month = 0;
    const char* weeks = "0111110";
};

} // namespace

// Hourly rows with a stored date-time of 0, and the rows with 5, give results that depend only on
// now and the other fields. At 10:15:00.400 with minute 15, the 10:15 occurrence has already been
// reached, so the answer is 11:15. With "regular carries delay", fired at 10:00 and asked at
// 10:00:00.500, the 90 minutes are added to now, giving 11:30:00.500.
TEST(Recurrence, ExamplesAndDecisions)
{
    // Marks the rows where NextOccurrence must return no value; those rows are recognised with
    // isnan, because NAN never compares equal.
    const double none = NAN;
    const Case cases[] = {
        {"hourly before the minute", "Hourly", 0, At(2008, 1, 7, 10, 10), At(2008, 1, 7, 10, 15),
         15},
        {"hourly at the minute", "Hourly", 0, At(2008, 1, 7, 10, 15, 0, 400),
         At(2008, 1, 7, 11, 15), 15},
        {"hourly after the minute", "Hourly", 0, At(2008, 1, 7, 10, 20), At(2008, 1, 7, 11, 15),
         15},
        {"hourly past midnight", "Hourly", 0, At(2008, 1, 7, 23, 40), At(2008, 1, 8, 0, 15), 15},
        {"first-run chime", "Hourly", At(2008, 1, 6, 14, 25), At(2008, 1, 7, 14, 25),
         At(2008, 1, 7, 15, 0), 0},
        {"hourly minute out of range", "Hourly", 5, At(2008, 1, 7, 10, 0), none, 75},
        {"workdays fired Friday", "Daily", At(2008, 1, 4, 7, 0), At(2008, 1, 4, 7, 0, 0, 500),
         At(2008, 1, 7, 7, 0)},
        {"workdays saved Monday early", "Daily", At(2008, 1, 7, 7, 0), At(2008, 1, 7, 6, 0),
         At(2008, 1, 7, 7, 0)},
        {"workdays saved Monday late", "Daily", At(2008, 1, 7, 7, 0), At(2008, 1, 7, 7, 30),
         At(2008, 1, 8, 7, 0)},
        {"daily with no day", "Daily", 3, At(2008, 1, 7, 7, 30), none, 0, 0, 0, 0, 0, "0000000"},
        {"daily with missing days", "Daily", 3, At(2008, 1, 7, 7, 30), none, 0, 0, 0, 0, 0,
         "NOTFOUND"},
        {"daily short mask", "Daily", At(2008, 1, 7, 7, 0), At(2008, 1, 7, 8, 0),
         At(2008, 1, 14, 7, 0), 0, 0, 0, 0, 0, "01"},
        {"weekly fired", "Weekly", At(2008, 1, 7, 8, 0), At(2008, 1, 7, 8, 0, 0, 500),
         At(2008, 1, 14, 8, 0), 0, 2},
        {"weekly saved before", "Weekly", At(2008, 1, 7, 8, 0), At(2008, 1, 7, 7, 0),
         At(2008, 1, 7, 8, 0), 0, 2},
        {"weekly saved after", "Weekly", At(2008, 1, 7, 8, 0), At(2008, 1, 7, 9, 0),
         At(2008, 1, 14, 8, 0), 0, 2},
        // After a snooze on the alarm's own day it does not fire a second time today.
        {"weekly after snooze", "Weekly", At(2008, 1, 14, 8, 0), At(2008, 1, 7, 8, 10),
         At(2008, 1, 14, 8, 0), 0, 2},
        {"weekly bad weekday", "Weekly", 5, At(2008, 1, 7, 9, 0), none, 0, 8},
        {"monthly skips February", "Monthly", At(2008, 1, 31, 9, 0), At(2008, 1, 31, 9, 0, 1),
         At(2008, 3, 31, 9, 0), 0, 0, 31},
        {"monthly day 32", "Monthly", 5, At(2008, 1, 7, 9, 0), none, 0, 0, 32},
        {"annual leap day", "Annualy", At(2008, 2, 29, 9, 0), At(2008, 2, 29, 9, 0, 1),
         At(2012, 2, 29, 9, 0), 0, 0, 0, 29, 2},
        {"annual across 2100", "Annualy", At(2096, 2, 29, 9, 0), At(2096, 2, 29, 10, 0),
         At(2104, 2, 29, 9, 0), 0, 0, 0, 29, 2},
        {"annual 31 April", "Annualy", 5, At(2008, 1, 7), none, 0, 0, 0, 31, 4},
        {"annual month 13", "Annualy", 5, At(2008, 1, 7), none, 0, 0, 0, 1, 13},
        {"regular carries delay", "Regular", At(2008, 1, 7, 10, 0), At(2008, 1, 7, 10, 0, 0, 500),
         At(2008, 1, 7, 11, 30, 0, 500), 90},
        {"regular still to come", "Regular", At(2008, 1, 7, 12, 0), At(2008, 1, 7, 10, 0),
         At(2008, 1, 7, 12, 0), 90},
        {"regular past 9999", "Regular", At(2008, 1, 7, 10, 0), At(9999, 12, 31, 10, 0), none,
         999999999},
        {"regular of no minutes", "Regular", At(2008, 1, 7, 10, 0), At(2008, 1, 7, 11, 0), none, 0},
        {"unknown type", "Sometimes", 5, At(2008, 1, 7), none},
    };
    for (const Case& c : cases) {
        AlarmRecord r;
        r.Type = QString::fromLatin1(c.type);
        r.DateTime = c.dateTime;
        r.Enabled = true;
        r.Min = c.min;
        r.Week = c.week;
        r.DayOfMonth = c.dayOfMonth;
        r.Day = c.day;
        r.Month = c.month;
        r.Weeks = QString::fromLatin1(c.weeks);
        r.Message = QStringLiteral("kept");
        // NextOccurrence takes the record and the current moment and returns either the
        // rescheduled record or nothing.
        const std::optional<AlarmRecord> next = NextOccurrence(r, c.now);
        if (std::isnan(c.expected)) {
            EXPECT_FALSE(next.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(next.has_value()) << c.name;
        // A tolerance of 1e-9 in the date-time's own units allows for floating-point rounding, but
        // not for any whole-millisecond error.
        EXPECT_NEAR(next->DateTime, c.expected, 1e-9) << c.name;
        // A rescheduled record stays armed and keeps its other fields, which Message stands in for
        // here.
        EXPECT_TRUE(next->Enabled) << c.name;
        EXPECT_EQ(next->Message, r.Message) << c.name;
    }
}

// A one-shot alarm is not dropped once it has passed: NextOccurrence returns it disabled, with its
// time unchanged.
TEST(Recurrence, OnceIsDisarmedInPlace)
{
    AlarmRecord r;
    r.Type = QStringLiteral("Once");
    r.DateTime = At(2008, 1, 7, 8, 0);
    r.Enabled = true;
    const auto next = NextOccurrence(r, At(2008, 1, 7, 8, 0, 1));
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->Enabled);
    EXPECT_DOUBLE_EQ(next->DateTime, r.DateTime);
}

// Fired records reach ShouldRaise as ReadAlarm gives them back from alarms.ini.
class StoredRecords
{
public:
    // Saves the record as id 1 and reads it back, so ShouldRaise sees only what survives
    // alarms.ini and not the fields as set in memory.
    AlarmRecord RoundTrip(AlarmRecord r)
    {
        r.id = 1;
        m_engine.SaveAlarm(r);
        AlarmRecord back = m_engine.ReadAlarm(1);
        back.Missed = r.Missed; // never stored
        return back;
    }

private:
    // Members initialise in declaration order. The directory has to exist before the file path is
    // taken from it, and the engine is built on the file and the clock declared above it.
    QTemporaryDir m_dir;
    IniFile m_file{m_dir.filePath(QStringLiteral("alarms.ini"))};
    FakeClock m_clock;
    AlarmEngine m_engine{m_file, m_clock};
};

TEST(Recurrence, WhenAFiredAlarmIsRaised)
{
    StoredRecords stored;
    // 8:00:01 on 7 January 2008, a Monday, one second after the 8:00 default time of each case.
    const double monday = At(2008, 1, 7, 8, 0, 1);
    struct RaiseCase
    {
        const char* type;
        bool missed;
        bool raised;
        int week = 0, dayOfMonth = 0, day = 0, month = 0;
        bool active = false;
        // The time of day stored with the alarm on that Monday. It also serves as the moment that
        // the active-hours window checks.
        double time = EncodeTime(8, 0, 0);
    } cases[] = {
        {"Once", true, true},
        {"Hourly", false, true},
        {"Hourly", true, false},
        // The window is 14:00 to 22:00, both bounds inclusive to the millisecond.
        {"Hourly", false, false, 0, 0, 0, 0, true, EncodeTime(23, 0, 0)},
        {"Hourly", false, true, 0, 0, 0, 0, true, EncodeTime(14, 0, 0)},
        {"Hourly", false, true, 0, 0, 0, 0, true, EncodeTime(22, 0, 0)},
        {"Hourly", false, false, 0, 0, 0, 0, true, EncodeTime(13, 59, 59, 999)},
        {"Regular", false, true, 0, 0, 0, 0, true, EncodeTime(14, 0, 0)},
        {"Regular", false, false, 0, 0, 0, 0, true, EncodeTime(22, 0, 0, 1)},
        {"Daily", false, true},
        {"Weekly", false, true, 2},
        {"Weekly", false, false, 3},
        {"Weekly", true, true, 3},
        {"Monthly", false, true, 0, 7},
        {"Monthly", false, false, 0, 8},
        {"Annualy", false, true, 0, 0, 7, 1},
        {"Annualy", false, false, 0, 0, 7, 2},
        {"Annualy", true, true, 0, 0, 7, 2},
        {"NOTFOUND", true, false},
    };
    // The expected results show that Weekly with week 2, Monthly with day 7 and Annualy with 7
    // January are raised on this Monday, while other days are not. A missed record is raised even
    // off its day, except for Hourly and an unknown type.
    for (const auto& c : cases) {
        AlarmRecord r;
        r.Type = QString::fromLatin1(c.type);
        r.Missed = c.missed;
        // Used for Daily; the other types read their own day fields.
        r.Weeks = QStringLiteral("0100000"); // Monday only
        r.Week = c.week;
        r.DayOfMonth = c.dayOfMonth;
        r.Day = c.day;
        r.Month = c.month;
        // ActiveTime switches on the window from AfterTime to BeforeTime, so an hourly or regular
        // alarm outside it is not raised.
        r.ActiveTime = c.active;
        r.AfterTime = EncodeTime(14, 0, 0);
        r.BeforeTime = EncodeTime(22, 0, 0);
        r.DateTime = EncodeDate(2008, 1, 7) + c.time;
        // Each record goes through storage first, so any field that ShouldRaise depends on must be
        // one that SaveAlarm writes.
        EXPECT_EQ(ShouldRaise(stored.RoundTrip(r), monday), c.raised)
            << c.type << " missed=" << c.missed << " at " << c.time;
    }
}
