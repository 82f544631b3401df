// SPDX-License-Identifier: GPL-3.0-or-later
// Which moment wakes the computer: the engine's next due moment of the alarms marked WakeUp, and
// the wake timer kept a lead ahead of it.
#include "alarms/WakeSchedule.h"
#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeWakeTimer.h"

#include "PrintTo.h"
#include "ScopedTimeZone.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quarvel;

namespace {

const double kNow = EncodeDate(2008, 1, 7) + EncodeTime(7, 0, 0);

// The real second of a local moment, as the wake timer is armed.
std::int64_t SecondOf(double dateTime)
{
    return ToQDateTime(dateTime).toSecsSinceEpoch();
}

class WakeScheduleTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    IniFile file{dir.filePath(QStringLiteral("alarms.ini"))};
    FakeClock clock{kNow};
    bool switchOn = true;

    // The file as written by hand, then read by a fresh engine.
    std::unique_ptr<AlarmEngine> Engine(const QByteArray& text)
    {
        QFile out(file.Path());
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        auto engine = std::make_unique<AlarmEngine>(file, clock);
        engine->SetGlobalSwitch([this] { return switchOn; });
        return engine;
    }

    static QByteArray Section(int id, double dateTime, const char* more)
    {
        return QStringLiteral("[Alarm%1]\r\nid=%1\r\nDateTime=%2\r\n")
                   .arg(id)
                   .arg(dateTime, 0, 'g', 15)
                   .toUtf8() +
               more;
    }
};

// A real moment to the millisecond: the file holds 15 significant digits.
std::optional<long long> Ms(std::optional<double> real)
{
    if (!real)
        return std::nullopt;
    return std::llround(*real * 1000.0);
}

std::optional<long long> LocalMs(double local)
{
    return Ms(RealFromLocal(local));
}

bool WantsWaking(const ScheduleEntry& entry)
{
    return entry.WakeUp;
}

TEST_F(WakeScheduleTest, NextDueMomentTakesTheEarliestOfTheAlarmsLetThrough)
{
    struct Case
    {
        const char* what;
        QByteArray file;
        std::optional<double> expected; // with the WakeUp filter
    };
    const double m10 = kNow + 10 * kMinute, m20 = kNow + 20 * kMinute, m5 = kNow + 5 * kMinute;
    const Case cases[] = {
        {"no alarm", "", std::nullopt},
        {"one that wakes", Section(1, m10, "Enabled=1\r\nWakeUp=1\r\n"), m10},
        {"the key missing is off", Section(1, m10, "Enabled=1\r\n"), std::nullopt},
        {"disabled", Section(1, m10, "Enabled=0\r\nWakeUp=1\r\n"), std::nullopt},
        {"disabled but snoozed",
         Section(1, m10, "Enabled=0\r\nWakeUp=1\r\n") +
             "RDateTime=" + QByteArray::number(m5, 'g', 15) + "\r\n",
         m5},
        {"the earlier of two",
         Section(1, m20, "Enabled=1\r\nWakeUp=1\r\n") +
             Section(2, m10, "Enabled=1\r\nWakeUp=1\r\n"),
         m10},
        {"an earlier one that does not wake",
         Section(1, m20, "Enabled=1\r\nWakeUp=1\r\n") + Section(2, m10, "Enabled=1\r\n"), m20},
        {"a section whose id names another",
         "[Alarm7]\r\nid=3\r\nEnabled=1\r\nWakeUp=1\r\nDateTime=" +
             QByteArray::number(m5, 'g', 15) + "\r\n" +
             Section(1, m20, "Enabled=1\r\nWakeUp=1\r\n"),
         m20},
        {"id 0", Section(0, m5, "Enabled=1\r\nWakeUp=1\r\n"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto engine = Engine(c.file);
        EXPECT_EQ(Ms(engine->NextDueMoment(WantsWaking)),
                  c.expected ? LocalMs(*c.expected) : std::nullopt)
            << c.what;
        switchOn = false;
        EXPECT_EQ(engine->NextDueMoment(WantsWaking), std::nullopt) << c.what << ", switch off";
        EXPECT_EQ(engine->NextDueMoment(), std::nullopt) << c.what << ", switch off";
        switchOn = true;
    }
    // Without a filter every alarm counts.
    const auto engine =
        Engine(Section(1, m20, "Enabled=1\r\nWakeUp=1\r\n") + Section(2, m10, "Enabled=1\r\n"));
    EXPECT_EQ(Ms(engine->NextDueMoment()), LocalMs(m10));
}

TEST_F(WakeScheduleTest, TheTimerIsKeptALeadAheadThenOnTheMomentThenCancelled)
{
    const double due = kNow + 10 * kMinute;
    const auto engine = Engine(Section(1, due, "Enabled=1\r\nWakeUp=1\r\n"));
    FakeWakeTimer timer;
    WakeSchedule schedule(*engine, timer);
    const std::int64_t lead = WakeSchedule::kLeadSeconds;
    ASSERT_FALSE(timer.requests.empty());
    EXPECT_EQ(timer.requests.back(), SecondOf(due) - lead);

    // The lead wake-up came: the moment itself is next, in case the computer sleeps again.
    clock.Set(due - lead * kSecond);
    timer.Fire();
    EXPECT_EQ(timer.requests.back(), SecondOf(due));
    clock.Set(due);
    timer.Fire();
    EXPECT_EQ(timer.requests.back(), std::nullopt) << "due now: nothing more to wake for";

    // Every rebuild follows the file; the global switch too.
    clock.Set(kNow);
    engine->EnableAlarm(1, false);
    EXPECT_EQ(timer.requests.back(), std::nullopt);
    engine->EnableAlarm(1, true);
    EXPECT_EQ(timer.requests.back(), SecondOf(due) - lead);
    switchOn = false;
    engine->GlobalSwitchToggled();
    EXPECT_EQ(timer.requests.back(), std::nullopt);
}

// The computer wakes for the moment the engine fires in real time: a time that the spring-forward
// night skips is due at the end of the gap.
TEST_F(WakeScheduleTest, AMomentInTheSpringGapWakesForTheGapsEnd)
{
    ASSERT_TRUE(ScopedTimeZone::Installed("America/New_York"));
    const ScopedTimeZone zone("America/New_York");
    const double skipped = EncodeDate(2026, 3, 8) + EncodeTime(2, 30, 0);
    const auto engine = Engine(Section(1, skipped, "Enabled=1\r\nWakeUp=1\r\n"));
    // 03:00 EDT is 07:00 UTC.
    const double gapEnd = (EncodeDate(2026, 3, 8) + EncodeTime(7, 0, 0) - 25569) * 86400;
    EXPECT_EQ(Ms(engine->NextDueMoment(WantsWaking)), Ms(gapEnd));
}

TEST(WakeSecond, LeadMomentOrNothing)
{
    const std::int64_t lead = WakeSchedule::kLeadSeconds;
    struct Case
    {
        double ahead;                         // seconds from now to the moment
        std::optional<std::int64_t> expected; // seconds from now to the wake-up
    };
    const Case cases[] = {{600, 600 - lead}, {lead + 1, 1},     {lead, lead}, {30, 30}, {1, 1},
                          {0, std::nullopt}, {-5, std::nullopt}};
    for (const Case& c : cases) {
        const double now = RealFromLocal(kNow);
        const auto second = WakeSchedule::WakeSecond(now + c.ahead, now);
        const auto expected =
            c.expected ? std::optional(SecondOf(kNow) + *c.expected) : std::nullopt;
        EXPECT_EQ(second, expected) << c.ahead;
    }
    EXPECT_EQ(WakeSchedule::WakeSecond(std::nullopt, kNow), std::nullopt);
}

} // namespace
