// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under Xvfb with a program folder and a data folder of its own; only what a
// user would see is looked at: files, windows, exit codes.
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/ValueText.h"

#include "PrintTo.h"
#include "ProgramRun.h"
#include "RunEvents.h"
#include "RunTests.h"
#include "ToneWav.h"
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace quarvel;

namespace {

// The message boxes a user sees: mapped top-level windows of the dialog type.
int VisibleDialogs(const ProgramRun& run)
{
    int n = 0;
    static const QRegularExpression windowId(QStringLiteral("^\\s+(0x[0-9a-f]+) "));
    const QStringList lines =
        QString::fromUtf8(run.Tool(QStringLiteral("xwininfo"),
                                   {QStringLiteral("-root"), QStringLiteral("-children")}))
            .split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = windowId.match(line);
        if (!m.hasMatch())
            continue;
        const QString id = m.captured(1);
        const bool mapped = run.ToolText(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                                .contains(QStringLiteral("IsViewable"));
        const bool dialog =
            run.ToolText(QStringLiteral("xprop"),
                         {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
        n += mapped && dialog;
    }
    return n;
}

// The lines of the error report among what the program wrote to standard error.
QStringList ReportLines(const QByteArray& errors)
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(errors).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("Quarvel: ")) &&
            !line.startsWith(QStringLiteral("Quarvel: the desktop clock is off")))
            lines.append(line);
    }
    return lines;
}

class ProgramTest : public ::testing::Test
{
protected:
    ProgramRun run{XServer::display};
    QString program = run.ProgramFolder();
    QString alarms = run.Alarms();
    QString home = run.Home();
    QString lock = run.Lock();

    void SetUp() override
    {
        ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
        ASSERT_NO_FATAL_FAILURE(run.Prepare());
    }

    void AddChime()
    {
        // The program only checks that the chime is there.
        ProgramRun::WriteFile(program + QStringLiteral("/Sounds/Chime.wav"), ToneWav(8000, 1, 0));
    }

    struct Account
    {
        bool xdgConfigHome = true; // XDG_CONFIG_HOME names the run's folder; else unset
        bool asNobody = false;     // an unprivileged user, for whom permissions hold
        bool keepErrors = false;   // keep standard error for the test instead of showing it
    };

    QProcess& Start() { return Start(Account{}); }
    QProcess& Start(const Account& account)
    {
        ProgramRun::Launch launch = run.DefaultLaunch();
        if (!account.xdgConfigHome)
            launch.environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        if (account.keepErrors)
            launch.channels = QProcess::SeparateChannels;
        if (account.asNobody)
            launch.wrapper = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
        return run.Start(launch);
    }

    // Lets the unprivileged user in: everything readable, the run folder and `owned` theirs.
    void PrepareForNobody(const QStringList& owned)
    {
        for (const QString& path : {run.Root(), program})
            ::chmod(QFile::encodeName(path).constData(), 0755);
        for (const QString& file : QDir(program).entryList(QDir::Files))
            ::chmod(QFile::encodeName(program + QLatin1Char('/') + file).constData(), 0755);
        for (const QString& path : owned + QStringList{run.Runtime()})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }

    // Asks the program to end as a desktop session does, and expects it to end with code 0.
    static void EndsWithCodeZeroOnSigterm(QProcess& p)
    {
        ASSERT_EQ(p.state(), QProcess::Running);
        ASSERT_TRUE(ProgramRun::Terminate(p)) << "still running after SIGTERM";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
};

} // namespace

TEST_F(ProgramTest, FirstStartMakesTheHourlyChimeOnlyWithItsSound)
{
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(lock); }, 10000));
    QThread::msleep(1500); // a file that must not come: time enough for one to be written
    EXPECT_FALSE(QFile::exists(alarms)) << "no chime sound, no alarm file";
    run.KillAll();

    AddChime();
    const double started = LocalNow();
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(alarms); }, 10000));
    IniFile ini(alarms);
    EXPECT_EQ(ini.SectionNames(), QStringList{QStringLiteral("Alarm1")});
    EXPECT_EQ(ini.ReadString(QStringLiteral("Alarm1"), QStringLiteral("Type"), {}),
              QStringLiteral("Hourly"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Alarm1"), QStringLiteral("Min"), -1), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Alarm1"), QStringLiteral("Enabled"), 0), 1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Alarm1"), QStringLiteral("MessageEn"), 1), 0);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Alarm1"), QStringLiteral("SoundFile"), {}),
              program + QStringLiteral("/Sounds/Chime.wav"));
    const double due =
        ParseDateTime(ini.ReadString(QStringLiteral("Alarm1"), QStringLiteral("DateTime"), {}));
    const double nextHour = std::floor(started * 24 + 1e-9) / 24 + kHour;
    EXPECT_NEAR(due, nextHour, 2 * kSecond) << "the next full hour";
}

TEST_F(ProgramTest, SecondCopyLeavesAtOnceAndTheFirstRunsOn)
{
    QProcess& first = Start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(lock + QStringLiteral(".socket")); }, 10000))
        << "the first copy never listened for a second";
    QProcess& second = Start();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 255);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The session ends the first copy politely: it exits with code 0.
    EndsWithCodeZeroOnSigterm(first);
}

// Started where there is no display (a text console, ssh, a service), with none named and with
// one that does not answer: the program says so in Russian and ends with its own code, not
// Qt's abort.
TEST_F(ProgramTest, WithoutADisplayTheProgramSaysSoAndEnds)
{
    for (const char* display : {"", ":97"}) {
        SCOPED_TRACE(display);
        ProgramRun::Launch launch = run.DefaultLaunch();
        launch.environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (*display == 0)
            launch.environment.remove(QStringLiteral("DISPLAY"));
        else
            launch.environment.insert(QStringLiteral("DISPLAY"), QLatin1String(display));
        launch.channels = QProcess::SeparateChannels;
        QProcess& p = run.Start(launch);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 254);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError())
                        .contains(QStringLiteral("нет графического экрана")));
        EXPECT_FALSE(QFile::exists(lock + QStringLiteral(".socket")));
    }
}

TEST_F(ProgramTest, DueAlarmIsMovedOnInTheFileWithinASecond)
{
    const double due = LocalNow() + 3 * kSecond;
    ProgramRun::WriteFile(
        alarms, QStringLiteral("[Alarm1]\r\nDateTime=%1\r\nType=Daily\r\nWeeks=1111111\r\nid=1\r\n"
                               "Enabled=1\r\nMessageEn=1\r\nMessage=Due\r\n")
                    .arg(FormatGeneral(due, LocaleInfo::UsEnglish()))
                    .toLatin1());
    Start();
    IniFile ini(alarms);
    auto stored = [&] {
        return ParseDateTime(
            ini.ReadString(QStringLiteral("Alarm1"), QStringLiteral("DateTime"), {}),
            LocaleInfo::UsEnglish());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return LocalNow() > due; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored() > due + 0.5; }, 2000))
        << "not moved on in time";
    EXPECT_NEAR(stored(), due + 1, 1e-6) << "the same time tomorrow";
    // Its message is on the screen, in the window that tools find by its class instance.
    auto shown = [&] {
        return !run.ToolText(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--classname"), QStringLiteral("^frmOnAlarm$")})
                    .isEmpty();
    };
    EXPECT_TRUE(QTest::qWaitFor(shown, 5000)) << "no notification window";
}

TEST_F(ProgramTest, TheDesktopClockAppearsAtTheBottomRight)
{
    Start();
    QImage screen;
    // The empty X screen is black; the clock is the only thing drawn, in its corner.
    auto lit = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += qGray(screen.pixel(x, y)) > 40;
        return n;
    };
    auto cornerLit = [&] {
        screen = run.Grab(QStringLiteral("root"));
        return !screen.isNull() && lit(screen.width() - 120, screen.height() - 30, screen.width(),
                                       screen.height()) > 100;
    };
    ASSERT_TRUE(QTest::qWaitFor(cornerLit, 20000)) << "no clock in the bottom right corner";
    EXPECT_EQ(lit(0, 0, screen.width() / 2, screen.height() / 2), 0);
}

// A fresh account: no ~/.config, XDG_CONFIG_HOME unset, and a program folder the user cannot
// write to. The program makes its own data folder, puts the chime there, shows no error, and
// ends with code 0 when the session ends it.
TEST_F(ProgramTest, FreshAccountGetsItsOwnDataFolderAndNoError)
{
    AddChime();
    const bool root = ::geteuid() == 0;
    if (root)
        PrepareForNobody({home});
    QProcess& p = Start({.xdgConfigHome = false, .asNobody = root, .keepErrors = true});
    const QString own = home + QStringLiteral("/.config/Quarvel/alarms.ini");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(own); }, 20000))
        << "no alarm file in ~/.config/Quarvel";
    QThread::msleep(1500); // a report that must not come: time enough for one to show
    EXPECT_EQ(VisibleDialogs(run), 0);
    EXPECT_EQ(IniFile(own).ReadString(QStringLiteral("Alarm1"), QStringLiteral("SoundFile"), {}),
              program + QStringLiteral("/Sounds/Chime.wav"));
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/.config/alarms.ini")));
    EXPECT_FALSE(QFile::exists(program + QStringLiteral("/alarms.ini")));
    EndsWithCodeZeroOnSigterm(p);
    EXPECT_EQ(ReportLines(p.readAllStandardError()), QStringList());
}

// Neither the data folder nor the program folder can be written: one clear report, and the
// program runs on without writing.
TEST_F(ProgramTest, NoWritableFolderGivesOneReportAndTheProgramRunsOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as a user without write permission";
    AddChime();
    PrepareForNobody({}); // the home folder stays root's
    QProcess& p = Start({.xdgConfigHome = false, .asNobody = true, .keepErrors = true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleDialogs(run) == 1; }, 20000))
        << "no report shown";
    QThread::msleep(2000); // a second report that must not come: time enough for one to show
    EXPECT_EQ(VisibleDialogs(run), 1);
    EndsWithCodeZeroOnSigterm(p);
    const QStringList reports = ReportLines(p.readAllStandardError());
    ASSERT_EQ(reports.size(), 1) << reports.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(reports[0].contains(home + QStringLiteral("/.config/Quarvel")))
        << reports[0].toStdString();
    // In Russian around the system's own reason, which speaks the user's language.
    EXPECT_TRUE(reports[0].contains(QStringLiteral("Не удаётся создать папку данных")))
        << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral(": %1. Будильники и настройки не будут "
                                                   "сохранены.")
                                        .arg(QString::fromLocal8Bit(std::strerror(EACCES)))))
        << reports[0].toStdString();
    EXPECT_FALSE(QFile::exists(program + QStringLiteral("/alarms.ini")));
}

// A broken alarm file is reported while the program starts; the report neither stops the
// program nor its exit, and the same error from two places shows one box.
TEST_F(ProgramTest, SigtermWhileAStartUpReportIsOpenEndsWithCodeZero)
{
    ProgramRun::WriteFile(alarms,
                          "[Alarm1]\r\nid=1\r\nDateTime=noon\r\nType=Once\r\nEnabled=1\r\n");
    QProcess& p = Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleDialogs(run) >= 1; }, 20000))
        << "no report shown";
    QThread::msleep(1000); // a second box that must not come: time enough for one to show
    EXPECT_EQ(VisibleDialogs(run), 1);
    EndsWithCodeZeroOnSigterm(p);
}

// SIGTERM as soon as the program has taken its lock, long before its main loop runs.
TEST_F(ProgramTest, SigtermDuringStartUpEndsWithCodeZero)
{
    QProcess& p = Start();
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(lock) && t.elapsed() < 10000)
        QThread::usleep(500);
    EndsWithCodeZeroOnSigterm(p);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServer);
    return RunTests();
}
