// SPDX-License-Identifier: GPL-3.0-or-later
// The program installed as a distribution installs it (cmake --install into a DESTDIR), and
// started from there under Xvfb with a fresh home.
#include "base/IniFile.h"

#include "Installed.h"
#include "PrintTo.h"
#include "ProgramRun.h"
#include "RunTests.h"
#include "XvfbServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QImage>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <signal.h>

using namespace quarvel;

namespace {

const QString kAppId = QStringLiteral("example.quarvel.Quarvel");

class InstallTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dest = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dest->isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), s_dest->path());
        const ToolResult install = RunTool(QStringLiteral(CMAKE_COMMAND),
                                           {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                            QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                           env);
        ASSERT_EQ(install.code, 0) << install.err.toStdString();
    }
    static void TearDownTestSuite() { s_dest.reset(); }

    static QString Usr(const QString& relative)
    {
        return s_dest->path() + QStringLiteral("/usr/") + relative;
    }

    static inline std::unique_ptr<QTemporaryDir> s_dest;
};

// The command's completion where bash-completion looks for it (its pkg-config completionsdir, else
// its usual folder), loaded into a bare bash and driven as bash drives it on Tab.
TEST_F(InstallTest, BashCompletesTheCommandsVerbsAndTheirOptions)
{
    const ToolResult dir =
        RunTool(QStringLiteral("pkg-config"),
                {QStringLiteral("--variable=completionsdir"), QStringLiteral("bash-completion")});
    QString completions = dir.out.trimmed();
    if (dir.code != 0 || completions.isEmpty())
        completions = QStringLiteral("/usr/share/bash-completion/completions");
    ASSERT_TRUE(completions.startsWith(QStringLiteral("/usr/"))) << completions.toStdString();
    const QString file = Usr(completions.mid(5) + QStringLiteral("/quarvel"));
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();

    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    ASSERT_TRUE(QFile(files.filePath(QStringLiteral("alarms.ics"))).open(QIODevice::WriteOnly));
    const struct
    {
        const char* line; // what was typed before Tab, up to the word completed
        QStringList offered;
    } cases[] = {
        {"quarvel ",
         {"--add", "--disable", "--enable", "--export", "--help", "--import", "--list", "--next",
          "--remove", "--snooze", "--stop", "--version"}},
        {"quarvel --l", {"--list"}},
        {"quarvel --e", {"--enable", "--export"}},
        {"quarvel --list --", {"--json"}},
        {"quarvel --add 07:30 --",
         {"--annually", "--daily", "--hourly", "--message", "--monthly", "--once", "--regular",
          "--sound", "--weekly"}},
        {"quarvel --add 07:30 --weekly ", {"1", "2", "3", "4", "5", "6", "7"}},
        {"quarvel --remove ", {}},
        {"quarvel --stop ", {}},
        {"quarvel --import al", {"alarms.ics"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The line split into words as bash does, the last one (maybe empty) being completed.
        const QString script = QStringLiteral("source \"$1\" || exit 9\n"
                                              "complete -p quarvel >/dev/null || exit 8\n"
                                              "COMP_LINE=$2; COMP_POINT=${#COMP_LINE}\n"
                                              "read -ra COMP_WORDS <<<\"$COMP_LINE\"\n"
                                              "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
                                              "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                              "_quarvel quarvel \"${COMP_WORDS[COMP_CWORD]}\" "
                                              "\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
                                              "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n");
        QProcess bash;
        bash.setWorkingDirectory(files.path());
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
                    script, QStringLiteral("bash"), file, QString::fromUtf8(c.line)});
        ASSERT_TRUE(bash.waitForFinished(10000));
        EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
        const QStringList offered =
            QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(offered, c.offered) << offered.join(u' ').toStdString();
    }
}

TEST_F(InstallTest, DesktopEntryAndMetainfoValidate)
{
    const QString entry =
        Usr(QStringLiteral("share/applications/") + kAppId + QStringLiteral(".desktop"));
    const QString metainfo =
        Usr(QStringLiteral("share/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"));
    struct Check
    {
        QString tool;
        QStringList arguments;
    };
    const Check checks[] = {
        {QStringLiteral("desktop-file-validate"), {entry}},
        {QStringLiteral("appstreamcli"),
         {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo}},
    };
    for (const Check& check : checks) {
        SCOPED_TRACE(check.tool.toStdString());
        const ToolResult result = RunTool(check.tool, check.arguments);
        EXPECT_EQ(result.code, 0) << result.out.toStdString() << result.err.toStdString();
    }
    EXPECT_EQ(RunTool(QStringLiteral("desktop-file-validate"), {entry}).out, QString());

    // The launcher starts the installed command and shows the installed icon.
    const QStringList command = DesktopValue(entry, QStringLiteral("Exec")).split(u' ');
    EXPECT_TRUE(QFileInfo(Usr(QStringLiteral("bin/") + command.front())).isExecutable())
        << command.join(u' ').toStdString();
    // The launcher's start shows the main window; the session's start, without it, does not.
    EXPECT_EQ(command.mid(1), QStringList{QStringLiteral("--show")});
    EXPECT_EQ(DesktopValue(entry, QStringLiteral("Icon")), kAppId);
    EXPECT_EQ(DesktopValue(entry, QStringLiteral("Categories")), QStringLiteral("Utility;Clock;"));
    EXPECT_EQ(DesktopValue(entry, QStringLiteral("Name[ru]")), QStringLiteral("Кварвел"));
    QFile meta(metainfo);
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    EXPECT_TRUE(meta.readAll().contains(
        QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>")
            .arg(kAppId)
            .toUtf8()));
}

// The licence where Debian and software centres read it: the machine-readable copyright file and
// the AppStream metadata.
TEST_F(InstallTest, CopyrightAndMetainfoNameTheLicence)
{
    EXPECT_EQ(LicenceGaps(Usr(QStringLiteral("."))), QStringList());
}

// The polkit action the wake helper asks for lies where polkitd reads actions, under the id the
// installed helper asks about, and allows waking the computer to the user at the seat alone.
TEST_F(InstallTest, WakeActionAllowsOnlyTheActiveLocalSession)
{
    QFile policy(
        Usr(QStringLiteral("share/polkit-1/actions/") + kAppId + QStringLiteral(".policy")));
    ASSERT_TRUE(policy.open(QIODevice::ReadOnly)) << policy.fileName().toStdString();
    QXmlStreamReader xml(&policy);
    QString action;
    QMap<QString, QString> defaults;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"action")
            action = xml.attributes().value(QStringLiteral("id")).toString();
        else if (xml.name().startsWith(u"allow_"))
            defaults.insert(xml.name().toString(), xml.readElementText());
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(action, kAppId + QStringLiteral(".wake"));
    const QMap<QString, QString> expected = {
        {QStringLiteral("allow_any"), QStringLiteral("no")},
        {QStringLiteral("allow_inactive"), QStringLiteral("no")},
        {QStringLiteral("allow_active"), QStringLiteral("yes")}};
    EXPECT_EQ(defaults, expected);
    QFile helper(Usr(QStringLiteral("lib/quarvel/quarvel-wake")));
    ASSERT_TRUE(helper.open(QIODevice::ReadOnly));
    EXPECT_TRUE(helper.readAll().contains(action.toUtf8() + '\0'))
        << "the helper asks about another action";
}

TEST_F(InstallTest, EveryHicolorSizeIsTheSizeItClaims)
{
    const QString hicolor = Usr(QStringLiteral("share/icons/hicolor"));
    QStringList found;
    QDirIterator it(hicolor, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(hicolor).relativeFilePath(it.next()));
    found.sort();
    QStringList expected;
    for (int size : {128, 16, 24, 256, 32, 48, 64})
        expected.append(QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(kAppId));
    expected.append(QStringLiteral("scalable/apps/%1.svg").arg(kAppId));
    ASSERT_EQ(found, expected);

    for (const QString& file : expected.mid(0, expected.size() - 1)) {
        SCOPED_TRACE(file.toStdString());
        const int size = file.section(u'x', 0, 0).toInt();
        const QImage icon(hicolor + u'/' + file);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
        // Drawn, not empty: a transparent corner and an opaque middle.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
    // The scalable icon is vectors, not a picture wrapped in SVG.
    QFile svg(hicolor + u'/' + expected.last());
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains("viewBox=\"0 0 48 48\""));
    EXPECT_TRUE(text.contains("<path"));
    EXPECT_FALSE(text.contains("<image"));
}

// A fresh account starts the installed command: it finds its skins and sounds in share/quarvel,
// shows the Gold clock, makes its data folder under ~/.config, and its autostart entry names
// the installed command.
TEST_F(InstallTest, InstalledProgramFindsItsDataAndWritesItsDataFolder)
{
    ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
    ProgramRun run(XServer::display);
    ASSERT_NO_FATAL_FAILURE(run.Prepare());
    ProgramRun::Launch launch = run.DefaultLaunch();
    launch.environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    launch.channels = QProcess::SeparateChannels;
    launch.program = Usr(QStringLiteral("bin/quarvel"));
    // Left by a copy that ran from a build folder before.
    const QString autostart = run.Home() + QStringLiteral("/.config/autostart/Vellamor.desktop");
    ProgramRun::WriteFile(autostart, "[Desktop Entry]\nType=Application\nName=Кварвел\n"
                                     "Exec=\"/home/user/quarvel/build/Quarvel/Quarvel\"\n");
    QProcess& p = run.Start(launch);

    const QString alarms = run.Home() + QStringLiteral("/.config/Quarvel/alarms.ini");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(alarms); }, 20000)) << "no data folder";
    EXPECT_EQ(IniFile(alarms).ReadString(QStringLiteral("Alarm1"), QStringLiteral("SoundFile"), {}),
              Usr(QStringLiteral("share/quarvel/Sounds/Chime.wav")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return GoldPixelsInTheClockCorner(run.Grab(QStringLiteral("root"))) > 300; }, 10000))
        << "the clock does not show the Gold skin";
    const QString entry =
        Usr(QStringLiteral("share/applications/") + kAppId + QStringLiteral(".desktop"));
    EXPECT_TRUE(WindowClasses(run).contains(DesktopValue(entry, QStringLiteral("StartupWMClass"))))
        << WindowClasses(run).join(u' ').toStdString();
    // Start-up saves the settings, and with them the session's entry, which now names the
    // installed command.
    const QString command = u'"' + Usr(QStringLiteral("bin/quarvel")) + u'"';
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return DesktopValue(autostart, QStringLiteral("Exec")) == command; }, 10000))
        << DesktopValue(autostart, QStringLiteral("Exec")).toStdString();

    ASSERT_TRUE(ProgramRun::Terminate(p));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(ReportLines(QString::fromUtf8(p.readAllStandardError())), QStringList());
}

// The installed calendar skins: a click on the clock (set to show the calendar) opens the
// calendar in its Vista2 skin, a picture of 262 by 240, instead of a report of a missing skin.
TEST_F(InstallTest, InstalledCalendarShowsItsSkin)
{
    ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
    ProgramRun run(XServer::display);
    ASSERT_NO_FATAL_FAILURE(run.Prepare());
    ProgramRun::WriteFile(run.Settings(), "[Options]\r\nClick=5\r\n");
    ProgramRun::Launch launch = run.DefaultLaunch();
    launch.program = Usr(QStringLiteral("bin/quarvel"));
    run.Start(launch);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return GoldPixelsInTheClockCorner(run.Grab(QStringLiteral("root"))) > 300; }, 20000));
    const QSize screen = run.Grab(QStringLiteral("root")).size();
    run.Tool(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QString::number(screen.width() - 60),
              QString::number(screen.height() - 30), QStringLiteral("click"), QStringLiteral("1")});
    QString calendar;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            calendar = run.ToolText(QStringLiteral("xwininfo"),
                                    {QStringLiteral("-root"), QStringLiteral("-children")})
                           .split(u'\n')
                           .filter(QStringLiteral("\"Calendar"))
                           .join(u'\n');
            return !calendar.isEmpty();
        },
        10000))
        << "no calendar window";
    EXPECT_TRUE(calendar.contains(QStringLiteral(" 262x240+"))) << calendar.toStdString();
    EXPECT_FALSE(run.ToolText(QStringLiteral("xwininfo"),
                              {QStringLiteral("-root"), QStringLiteral("-children")})
                     .contains(QStringLiteral("\"Error")))
        << "a report was opened";
}

// The windows' icon, the tray icon and the icon theme's pictures are one picture at each size.
TEST_F(InstallTest, WindowAndTrayIconsAreTheInstalledIcon)
{
    ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
    ProgramRun run(XServer::display);
    ASSERT_NO_FATAL_FAILURE(run.Prepare());
    ProgramRun::Launch launch = run.DefaultLaunch();
    launch.program = Usr(QStringLiteral("bin/quarvel"));
    run.Start(launch);
    std::vector<QImage> icons;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            icons = WindowIcons(run, QStringLiteral("quarvel"));
            return !icons.empty();
        },
        20000))
        << "no window with an icon";
    const auto installed = [&](int size) {
        return QImage(Usr(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + kAppId +
                          QStringLiteral(".png")))
            .convertToFormat(QImage::Format_ARGB32);
    };
    QList<int> sizes;
    for (const QImage& icon : icons) {
        sizes.append(icon.width());
        EXPECT_TRUE(icon == installed(icon.width())) << "window icon " << icon.width();
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (QList<int>{16, 24, 32, 48, 64, 128, 256}));
    EXPECT_TRUE(
        QImage(QStringLiteral(":/art/app/tray_16.png")).convertToFormat(QImage::Format_ARGB32) ==
        installed(16))
        << "tray icon";
}

// A copied program folder without its data, and nothing installed beside it: the program says
// which folders it looked in, and the clock has no skin to show.
TEST_F(InstallTest, ProgramWithoutItsDataSaysWhereItLooked)
{
    ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
    ProgramRun run(XServer::display);
    ASSERT_NO_FATAL_FAILURE(run.Prepare());
    ASSERT_TRUE(QFile::remove(run.ProgramFolder() + QStringLiteral("/TimeZones.ini")));
    ProgramRun::Launch launch = run.DefaultLaunch();
    launch.channels = QProcess::SeparateChannels;
    QProcess& p = run.Start(launch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(run.Lock()); }, 20000));
    QThread::msleep(3000); // a clock that must not come: time enough for one to show
    EXPECT_EQ(GoldPixelsInTheClockCorner(run.Grab(QStringLiteral("root"))), 0);
    ASSERT_TRUE(ProgramRun::Terminate(p));

    const QStringList reports = ReportLines(QString::fromUtf8(p.readAllStandardError()));
    ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
    const QString installed =
        QDir::cleanPath(run.ProgramFolder() + u'/' + QStringLiteral(QUARVEL_DATA_FROM_PROGRAM));
    EXPECT_TRUE(reports[0].contains(QStringLiteral("«%1»").arg(run.ProgramFolder())))
        << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral("«%1»").arg(installed)))
        << reports[0].toStdString();
}

} // namespace

// The program started by `gio launch`, as a desktop's launcher and its session start it: found by
// its windows, since gio lets it go; ended with the test.
class Launched final
{
public:
    // `bin`: where the installed command is.
    Launched(const ProgramRun& run, QProcessEnvironment environment, const QString& bin)
        : m_run(run), m_environment(std::move(environment))
    {
        // The installed entry names the command, which the launcher looks up on PATH.
        m_environment.insert(QStringLiteral("PATH"),
                             bin + u':' + m_environment.value(QStringLiteral("PATH")));
        // No session bus: gio would announce the start there.
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                             QStringLiteral("unix:path=/nonexistent/quarvel-test-bus"));
    }
    ~Launched() { Stop(); }
    Launched(const Launched&) = delete;
    Launched& operator=(const Launched&) = delete;

    ToolResult Launch(const QString& entry) const
    {
        return RunTool(QStringLiteral("gio"), {QStringLiteral("launch"), entry}, m_environment,
                       20000);
    }
    // The shown main window ("Кварвел", 532 pixels wide), or empty.
    QString MainWindow() const
    {
        const QStringList shown =
            m_run
                .ToolText(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral("^Кварвел$")})
                .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& window : shown)
            if (m_run
                    .ToolText(QStringLiteral("xdotool"),
                              {QStringLiteral("getwindowgeometry"), window})
                    .contains(QStringLiteral("Geometry: 532x")))
                return window;
        return {};
    }
    // The copy that shows the clock or the main window, asked to end as a session ends it.
    void Stop()
    {
        const QStringList shown = m_run
                                      .ToolText(QStringLiteral("xdotool"),
                                                {QStringLiteral("search"), QStringLiteral("--name"),
                                                 QStringLiteral("^Кварвел$")})
                                      .split(u'\n', Qt::SkipEmptyParts);
        QSet<qint64> pids;
        for (const QString& window : shown)
            if (const qint64 pid = m_run
                                       .ToolText(QStringLiteral("xdotool"),
                                                 {QStringLiteral("getwindowpid"), window})
                                       .toLongLong();
                pid > 0)
                pids.insert(pid);
        for (const qint64 pid : pids) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, 10000))
                << "the launched copy did not end";
        }
    }

private:
    const ProgramRun& m_run;
    QProcessEnvironment m_environment;
};

// The applications menu's entry shows the main window of a fresh account's first start and of a
// second start; the session's autostart entry starts the program hidden, with its clock.
TEST_F(InstallTest, TheLauncherShowsTheMainWindowAndTheSessionStartDoesNot)
{
    ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        << "gio is not installed (deps.sh --tests installs it)";
    ProgramRun run(XServer::display);
    ASSERT_NO_FATAL_FAILURE(run.Prepare());
    QProcessEnvironment environment = run.Environment();
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    const QString entry =
        Usr(QStringLiteral("share/applications/") + kAppId + QStringLiteral(".desktop"));
    const QString autostart = run.Home() + QStringLiteral("/.config/autostart/Vellamor.desktop");
    Launched launched(run, environment, Usr(QStringLiteral("bin")));

    ToolResult result = launched.Launch(entry);
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launched.MainWindow().isEmpty(); }, 20000))
        << "the first start from the launcher shows no main window";
    // The program writes the session's entry at start-up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(autostart); }, 10000));
    EXPECT_EQ(DesktopValue(autostart, QStringLiteral("TryExec")),
              Usr(QStringLiteral("bin/quarvel")));
    launched.Stop();

    result = launched.Launch(autostart);
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return GoldPixelsInTheClockCorner(run.Grab(QStringLiteral("root"))) > 300; }, 20000))
        << "the session's start shows no clock";
    EXPECT_FALSE(QTest::qWaitFor([&] { return !launched.MainWindow().isEmpty(); }, 2000))
        << "the session's start shows the main window";

    result = launched.Launch(entry);
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launched.MainWindow().isEmpty(); }, 10000))
        << "a second start from the launcher shows no main window";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServer);
    return RunTests();
}
