// The wake helper quarvel-wake as built, and the program's side of it: the engine's next wake-up
// moment fed through the helper into a real CLOCK_REALTIME_ALARM timer, read back from
// /proc/<pid>/fdinfo. The tests run as root, which holds CAP_WAKE_ALARM without the file
// capability; the helper is never let near a suspend.
#include "alarms/WakeSchedule.h"
#include "alarms/clalarms.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/ValueText.h"
#include "platform/linux/HelperWakeTimer.h"
#include "platform/linux/SystemClock.h"

#include "PrintTo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using namespace quarvel;

namespace {

const QString kHelper = QStringLiteral(QUARVEL_WAKE);
constexpr int kWaitMs = 5000;

// Runs the event loop until `done` holds or `ms` pass.
template <typename Done> bool Await(Done done, int ms = kWaitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

std::int64_t NowSecond()
{
    return QDateTime::currentSecsSinceEpoch();
}

// What the kernel says of a process's wake timer. The helper arms with an absolute time
// ("settime flags: 01") and disarms with flags 0; a disarmed alarm timer keeps showing its old
// expiry in it_value, so that is read only while armed.
struct TimerInfo
{
    int clockid = -1;
    double remaining = -1; // seconds until it expires; 0 when not armed
};

// The timerfd of process `pid`, from /proc; nothing when it has none.
std::optional<TimerInfo> ReadTimer(qint64 pid)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::NoDotAndDotDot | QDir::System)) {
        char link[64] = {};
        const QByteArray path = (fds + '/' + fd).toLocal8Bit();
        if (readlink(path.constData(), link, sizeof link - 1) < 0 ||
            !QByteArray(link).contains("timerfd"))
            continue;
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        if (!info.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QString text = QString::fromLatin1(info.readAll());
        TimerInfo timer;
        const auto clock = QRegularExpression(QStringLiteral("clockid: (\\d+)")).match(text);
        const auto value =
            QRegularExpression(QStringLiteral("it_value: \\((\\d+), (\\d+)\\)")).match(text);
        if (clock.hasMatch())
            timer.clockid = clock.captured(1).toInt();
        const bool armed = text.contains(QLatin1String("settime flags: 01"));
        if (!armed)
            timer.remaining = 0;
        else if (value.hasMatch())
            timer.remaining = value.captured(1).toDouble() + value.captured(2).toDouble() / 1e9;
        return timer;
    }
    return std::nullopt;
}

// Whether process `pid` is gone or only a zombie waiting for its reaper.
bool Ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

// ---- The helper on its own ------------------------------------------------------------------

class WakeHelperTest : public ::testing::Test
{
protected:
    QProcess helper;

    void SetUp() override
    {
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(kHelper, {});
        ASSERT_TRUE(helper.waitForStarted(kWaitMs)) << kHelper.toStdString();
        ASSERT_EQ(Answer(), "ready") << "the tests run as root, which may make the timer";
    }

    void TearDown() override
    {
        helper.kill();
        helper.waitForFinished(kWaitMs);
    }

    QByteArray Answer()
    {
        while (!helper.canReadLine())
            if (!helper.waitForReadyRead(kWaitMs))
                return "<no answer>";
        return helper.readLine().trimmed();
    }

    QByteArray Tell(const QByteArray& line)
    {
        helper.write(line + '\n');
        return Answer();
    }

    TimerInfo Timer() { return ReadTimer(helper.processId()).value_or(TimerInfo{}); }
};

TEST_F(WakeHelperTest, ArmsTheAlarmClockAndFollowsEveryMoment)
{
    EXPECT_EQ(Timer().clockid, 8) << "CLOCK_REALTIME_ALARM";
    EXPECT_EQ(Timer().remaining, 0) << "nothing armed before the first moment";
    for (int ahead : {600, 1200, 300}) { // a moment, a later one, an earlier one
        const std::int64_t at = NowSecond() + ahead;
        EXPECT_EQ(Tell(QByteArray::number(at)), "armed " + QByteArray::number(at));
        EXPECT_NEAR(Timer().remaining, static_cast<double>(at - NowSecond()), 1.0) << ahead;
        EXPECT_EQ(Timer().clockid, 8);
    }
    EXPECT_EQ(Tell("none"), "disarmed");
    EXPECT_EQ(Timer().remaining, 0);
}

TEST_F(WakeHelperTest, NoneDisarms)
{
    const std::int64_t at = NowSecond() + 1;
    EXPECT_EQ(Tell(QByteArray::number(at)), "armed " + QByteArray::number(at));
    EXPECT_EQ(Tell("none"), "disarmed");
    EXPECT_FALSE(helper.waitForReadyRead(2500)) << helper.readAll().toStdString();
    EXPECT_EQ(Timer().remaining, 0);
}

TEST_F(WakeHelperTest, AShortMomentExpiresAndIsReported)
{
    const std::int64_t at = NowSecond() + 1;
    EXPECT_EQ(Tell(QByteArray::number(at)), "armed " + QByteArray::number(at));
    EXPECT_EQ(Answer(), "fired " + QByteArray::number(at));
    EXPECT_GE(NowSecond(), at);
    EXPECT_EQ(Timer().remaining, 0);
}

TEST_F(WakeHelperTest, RefusesMalformedLinesWithoutArming)
{
    const QByteArray lines[] = {"",
                                "abc",
                                "12a",
                                "-5",
                                "0",
                                " 123",
                                "123 ",
                                "1e9",
                                "+123",
                                "NONE",
                                "none ",
                                "0x1f",
                                "123456789012",
                                QByteArray(5000, '7'),
                                QByteArray("12\0"
                                           "34",
                                           5),
                                "\r",
                                "1797186185\r"};
    for (const QByteArray& line : lines) {
        EXPECT_TRUE(Tell(line).startsWith("refused ")) << line.left(40).toStdString();
        EXPECT_EQ(Timer().remaining, 0) << line.left(40).toStdString();
    }
    // A refused line leaves an armed moment as it was.
    const std::int64_t at = NowSecond() + 900;
    EXPECT_EQ(Tell(QByteArray::number(at)), "armed " + QByteArray::number(at));
    EXPECT_TRUE(Tell("9x").startsWith("refused "));
    EXPECT_NEAR(Timer().remaining, static_cast<double>(at - NowSecond()), 1.0);
    EXPECT_EQ(helper.state(), QProcess::Running) << "bad input never ends it";
}

TEST_F(WakeHelperTest, EndsWhenItsPipeCloses)
{
    EXPECT_TRUE(Tell(QByteArray::number(NowSecond() + 600)).startsWith("armed "));
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(kWaitMs));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
}

TEST(WakeHelper, DiesWithItsParentThoughItsPipeStaysOpen)
{
    // The pipe's writing end stays here, so only the parent's death can end the helper.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC);
    QProcess parent;
    parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    parent.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import subprocess, sys, time\n"
                                 "p = subprocess.Popen([sys.argv[1]], stdin=int(sys.argv[2]), "
                                 "stdout=subprocess.PIPE)\n"
                                 "p.stdout.readline()\n"
                                 "print(p.pid, flush=True)\n"
                                 "time.sleep(60)\n"),
                  kHelper, QString::number(pipeEnds[0])});
    ASSERT_TRUE(parent.waitForStarted(kWaitMs));
    ::close(pipeEnds[0]);
    ASSERT_TRUE(parent.waitForReadyRead(kWaitMs)) << "python3 did not start the helper";
    const qint64 pid = parent.readLine().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(Ended(pid));
    parent.kill();
    parent.waitForFinished(kWaitMs);
    EXPECT_TRUE(Await([&] { return Ended(pid); })) << "the helper outlived its parent";
    ::close(pipeEnds[1]);
}

TEST(WakeHelper, WithoutTheCapabilitySaysSoAndEnds)
{
    QProcess helper;
    helper.start(
        QStringLiteral("setpriv"),
        {QStringLiteral("--inh-caps=-all"), QStringLiteral("--bounding-set=-wake_alarm"), kHelper});
    ASSERT_TRUE(helper.waitForFinished(kWaitMs)) << "setpriv (util-linux) is needed";
    EXPECT_EQ(helper.readAllStandardOutput(), "unavailable EPERM\n");
    EXPECT_EQ(helper.exitCode(), 2);
}

// ---- The program's side: engine, schedule and helper ----------------------------------------

TEST(HelperWakeTimer, WithoutTheCapabilityTheProgramSaysWhyAndHow)
{
    // The helper as a system that refuses the capability would run it.
    QTemporaryDir folder;
    const QString wrapper = folder.filePath(QStringLiteral("quarvel-wake"));
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec setpriv --inh-caps=-all --bounding-set=-wake_alarm " +
                 kHelper.toUtf8() + "\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    HelperWakeTimer timer(wrapper);
    int changes = 0;
    QObject::connect(&timer, &WakeTimer::AvailabilityChanged, [&] { ++changes; });
    EXPECT_FALSE(timer.Available()) << "not before the helper has answered";
    ASSERT_TRUE(Await([&] { return changes > 0; }));
    EXPECT_FALSE(timer.Available());
    EXPECT_TRUE(timer.Unavailable().contains(QStringLiteral("нет права будить компьютер")))
        << timer.Unavailable().toStdString();
    EXPECT_TRUE(timer.Remedy().contains(QStringLiteral("sudo setcap cap_wake_alarm+ep ") + wrapper))
        << timer.Remedy().toStdString();
    timer.WakeAt(NowSecond() + 600); // quietly nothing
    EXPECT_FALSE(timer.Available());
}

// The helper as the program runs it, found among this process's children.
std::optional<TimerInfo> ChildTimer()
{
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        if (!text.contains("(quarvel-wake)"))
            continue;
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == getpid())
            return ReadTimer(pid.toLongLong());
    }
    return std::nullopt;
}

TEST(HelperWakeTimer, AMissingHelperIsSaidToBeMissing)
{
    HelperWakeTimer timer(QStringLiteral("/nonexistent/quarvel-wake"));
    int changes = 0;
    QObject::connect(&timer, &WakeTimer::AvailabilityChanged, [&] { ++changes; });
    ASSERT_TRUE(Await([&] { return changes > 0; }));
    EXPECT_FALSE(timer.Available());
    EXPECT_TRUE(timer.Unavailable().contains(QStringLiteral("Не удалось запустить помощника")))
        << timer.Unavailable().toStdString();
    EXPECT_FALSE(timer.Remedy().isEmpty());
}

class WakeScheduleTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    IniFile file{folder.filePath(QStringLiteral("alarms.ini"))};
    SystemClock clock;
    TAlarms alarms{file, clock};
    bool switchOn = true;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        alarms.SetGlobalSwitch([this] { return switchOn; });
    }

    TAlRecord Alarm(const QString& type, double dateTime, bool wakeUp)
    {
        TAlRecord rec;
        rec.Type = type;
        rec.DateTime = dateTime;
        rec.Enabled = true;
        rec.WakeUp = wakeUp;
        rec.Weeks = QStringLiteral("1111111");
        return rec;
    }

    // Seconds until the helper's timer expires, as the kernel has it; -1 without a helper.
    static double Remaining() { return ChildTimer().value_or(TimerInfo{}).remaining; }

    // Waits until the helper's timer is not armed.
    static ::testing::AssertionResult Disarmed()
    {
        if (Await([&] { return Remaining() == 0; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "armed in " << Remaining() << " s";
    }

    // Waits until the helper's timer expires a lead before `moment`. The helper arms whole
    // seconds, and the time left is read a little later than the moment was worked out: ±1 s.
    ::testing::AssertionResult ArmedFor(double moment)
    {
        const auto expected = [&] {
            return (moment - clock.Now()) * 86400 - WakeSchedule::kLeadSeconds;
        };
        if (Await([&] { return std::abs(Remaining() - expected()) <= 1.0; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "armed in " << Remaining() << " s, not " << expected();
    }
};

TEST_F(WakeScheduleTest, FollowsTheAlarmThroughSwitchSnoozeAndEdit)
{
    HelperWakeTimer timer(kHelper);
    WakeSchedule schedule(alarms, timer);
    ASSERT_TRUE(Await([&] { return timer.Available(); })) << timer.Unavailable().toStdString();
    const double now = clock.Now();
    const double due = now + 10 * kMinute;
    alarms.AddAlarm(Alarm(QStringLiteral("Once"), due, true));
    // A later alarm that does not wake the computer never moves the timer.
    alarms.AddAlarm(Alarm(QStringLiteral("Once"), now + 2 * kMinute, false));
    EXPECT_EQ(ChildTimer().value_or(TimerInfo{}).clockid, 8);
    EXPECT_TRUE(ArmedFor(due));

    alarms.EnableAlarm(1, false);
    EXPECT_TRUE(Disarmed()) << "a disabled alarm wakes nothing";
    alarms.EnableAlarm(1, true);
    EXPECT_TRUE(ArmedFor(due));

    switchOn = false;
    alarms.GlobalSwitchToggled();
    EXPECT_TRUE(Disarmed()) << "the global switch is off";
    switchOn = true;
    alarms.GlobalSwitchToggled();
    EXPECT_TRUE(ArmedFor(due));

    const double snoozed = clock.Now() + 5 * kMinute;
    alarms.PostponeAlarm(1, 5, false);
    EXPECT_TRUE(ArmedFor(snoozed)) << "the snooze comes first";
    alarms.PostponeAlarm(1, 0, true);
    alarms.LoadAlarms();
    EXPECT_TRUE(ArmedFor(due));

    TAlRecord edited = alarms.ReadAlarm(1);
    edited.DateTime = clock.Now() + 20 * kMinute;
    alarms.SaveAlarm(edited);
    alarms.LoadAlarms();
    EXPECT_TRUE(ArmedFor(edited.DateTime));
}

TEST_F(WakeScheduleTest, TheHourlyChimeAloneArmsNothing)
{
    TAlRecord chime = Alarm(QStringLiteral("Hourly"), clock.Now() + 10 * kMinute, false);
    chime.Message = QStringLiteral("Chimes");
    alarms.AddAlarm(chime);
    HelperWakeTimer timer(kHelper);
    WakeSchedule schedule(alarms, timer);
    ASSERT_TRUE(Await([&] { return timer.Available(); }));
    alarms.LoadAlarms();
    EXPECT_TRUE(Disarmed());
    EXPECT_EQ(ChildTimer().value_or(TimerInfo{}).clockid, 8);
}

TEST_F(WakeScheduleTest, AnAlarmTheWakeUpBringsFiresOnTime)
{
    std::optional<TAlRecord> fired;
    alarms.OnAlarm = [&](TAlarms&, const TAlRecord& rec) { fired = rec; };
    HelperWakeTimer timer(kHelper);
    int wakeUps = 0;
    QObject::connect(&timer, &WakeTimer::Fired, [&] { ++wakeUps; });
    WakeSchedule schedule(alarms, timer);
    ASSERT_TRUE(Await([&] { return timer.Available(); }));
    // Due in two seconds: inside the lead, so the computer is woken at the moment itself.
    alarms.AddAlarm(Alarm(QStringLiteral("Daily"), clock.Now() + 2 * kSecond, true));
    ASSERT_TRUE(Await([&] { return fired.has_value() && wakeUps > 0; }, 10000));
    EXPECT_EQ(wakeUps, 1);
    EXPECT_FALSE(fired->Missed);
    // Tomorrow's moment is armed a lead ahead.
    EXPECT_TRUE(Await([&] { return Remaining() > 86400 - WakeSchedule::kLeadSeconds - 10; }));
    EXPECT_LE(Remaining(), 86400 - WakeSchedule::kLeadSeconds);
}

} // namespace
