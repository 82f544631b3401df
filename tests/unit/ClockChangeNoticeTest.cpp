// SPDX-License-Identifier: GPL-3.0-or-later
// The clock-change notice on its own: which wakes of the kernel and which zone files count as a
// change, the kernel timer that wakes it, and local time after a zone change.
#include "base/DateTime.h"
#include "fakes/FakeKernelClocks.h"
#include "platform/linux/CancelOnSetTimer.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/TimerFdClockChangeNotice.h"

#include "PrintTo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <poll.h>
#include <unistd.h>

using namespace quarvel;

namespace {

constexpr std::int64_t kEndOf32BitTime = 0x7FFFFFFF; // 19 January 2038

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class NoticeTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString zone = dir.filePath(QStringLiteral("localtime"));
    FakeKernelClocks kernel;
    std::unique_ptr<TimerFdClockChangeNotice> notice;
    std::unique_ptr<QSignalSpy> changes;
    std::unique_ptr<QSignalSpy> resumes;

    void SetUp() override
    {
        ASSERT_TRUE(Write(zone, "TZif zone A"));
        notice = std::make_unique<TimerFdClockChangeNotice>(kernel.Clocks(), zone);
        changes = std::make_unique<QSignalSpy>(notice.get(), &ClockChangeNotice::ClockChanged);
        resumes = std::make_unique<QSignalSpy>(notice.get(), &ClockChangeNotice::Resumed);
    }
    // Replaces the zone file the way a package or timedated does: a new file renamed over it.
    void ReplaceZone(const QByteArray& bytes)
    {
        const QString next = dir.filePath(QStringLiteral("localtime.new"));
        ASSERT_TRUE(Write(next, bytes));
        ASSERT_EQ(
            ::rename(QFile::encodeName(next).constData(), QFile::encodeName(zone).constData()), 0);
    }
    // Waits for the first notice after a change, then a while longer for any second one.
    int ChangesAfterWaiting()
    {
        changes->wait(3000);
        QTest::qWait(500);
        return static_cast<int>(changes->count());
    }
};

struct Wake
{
    const char* what;
    double passed; // seconds, awake or asleep
    double set;    // seconds the wall clock was set by
    int changes;
    int resumes; // the timers that wait for a wall-clock moment must be set again
};

void PrintTo(const Wake& w, std::ostream* os)
{
    *os << w.what;
}

class WallClockTest : public NoticeTest, public ::testing::WithParamInterface<Wake>
{
};

} // namespace

TEST_P(WallClockTest, OnlyAMovedDistanceToTheBootClockIsAChange)
{
    kernel.Pass(GetParam().passed);
    kernel.SetWall(GetParam().set);
    notice->CheckWallClock();
    EXPECT_EQ(changes->count(), GetParam().changes);
    EXPECT_EQ(resumes->count(), GetParam().resumes);
    // The next wake with nothing new tells nothing more.
    kernel.Pass(1);
    notice->CheckWallClock();
    EXPECT_EQ(changes->count(), GetParam().changes);
}

INSTANTIATE_TEST_SUITE_P(
    Wakes, WallClockTest,
    ::testing::Values(Wake{"resume after eight hours asleep", 8 * 3600, 0, 0, 1},
                      Wake{"wake with nothing changed", 0, 0, 0, 1},
                      Wake{"set forward an hour", 0, 3600, 1, 0},
                      Wake{"set back a minute", 60, -60, 1, 0},
                      Wake{"set on by two seconds", 0, 2, 1, 0},
                      Wake{"nudged by under a second", 0, 0.4, 0, 1},
                      Wake{"resume with the clock set meanwhile", 3600, 600, 1, 0}));

TEST_F(NoticeTest, ReplacedZoneFileIsOneChange)
{
    ReplaceZone("TZif zone B");
    EXPECT_EQ(ChangesAfterWaiting(), 1);
    // Still watched after the replacement.
    changes->clear();
    ReplaceZone("TZif zone C");
    EXPECT_EQ(ChangesAfterWaiting(), 1);
}

TEST_F(NoticeTest, SwappedZoneLinkIsOneChange)
{
    const QString a = dir.filePath(QStringLiteral("A"));
    const QString b = dir.filePath(QStringLiteral("B"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(Write(a, "TZif zone A") && Write(b, "TZif zone B"));
    ASSERT_TRUE(QFile::remove(zone) && QFile::link(a, zone));
    QTest::qWait(500); // the same zone behind a link: no change
    changes->clear();

    ASSERT_TRUE(QFile::link(b, link));
    ASSERT_EQ(::rename(QFile::encodeName(link).constData(), QFile::encodeName(zone).constData()),
              0);
    EXPECT_EQ(ChangesAfterWaiting(), 1);
}

TEST_F(NoticeTest, ZoneWrittenInPlaceIsOneChangeOnceWritten)
{
    QFile file(zone);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // emptied: no zone for a moment
    ASSERT_TRUE(file.write("TZif ") > 0 && file.flush());
    QTest::qWait(50);
    ASSERT_TRUE(file.write("zone B") > 0);
    file.close();
    EXPECT_EQ(ChangesAfterWaiting(), 1);
}

TEST_F(NoticeTest, SameZoneOrAnotherFileOfTheFolderIsNoChange)
{
    ReplaceZone("TZif zone A");
    ASSERT_TRUE(Write(dir.filePath(QStringLiteral("hostname")), "box"));
    // A real change after them: the only one seen.
    ReplaceZone("TZif zone B");
    EXPECT_EQ(ChangesAfterWaiting(), 1);
}

// ---- the kernel timer -------------------------------------------------------------------------

TEST(CancelOnSetTimer, IsArmedPastTheEndOf32BitTime)
{
    const CancelOnSetTimer timer;
    ASSERT_GE(timer.Fd(), 0);
    EXPECT_GT(timer.ExpiresAt(), kEndOf32BitTime);
}

TEST(CancelOnSetTimer, ExpiredTimerIsArmedAgainWhenCollected)
{
    // A clock set past the armed moment makes the timer expire; here it is armed in the past.
    CancelOnSetTimer timer;
    ASSERT_TRUE(timer.ArmAt(std::time(nullptr) - 1));
    pollfd readable{timer.Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 2000), 1);

    EXPECT_TRUE(timer.Collect());
    EXPECT_GT(timer.ExpiresAt(), kEndOf32BitTime);
    EXPECT_FALSE(timer.Collect()) << "nothing more to read";
    EXPECT_EQ(::poll(&readable, 1, 0), 0) << "not readable again until the clock moves";
}

// ---- local time ---------------------------------------------------------------------------------

TEST(SystemClock, LocalTimeFollowsAZoneChangeWhileRunning)
{
    const QByteArray saved = qgetenv("TZ");
    const SystemClock clock;
    auto hoursAhead = [&](const char* zone) {
        qputenv("TZ", zone);
        const double utc = FromQDateTime(QDateTime::currentDateTimeUtc());
        return (clock.Now() - utc) / kHour;
    };
    EXPECT_NEAR(hoursAhead("UTC0"), 0, 0.01);
    EXPECT_NEAR(hoursAhead("<+05>-5"), 5, 0.01);
    EXPECT_NEAR(hoursAhead("<-03>3"), -3, 0.01);
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    ::tzset();
}
