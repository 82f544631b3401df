// SPDX-License-Identifier: GPL-3.0-or-later
// The engine behind the real clock-change notice, with the kernel's clocks and the wall clock
// faked: what a resume from suspend and a set clock do to the alarms that came due.
#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "base/ValueText.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeKernelClocks.h"
#include "platform/linux/TimerFdClockChangeNotice.h"

#include "PrintTo.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace quarvel;

namespace {

double At(int y, int mo, int d, int h = 0, int mi = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, 0);
}

struct DueCase
{
    const char* type;
    double next; // the occurrence after Monday 7 January 2008, 07:00
};

void PrintTo(const DueCase& c, std::ostream* os)
{
    *os << c.type;
}

// One alarm of each recurring kind whose day is Monday 7 January 2008, at 07:00.
AlarmRecord DueAtSeven(const char* type)
{
    AlarmRecord r;
    r.Type = QString::fromLatin1(type);
    r.DateTime = At(2008, 1, 7, 7, 0);
    r.Enabled = true;
    r.MessageEn = true;
    r.Weeks = QStringLiteral("1111111");
    r.Week = 2; // Monday
    r.DayOfMonth = 7;
    r.Day = 7;
    r.Month = 1;
    return r;
}

class ClockChangeTest : public ::testing::TestWithParam<DueCase>
{
protected:
    QTemporaryDir dir;
    IniFile file{dir.filePath(QStringLiteral("alarms.ini"))};
    FakeClock clock{At(2008, 1, 7, 6, 0)};
    FakeKernelClocks kernel;
    std::unique_ptr<TimerFdClockChangeNotice> notice;
    std::unique_ptr<AlarmEngine> engine;
    std::vector<AlarmRecord> raised;

    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::Russian());
        QFile zone(dir.filePath(QStringLiteral("localtime")));
        ASSERT_TRUE(zone.open(QIODevice::WriteOnly));
        zone.write("TZif zone A");
        zone.close();
        notice = std::make_unique<TimerFdClockChangeNotice>(kernel.Clocks(), zone.fileName());
        engine = std::make_unique<AlarmEngine>(file, clock);
        engine->OnAlarm = [this](AlarmEngine&, const AlarmRecord& rec) { raised.push_back(rec); };
        QObject::connect(notice.get(), &ClockChangeNotice::ClockChanged, engine.get(),
                         [this] { engine->ClockChanged(); });
        engine->AddAlarm(DueAtSeven(GetParam().type));
    }

    double Stored() { return engine->ReadAlarm(1).DateTime; }

    // The kernel wakes the notice and the engine ticks twice.
    void WakeAndTick()
    {
        notice->CheckWallClock();
        engine->CheckAlarms();
        engine->CheckAlarms();
    }
};

} // namespace

TEST_P(ClockChangeTest, ResumeRaisesTheAlarmThatCameDueAsleepOnceAsMissed)
{
    // Asleep from 06:00 to 07:30.
    clock.Advance(90 * kMinute);
    kernel.Pass(90 * 60);
    WakeAndTick();

    ASSERT_EQ(raised.size(), 1u);
    EXPECT_TRUE(raised[0].Missed);
    EXPECT_EQ(FormatGeneral(raised[0].DateTime), FormatGeneral(At(2008, 1, 7, 7, 0)));
    EXPECT_EQ(FormatGeneral(Stored()), FormatGeneral(GetParam().next)) << "moved on";
}

TEST_P(ClockChangeTest, SettingTheClockPastTheAlarmMovesItOnUnraised)
{
    // Set from 06:00 to 07:30.
    clock.Advance(90 * kMinute);
    kernel.SetWall(90 * 60);
    WakeAndTick();

    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(FormatGeneral(Stored()), FormatGeneral(GetParam().next));
}

TEST_P(ClockChangeTest, ResumeWithTheClockAlsoSetCountsAsSet)
{
    // Asleep from 06:00 to 07:00, and the clock set on by half an hour meanwhile.
    clock.Advance(90 * kMinute);
    kernel.Pass(60 * 60);
    kernel.SetWall(30 * 60);
    WakeAndTick();

    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(FormatGeneral(Stored()), FormatGeneral(GetParam().next));
}

INSTANTIATE_TEST_SUITE_P(RecurringKinds, ClockChangeTest,
                         ::testing::Values(DueCase{"Daily", At(2008, 1, 8, 7, 0)},
                                           DueCase{"Weekly", At(2008, 1, 14, 7, 0)},
                                           DueCase{"Monthly", At(2008, 2, 7, 7, 0)},
                                           DueCase{"Annualy", At(2009, 1, 7, 7, 0)}),
                         [](const auto& info) { return std::string(info.param.type); });
