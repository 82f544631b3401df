// The settings file and the main window of the real program under Xvfb, in a home folder of
// the test's own: what the first start leaves on disk, the global alarm switch across starts,
// and the window that a click on the desktop clock brings up.
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/ValueText.h"

#include "PrintTo.h"
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>

using namespace quarvel;

namespace {

const QString kOptions = QStringLiteral("Options");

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

double LocalNow()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

class MainWindowE2ETest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString program = root.filePath(QStringLiteral("Quarvel"));
    QString home = root.filePath(QStringLiteral("home"));
    QString config = home + QStringLiteral("/.config");
    QString data = config + QStringLiteral("/Quarvel");
    QString settings = data + QStringLiteral("/Quarvel.ini");
    QString alarms = data + QStringLiteral("/alarms.ini");
    std::vector<std::unique_ptr<QProcess>> running;

    void SetUp() override
    {
        ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
        for (const QString& folder : {program, home, root.filePath(QStringLiteral("run"))})
            ASSERT_TRUE(QDir().mkpath(folder));
        QFile::setPermissions(root.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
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
        env.insert(QStringLiteral("DISPLAY"), XServer::display);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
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

    // The session ends the program: it saves and leaves with code 0.
    static void Stop(QProcess& p)
    {
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0);
    }

    bool Running() const { return QFile::exists(root.filePath(QStringLiteral("run/Halcymoor"))); }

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

    // Runs an X client against the test's server; its standard output.
    QString X(const QString& tool, const QStringList& arguments) const
    {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(tool, arguments);
        p.waitForFinished(15000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The top-level windows named exactly `name`: "id size" ("0x200010 532x363").
    QStringList WindowsNamed(const QString& name) const
    {
        QStringList windows;
        const QString quoted = QLatin1Char('"') + name + QStringLiteral("\": (");
        for (const QString& line :
             X(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")})
                 .split(QLatin1Char('\n')))
            if (line.contains(quoted))
                windows << line.trimmed().section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') +
                               line.section(QLatin1Char(')'), -1)
                                   .trimmed()
                                   .section(QLatin1Char('+'), 0, 0);
        return windows;
    }
};

} // namespace

TEST_F(MainWindowE2ETest, FirstStartWritesTheSettingsAndTheAutostartEntry)
{
    QProcess& p = Start();
    // The start-up save writes the entry after the settings file.
    const QString entry = config + QStringLiteral("/autostart/Vellamor.desktop");
    ASSERT_TRUE(WaitFor([&] { return Running() && QFile::exists(entry); }, 20000))
        << "no autostart entry";
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    EXPECT_TRUE(desktop.readAll().contains("Exec=\"" + program.toUtf8() + "/Quarvel\""));

    IniFile ini(settings);
    const QStringList keys = ini.KeyNames(kOptions);
    ASSERT_GE(keys.size(), 44) << "no " << settings.toStdString();
    // The defaults in their order; then what the start-up save adds of the calendar's.
    EXPECT_EQ(keys.front(), QStringLiteral("LClockStyle"));
    EXPECT_EQ(keys[43], QStringLiteral("IsFirstMonth"));
    EXPECT_EQ(keys.mid(44), (QStringList{QStringLiteral("CalendarX"), QStringLiteral("CalendarY"),
                                         QStringLiteral("CalendarTr")}));
    EXPECT_EQ(ini.ReadString(kOptions, QStringLiteral("Startup"), {}), QStringLiteral("1"));
    Stop(p);
    EXPECT_EQ(ini.KeyNames(kOptions), keys) << "the closing save keeps every key in its place";
}

TEST_F(MainWindowE2ETest, SwitchedOffAlarmsWaitUntilTheSwitchIsOnAgain)
{
    ASSERT_TRUE(QDir().mkpath(data));
    IniFile(settings).WriteString(kOptions, QStringLiteral("EnAlarms"), QStringLiteral("0"));
    const double due = LocalNow() + 2 * kSecond;
    {
        QFile f(alarms);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Alarm1]\r\nDateTime=%1\r\nType=Daily\r\nWeeks=1111111\r\nid=1\r\n"
                               "Enabled=1\r\nMessageEn=0\r\n")
                    .arg(FormatGeneral(due, LocaleInfo::UsEnglish()))
                    .toLatin1());
    }
    IniFile alarmFile(alarms);
    const auto stored = [&] {
        return ParseDateTime(
            alarmFile.ReadString(QStringLiteral("Alarm1"), QStringLiteral("DateTime"), {}),
            LocaleInfo::UsEnglish());
    };

    QProcess& off = Start();
    ASSERT_TRUE(WaitFor([&] { return Running(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return LocalNow() > due + 3 * kSecond; }, 10000));
    EXPECT_NEAR(stored(), due, 1e-6) << "switched off: the due alarm stays where it was";
    Stop(off);
    EXPECT_EQ(IniFile(settings).ReadString(kOptions, QStringLiteral("EnAlarms"), {}),
              QStringLiteral("0"));

    IniFile(settings).WriteString(kOptions, QStringLiteral("EnAlarms"), QStringLiteral("1"));
    Start();
    ASSERT_TRUE(WaitFor([&] { return stored() > due + 0.5; }, 10000)) << "not fired once on";
    EXPECT_NEAR(stored(), due + 1, 1e-6) << "the same time tomorrow";
}

TEST_F(MainWindowE2ETest, AClickOnTheDesktopClockShowsTheMainWindow)
{
    Start();
    ASSERT_TRUE(WaitFor([&] { return Running() && QFile::exists(settings); }, 20000));
    QThread::msleep(1500);
    // The desktop clock carries the program's name too; the main window is the 532 wide one.
    const auto mainWindows = [&] {
        return WindowsNamed(QStringLiteral("Кварвел"))
            .filter(QRegularExpression(QStringLiteral("^\\S+ 532x")));
    };
    EXPECT_TRUE(mainWindows().isEmpty()) << "hidden at start-up";
    const QStringList size = X(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")})
                                 .split(QLatin1Char(' '));
    ASSERT_EQ(size.size(), 2);
    // The desktop clock sits in the bottom right corner; its click action 0 shows the window.
    X(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QString::number(size[0].toInt() - 40),
       QString::number(size[1].toInt() - 12), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(WaitFor([&] { return mainWindows().size() == 1; }, 5000))
        << "no window named exactly Кварвел and 532 wide: "
        << WindowsNamed(QStringLiteral("Кварвел")).join(QLatin1String(", ")).toStdString();

    // It carries the program's icon in every size, for panels and task switchers.
    const QString id = mainWindows().front().section(QLatin1Char(' '), 0, 0);
    const QString icons =
        X(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_ICON")});
    for (int edge : {16, 32, 48, 64, 128})
        EXPECT_TRUE(icons.contains(QStringLiteral("Icon (%1 x %1)").arg(edge))) << edge;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServer);
    return RUN_ALL_TESTS();
}
