// The real program under Xvfb with a program folder and a data folder of its own; only what a
// user would see is looked at: files, windows, exit codes.
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/ValueText.h"

#include "PrintTo.h"
#include "ToneWav.h"
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarvel;

namespace {

double LocalNow()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

// Runs an X client on the test's display and returns what it printed.
QString XClient(const QString& program, const QStringList& arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), XServer::display);
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    p.waitForFinished(15000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The message boxes a user sees: mapped top-level windows of the dialog type.
int VisibleDialogs()
{
    int n = 0;
    static const QRegularExpression windowId(QStringLiteral("^\\s+(0x[0-9a-f]+) "));
    const QStringList lines =
        XClient(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")})
            .split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = windowId.match(line);
        if (!m.hasMatch())
            continue;
        const QString id = m.captured(1);
        const bool mapped = XClient(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                                .contains(QStringLiteral("IsViewable"));
        const bool dialog =
            XClient(QStringLiteral("xprop"),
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
    QTemporaryDir root;
    QString program = root.filePath(QStringLiteral("Quarvel"));
    QString config = root.filePath(QStringLiteral("config"));
    QString data = config + QStringLiteral("/Quarvel");
    QString alarms = data + QStringLiteral("/alarms.ini");
    QString home = root.filePath(QStringLiteral("home"));
    QString lock = root.filePath(QStringLiteral("run/Halcymoor"));
    std::vector<std::unique_ptr<QProcess>> running;

    void SetUp() override
    {
        ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
        QDir(root.path()).mkpath(QStringLiteral("Quarvel"));
        QDir(root.path()).mkpath(QStringLiteral("config/Quarvel"));
        QDir(root.path()).mkpath(QStringLiteral("home"));
        QDir(root.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEL_EXE), program + QStringLiteral("/Quarvel")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLOCK_MODULE), program + QStringLiteral("/libClock.so")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SOUND_LIBRARY), program + QStringLiteral("/libSound.so")));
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
        f.write(ToneWav(8000, 1, 0)); // the program only checks that the chime is there
    }

    struct Account
    {
        bool xdgConfigHome = true; // XDG_CONFIG_HOME names `config`; else unset
        bool asNobody = false;     // an unprivileged user, for whom permissions hold
        bool keepErrors = false;   // keep standard error for the test instead of showing it
    };

    QProcess& Start() { return Start(Account{}); }
    QProcess& Start(const Account& account)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), XServer::display);
        if (account.xdgConfigHome)
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        else
            env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), root.filePath(QStringLiteral("audio.raw")));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(account.keepErrors ? QProcess::SeparateChannels
                                                    : QProcess::ForwardedErrorChannel);
        if (account.asNobody)
            p->start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), program + QStringLiteral("/Quarvel")});
        else
            p->start(program + QStringLiteral("/Quarvel"), {});
        EXPECT_TRUE(p->waitForStarted(5000));
        running.push_back(std::move(p));
        return *running.back();
    }

    // Lets the unprivileged user in: everything readable, the run folder and `owned` theirs.
    void PrepareForNobody(const QStringList& owned)
    {
        for (const QString& path : {root.path(), program})
            ::chmod(QFile::encodeName(path).constData(), 0755);
        for (const QString& file : QDir(program).entryList(QDir::Files))
            ::chmod(QFile::encodeName(program + QLatin1Char('/') + file).constData(), 0755);
        for (const QString& path : owned + QStringList{root.filePath(QStringLiteral("run"))})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }

    // Asks the program to end as a desktop session does, and expects it to end with code 0.
    static void EndsWithCodeZeroOnSigterm(QProcess& p)
    {
        ASSERT_EQ(p.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(10000)) << "still running after SIGTERM";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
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
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(lock); }, 10000));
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
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(lock); }, 10000));
    QThread::msleep(500);
    QProcess& second = Start();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 255);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The session ends the first copy politely: it exits with code 0.
    EndsWithCodeZeroOnSigterm(first);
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
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(lock); }, 10000));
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
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(own); }, 20000))
        << "no alarm file in ~/.config/Quarvel";
    QThread::msleep(1500);
    EXPECT_EQ(VisibleDialogs(), 0);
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
    ASSERT_TRUE(WaitFor([&] { return VisibleDialogs() == 1; }, 20000)) << "no report shown";
    QThread::msleep(2000);
    EXPECT_EQ(VisibleDialogs(), 1);
    EndsWithCodeZeroOnSigterm(p);
    const QStringList reports = ReportLines(p.readAllStandardError());
    ASSERT_EQ(reports.size(), 1) << reports.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(reports[0].contains(home + QStringLiteral("/.config/Quarvel")))
        << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral("Permission denied")))
        << reports[0].toStdString();
    EXPECT_FALSE(QFile::exists(program + QStringLiteral("/alarms.ini")));
}

// A broken alarm file is reported while the program starts; the report neither stops the
// program nor its exit, and the same error from two places shows one box.
TEST_F(ProgramTest, SigtermWhileAStartUpReportIsOpenEndsWithCodeZero)
{
    {
        QFile f(alarms);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Alarm1]\r\nid=1\r\nDateTime=noon\r\nType=Once\r\nEnabled=1\r\n");
    }
    QProcess& p = Start();
    ASSERT_TRUE(WaitFor([&] { return VisibleDialogs() >= 1; }, 20000)) << "no report shown";
    QThread::msleep(1000);
    EXPECT_EQ(VisibleDialogs(), 1);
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
    return RUN_ALL_TESTS();
}
