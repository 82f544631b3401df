// A second start of the real program under Xvfb: it ends with code 255 and brings the running
// copy's main window up, the only way back to a copy without taskbar clock and tray icon.
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

class SecondStartTest : public ::testing::Test
{
protected:
    quarvel::XvfbServer server;
    QTemporaryDir root;
    QString program = root.filePath(QStringLiteral("Quarvel"));
    QString run = root.filePath(QStringLiteral("run"));
    std::vector<std::unique_ptr<QProcess>> running;

    void SetUp() override
    {
        if (!server.IsRunning())
            GTEST_SKIP() << "Xvfb is not available";
        for (const char* folder : {"Quarvel", "config/Quarvel", "home", "run"})
            ASSERT_TRUE(QDir(root.path()).mkpath(QLatin1String(folder)));
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEL_EXE), program + QStringLiteral("/Quarvel")));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(CLOCK_MODULE), program + QStringLiteral("/libClock.so")));
    }
    void TearDown() override
    {
        for (auto& p : running) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.Display()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/quarvel-test-bus"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), root.filePath(QStringLiteral("audio.raw")));
        return env;
    }

    QProcess& Start()
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(Environment());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program + QStringLiteral("/Quarvel"), {});
        EXPECT_TRUE(p->waitForStarted(5000));
        running.push_back(std::move(p));
        return *running.back();
    }

    // The mapped windows named exactly like the main window.
    QStringList VisibleMainWindows() const
    {
        QProcess search;
        search.setProcessEnvironment(Environment());
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), QStringLiteral("^Кварвел$")});
        search.waitForFinished(10000);
        return QString::fromUtf8(search.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    template <typename Done> static bool WaitFor(Done done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(50);
        }
        return true;
    }
};

TEST_F(SecondStartTest, SecondStartEndsWith255AndShowsTheRunningCopysMainWindow)
{
    QProcess& first = Start();
    ASSERT_TRUE(
        WaitFor([&] { return QFile::exists(run + QStringLiteral("/Halcymoor.socket")); }, 15000))
        << "the first copy never got ready";
    QThread::msleep(500);
    ASSERT_TRUE(VisibleMainWindows().isEmpty()) << "the program starts hidden";

    for (int start = 1; start <= 2; ++start) {
        QProcess& second = Start();
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 255);
        EXPECT_TRUE(WaitFor([&] { return VisibleMainWindows().size() == 1; }, 10000))
            << "start " << start << ": the main window did not come up";
        EXPECT_EQ(first.state(), QProcess::Running);
    }

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
