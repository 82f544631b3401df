// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real program under Xvfb and the quarvel command, both on a session bus of the test's own.
#include "DbusDaemon.h"
#include "ProgramRun.h"
#include "XvfbServer.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace quarvel {

struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

class ScriptingE2ETest : public ::testing::Test
{
protected:
    XvfbServer server;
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
        run.StopAll();
        bus.terminate();
        bus.waitForFinished(5000);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = run.Environment();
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
        QProcess p;
        p.setProcessEnvironment(environment.isEmpty() ? Environment() : environment);
        p.start(run.Executable(), arguments);
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QString NotificationWindow() const
    {
        return run
            .ToolText(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--classname"), QStringLiteral("^frmOnAlarm$")})
            .section(QLatin1Char('\n'), 0, 0);
    }
};

} // namespace quarvel
