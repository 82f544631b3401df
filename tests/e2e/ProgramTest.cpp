// The real program under Xvfb with a program folder and a data folder of its own; only what a
// user would see is looked at: files, windows, exit codes.
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/ValueText.h"

#include "PrintTo.h"
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>

using namespace quarvel;

namespace {

// One X server for the whole run.
class XServer final : public ::testing::Environment
{
public:
    static QString display;

    void SetUp() override
    {
        m_server = std::make_unique<XvfbServer>();
        display = QString::fromLatin1(m_server->Display());
    }
    void TearDown() override { m_server.reset(); }

private:
    std::unique_ptr<XvfbServer> m_server;
};
QString XServer::display;

// A tone's worth of a valid WAV file: the program only checks that the chime is there.
QByteArray TinyWav()
{
    QByteArray pcm(8000, '\0');
    QByteArray wav("RIFF");
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + pcm.size());
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    wav += "data";
    u32(pcm.size());
    return wav + pcm;
}

double LocalNow()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

class ProgramTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString program = root.filePath(QStringLiteral("Quarvel"));
    QString data = root.filePath(QStringLiteral("config"));
    QString alarms = data + QStringLiteral("/alarms.ini");
    std::vector<std::unique_ptr<QProcess>> running;

    void SetUp() override
    {
        ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
        QDir(root.path()).mkpath(QStringLiteral("Quarvel"));
        QDir(root.path()).mkpath(QStringLiteral("config"));
        QDir(root.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEL_EXE), program + QStringLiteral("/Quarvel")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLOCK_MODULE), program + QStringLiteral("/libClock.so")));
    }
    void TearDown() override
    {
        for (auto& p : running) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    void AddChime()
    {
        QDir(program).mkpath(QStringLiteral("Sounds"));
        QFile f(program + QStringLiteral("/Sounds/Chime.wav"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TinyWav());
    }

    QProcess& Start()
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), XServer::display);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), data);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("HOME"), root.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), root.filePath(QStringLiteral("audio.raw")));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program + QStringLiteral("/Quarvel"), {});
        EXPECT_TRUE(p->waitForStarted(5000));
        running.push_back(std::move(p));
        return *running.back();
    }

    // Waits until `done` holds or `ms` pass; the program runs on meanwhile.
    template <typename Done>
    static bool WaitFor(Done done, int ms)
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

    QImage Screenshot() const
    {
        const QString png = root.filePath(QStringLiteral("screen.png"));
        QProcess import;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), XServer::display);
        import.setProcessEnvironment(env);
        import.start(QStringLiteral("import"),
                     {QStringLiteral("-window"), QStringLiteral("root"), png});
        import.waitForFinished(15000);
        return QImage(png);
    }
};

} // namespace

TEST_F(ProgramTest, FirstStartMakesTheHourlyChimeOnlyWithItsSound)
{
    Start();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(root.filePath(QStringLiteral("run/Halcymoor"))); }, 10000));
    QThread::msleep(1500);
    EXPECT_FALSE(QFile::exists(alarms)) << "no chime sound, no alarm file";
    TearDown();
    running.clear();

    AddChime();
    const double started = LocalNow();
    Start();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(alarms); }, 10000));
    IniFile ini(alarms);
    EXPECT_EQ(ini.SectionNames(), QStringList{QStringLiteral("Alarm1")});
    EXPECT_EQ(ini.ReadString(QStringLiteral("Alarm1"), QStringLiteral("Type"), {}), QStringLiteral("Hourly"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Alarm1"), QStringLiteral("Min"), -1), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Alarm1"), QStringLiteral("Enabled"), 0), 1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Alarm1"), QStringLiteral("MessageEn"), 1), 0);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Alarm1"), QStringLiteral("SoundFile"), {}),
              program + QStringLiteral("/Sounds/Chime.wav"));
    const double due = ParseDateTime(ini.ReadString(QStringLiteral("Alarm1"), QStringLiteral("DateTime"), {}));
    const double nextHour = std::floor(started * 24 + 1e-9) / 24 + kHour;
    EXPECT_NEAR(due, nextHour, 2 * kSecond) << "the next full hour";
}

TEST_F(ProgramTest, SecondCopyLeavesAtOnceAndTheFirstRunsOn)
{
    QProcess& first = Start();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(root.filePath(QStringLiteral("run/Halcymoor"))); }, 10000));
    QThread::msleep(500);
    QProcess& second = Start();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 255);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The session ends the first copy politely: it exits with code 0.
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(ProgramTest, DueAlarmIsMovedOnInTheFileWithinASecond)
{
    const double due = LocalNow() + 3 * kSecond;
    {
        QFile f(alarms);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Alarm1]\r\nDateTime=%1\r\nType=Daily\r\nWeeks=1111111\r\nid=1\r\n"
                               "Enabled=1\r\nMessageEn=1\r\nMessage=Due\r\n")
                    .arg(FormatGeneral(due, LocaleInfo::UsEnglish()))
                    .toLatin1());
    }
    Start();
    IniFile ini(alarms);
    auto stored = [&] {
        return ParseDateTime(ini.ReadString(QStringLiteral("Alarm1"), QStringLiteral("DateTime"), {}),
                             LocaleInfo::UsEnglish());
    };
    ASSERT_TRUE(WaitFor([&] { return LocalNow() > due; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return stored() > due + 0.5; }, 2000)) << "not moved on in time";
    EXPECT_NEAR(stored(), due + 1, 1e-6) << "the same time tomorrow";
    // Its message is on the screen, in the window that tools find by its name.
    auto shown = [&] {
        QProcess search;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), XServer::display);
        search.setProcessEnvironment(env);
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("^frmOnAlarm$")});
        search.waitForFinished(5000);
        return !search.readAllStandardOutput().trimmed().isEmpty();
    };
    EXPECT_TRUE(WaitFor(shown, 5000)) << "no notification window";
}

TEST_F(ProgramTest, TheDesktopClockAppearsAtTheBottomRight)
{
    Start();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(root.filePath(QStringLiteral("run/Halcymoor"))); }, 10000));
    QThread::msleep(2000);
    const QImage screen = Screenshot();
    ASSERT_FALSE(screen.isNull());
    // The empty X screen is black; the clock is the only thing drawn, in its corner.
    auto lit = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += qGray(screen.pixel(x, y)) > 40;
        return n;
    };
    EXPECT_GT(lit(screen.width() - 120, screen.height() - 30, screen.width(), screen.height()), 100);
    EXPECT_EQ(lit(0, 0, screen.width() / 2, screen.height() / 2), 0);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServer);
    return RUN_ALL_TESTS();
}
