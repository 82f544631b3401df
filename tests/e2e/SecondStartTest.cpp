// SPDX-License-Identifier: GPL-3.0-or-later
// A second start of the real program under Xvfb: it ends with code 255 and brings the running
// copy's main window up, the only way back to a copy without taskbar clock and tray icon.
#include "ProgramRun.h"
#include "XvfbServer.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

class SecondStartTest : public ::testing::Test
{
protected:
    XvfbServer server;
    ProgramRun run{QString::fromLatin1(server.Display())};

    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning()) << "Xvfb is needed (deps.sh --tests installs it)";
        ASSERT_NO_FATAL_FAILURE(run.Prepare());
    }

    // Without a session bus: the copies meet only through their own channel.
    QProcess& Start()
    {
        ProgramRun::Launch launch = run.DefaultLaunch();
        launch.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                  QStringLiteral("unix:path=/nonexistent/quarvel-test-bus"));
        return run.Start(launch);
    }

    // The mapped windows named exactly like the main window. The desktop clock carries the
    // program's name too, but it is far narrower than the main window's fixed 532 pixels.
    QStringList VisibleMainWindows() const
    {
        QStringList wide;
        for (const QString& id :
             run.ToolText(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral("^Кварвел$")})
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString info =
                run.ToolText(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
            const qsizetype at = info.indexOf(QStringLiteral("Width: "));
            if (at >= 0 &&
                info.mid(at + 7, info.indexOf(QLatin1Char('\n'), at) - at - 7).trimmed().toInt() >=
                    500)
                wide << id;
        }
        return wide;
    }
};

TEST_F(SecondStartTest, SecondStartEndsWith255AndShowsTheRunningCopysMainWindow)
{
    QProcess& first = Start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(run.Lock() + QStringLiteral(".socket")); }, 15000))
        << "the first copy never got ready";
    QThread::msleep(500); // a window that must not come: time enough for one to show
    ASSERT_TRUE(VisibleMainWindows().isEmpty()) << "the program starts hidden";

    for (int start = 1; start <= 2; ++start) {
        QProcess& second = Start();
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 255);
        EXPECT_TRUE(QTest::qWaitFor([&] { return VisibleMainWindows().size() == 1; }, 10000))
            << "start " << start << ": the main window did not come up";
        EXPECT_EQ(first.state(), QProcess::Running);
    }

    ASSERT_TRUE(ProgramRun::Terminate(first));
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
