// SPDX-License-Identifier: GPL-3.0-or-later
// The real program with the real wake helper beside it, under Xvfb: the helper it starts holds a
// CLOCK_REALTIME_ALARM timer a lead ahead of the alarm that wakes the computer, as the kernel
// shows it in /proc. The tests run as root, which holds CAP_WAKE_ALARM without the file
// capability; nothing here ever suspends the machine.
#include "base/DateTime.h"
#include "base/IniFile.h"

#include "ChildProcess.h"
#include "ProgramRun.h"
#include "RunEvents.h"
#include "XvfbServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace quarvel;

namespace {

// The program's own lead, in seconds.
constexpr double kLead = 60;

QByteArray Number(double value)
{
    return QByteArray::number(value, 'g', 15);
}

// The helper running as a child of `parent`; 0 when there is none.
qint64 HelperOf(qint64 parent)
{
    return ChildNamed(parent, "quarvel-wake");
}

// Seconds until the helper's alarm-clock timer expires; 0 when it is not armed (the helper arms
// with an absolute time, "settime flags: 01", and disarms with 0). Nothing without such a timer.
std::optional<double> Remaining(qint64 helper)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(helper);
    for (const QString& fd : QDir(fds).entryList(QDir::NoDotAndDotDot | QDir::System)) {
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(helper).arg(fd));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(info.readAll());
        if (!text.contains(QLatin1String("clockid: 8")))
            continue;
        if (!text.contains(QLatin1String("settime flags: 01")))
            return 0.0;
        const auto value =
            QRegularExpression(QStringLiteral("it_value: \\((\\d+), (\\d+)\\)")).match(text);
        return value.captured(1).toDouble() + value.captured(2).toDouble() / 1e9;
    }
    return std::nullopt;
}

class WakeE2ETest : public ::testing::Test
{
protected:
    XvfbServer server;
    ProgramRun run{QString::fromLatin1(server.Display())};

    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning()) << "Xvfb is needed";
        ASSERT_NO_FATAL_FAILURE(run.Prepare());
    }

    static QByteArray Alarm(int id, const char* type, double dateTime, const char* more)
    {
        return "[Alarm" + QByteArray::number(id) + "]\r\nid=" + QByteArray::number(id) +
               "\r\nType=" + type + "\r\nDateTime=" + Number(dateTime) +
               "\r\nEnabled=1\r\nMessageEn=0\r\nWeeks=1111111\r\n" + more;
    }

    // Starts the program on `alarms` and returns the helper it started.
    qint64 StartWith(const QByteArray& alarms, const QByteArray& options = {})
    {
        ProgramRun::WriteFile(run.Alarms(), alarms);
        if (!options.isEmpty())
            ProgramRun::WriteFile(run.Settings(), "[Options]\r\n" + options);
        QProcess& program = run.Start();
        qint64 helper = 0;
        // Nothing when none came; the caller looks at what it got.
        static_cast<void>(
            QTest::qWaitFor([&] { return (helper = HelperOf(program.processId())) != 0; }, 15000));
        return helper;
    }

    // The main window, once shown: the program's 532 pixel wide window; empty when none came.
    QString MainWindow() const
    {
        QString found;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                const QStringList ids =
                    run.ToolText(QStringLiteral("xdotool"),
                                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QStringLiteral("^Кварвел$")})
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString& id : ids)
                    if (run.ToolText(QStringLiteral("xdotool"),
                                     {QStringLiteral("getwindowgeometry"), id})
                            .contains(QLatin1String("Geometry: 532x"))) {
                        found = id;
                        return true;
                    }
                return false;
            },
            10000));
        return found;
    }

    void Key(const char* key) const
    {
        run.ToolText(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)});
    }

    // Whether the helper's timer is armed for `moment` (a local day number), to 2 seconds.
    static bool ArmedFor(qint64 helper, double moment)
    {
        const std::optional<double> left = Remaining(helper);
        return left && *left > 0 && std::abs((LocalNow() - moment) * 86400 + *left) <= 2;
    }

    // Waits until the helper's timer is `seconds` (±2) ahead; what it was, at the end.
    static double ArmedIn(qint64 helper, double seconds)
    {
        double last = -1;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                last = Remaining(helper).value_or(-1);
                return std::abs(last - seconds) <= 2;
            },
            10000));
        return last;
    }
};

TEST_F(WakeE2ETest, AnAlarmThatWakesArmsTheHelperALeadAhead)
{
    const double due = LocalNow() + 10 * kMinute;
    const qint64 helper = StartWith(Alarm(1, "Once", due, "WakeUp=1\r\n") +
                                    Alarm(2, "Hourly", LocalNow() + 5 * kMinute, "Min=0\r\n"));
    ASSERT_NE(helper, 0) << "the program did not start quarvel-wake";
    EXPECT_NEAR(ArmedIn(helper, 600 - kLead), 600 - kLead, 2);

    // The program ends, and the helper with it.
    run.StopAll();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !QFile::exists(QStringLiteral("/proc/%1/fd").arg(helper)); }, 5000));
}

// The user switches the alarm off in the list and on again, then the global switch: each off lets
// the helper's timer go, each on holds it again for the same moment.
TEST_F(WakeE2ETest, TheAlarmsBoxAndTheGlobalSwitchInTheWindowDisarmAndArmTheHelper)
{
    const double due = LocalNow() + 10 * kMinute;
    const qint64 helper =
        StartWith(Alarm(1, "Once", due, "WakeUp=1\r\n"), "ActivePage=3\r\nStartup=0\r\n");
    ASSERT_NE(helper, 0) << "the program did not start quarvel-wake";
    const double lead = due - kLead * kSecond;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ArmedFor(helper, lead); }, 10000));

    // A second start shows the main window, on its alarm page.
    QProcess& second = run.Start();
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 255);
    const QString window = MainWindow();
    ASSERT_FALSE(window.isEmpty()) << "no main window";
    // A click on the list below its one row gives it the focus; Down selects the row, and Space
    // switches it.
    run.ToolText(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                  QStringLiteral("200"), QStringLiteral("285"), QStringLiteral("click"),
                  QStringLiteral("1")});
    Key("Down");
    Key("space");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Remaining(helper) == 0.0; }, 5000)) << "still armed";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return IniFile(run.Alarms())
                       .ReadBool(QStringLiteral("Alarm1"), QStringLiteral("Enabled"), true) ==
                   false;
        },
        5000));
    // The refill after each change leaves no row selected.
    Key("Down");
    Key("space");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ArmedFor(helper, lead); }, 5000))
        << "not armed again; enabled "
        << IniFile(run.Alarms())
               .ReadBool(QStringLiteral("Alarm1"), QStringLiteral("Enabled"), false)
        << ", remaining " << Remaining(helper).value_or(-1);

    // The global switch "Активно" above the list: off lets the timer go, on holds it again.
    for (const bool on : {false, true}) {
        run.ToolText(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                      QStringLiteral("107"), QStringLiteral("76"), QStringLiteral("click"),
                      QStringLiteral("1")});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return on ? ArmedFor(helper, lead) : Remaining(helper) == 0.0; }, 5000))
            << "switch " << on;
    }
}

TEST_F(WakeE2ETest, TheHourlyChimeAloneAndTheSwitchOffArmNothing)
{
    struct Case
    {
        const char* what;
        QByteArray alarms;
        QByteArray options;
    };
    const Case cases[] = {
        {"the chime alone", Alarm(1, "Hourly", LocalNow() + 5 * kMinute, "Min=0\r\n"), {}},
        {"the switch off", Alarm(1, "Once", LocalNow() + 10 * kMinute, "WakeUp=1\r\n"),
         "EnAlarms=0\r\n"},
    };
    for (const Case& c : cases) {
        const qint64 helper = StartWith(c.alarms, c.options);
        ASSERT_NE(helper, 0) << c.what << ": the program starts the helper to ask it";
        // Long enough for the program to have loaded its alarms and told the helper.
        QThread::msleep(1500);
        EXPECT_EQ(Remaining(helper), 0.0) << c.what;
        run.StopAll();
    }
}

} // namespace
