// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real program under Xvfb and the quarvel command, both on a session bus of the test's own.
#include "DbusDaemon.h"
#include "ProgramRun.h"
#include "XvfbServer.h"

#include <QProcess>

#include <cstdio>

#include <gtest/gtest.h>

namespace quarvel {

// Result of RunCommand; when the process fails to start within 5 s or runs past 20 s, the default
// `{}` is returned, so code stays -1 and both texts stay empty.
struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

// `program arguments...` as a script runs it: `input` on its standard input, and the test's
// own environment unless `environment` is given.
inline Outcome RunCommand(const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment = QProcessEnvironment(),
                          const QByteArray& input = {})
{
    QProcess p;
    // An empty environment leaves QProcess with the test process's own environment.
    if (!environment.isEmpty())
        p.setProcessEnvironment(environment);
    p.start(program, arguments);
    if (!p.waitForStarted(5000))
        return {};
    p.write(input);
    // Closing stdin gives the command end of input, so one that reads its input to the end can
    // finish instead of waiting out the 20-second limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(20000)) {
        p.kill();
        // Waiting after kill reaps the killed process before the function returns its -1 outcome.
        p.waitForFinished();
        return {};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class ScriptingE2ETest : public ::testing::Test
{
protected:
    XvfbServer server;
    // Members are built in declaration order, so `server` must come before `run`, which takes its
    // display.
    ProgramRun run{QString::fromLatin1(server.Display())};
    QProcess bus;
    QString busAddress;

    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning()) << "Xvfb is not available";
        ASSERT_NO_FATAL_FAILURE(run.Prepare());
        EndsWithTheTest(bus);
        busAddress = StartDbusDaemon(bus, {QStringLiteral("--session"),
                                           QStringLiteral("--address=unix:tmpdir=") + run.Root()});
        ASSERT_FALSE(busAddress.isEmpty()) << "dbus-daemon is missing";
    }

    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "%s\n", server.Report().constData());
        // The program is stopped while its session bus is still up, and the bus goes last.
        run.StopAll();
        bus.terminate();
        bus.waitForFinished(5000);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = run.Environment();
        // The program and each command get the same private bus address, so they find each other
        // there; C.UTF-8 matches the UTF-8 decoding in RunCommand.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }

    QProcess& StartProgram()
    {
        ProgramRun::Launch launch = run.DefaultLaunch();
        launch.environment = Environment();
        return run.Start(launch);
    }

    // The command `quarvel arguments...` as a script runs it.
    Outcome Quarvel(const QStringList& arguments,
                    const QProcessEnvironment& environment = QProcessEnvironment()) const
    {
        // A caller's own environment replaces Environment() whole, so it must carry the bus
        // address itself.
        return RunCommand(run.Executable(), arguments,
                          environment.isEmpty() ? Environment() : environment);
    }

    QString NotificationWindow() const
    {
        // Returns only the first matching window id, or an empty string when no visible window has
        // exactly that class name.
        return run
            .ToolText(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--classname"), QStringLiteral("^frmOnAlarm$")})
            .section(QLatin1Char('\n'), 0, 0);
    }
};

} // namespace quarvel
