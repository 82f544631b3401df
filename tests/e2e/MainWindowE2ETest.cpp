// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file and the main window of the real program under Xvfb, in a home folder of
// the test's own: what the first start leaves on disk, the global alarm switch across starts,
// the window that a click on the desktop clock brings up with its alarm list, the second time
// zone on the desktop clock, and the windows of a Russian session.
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
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <utility>

using namespace quarvel;

namespace {

const QString kOptions = QStringLiteral("Options");

class MainWindowE2ETest : public ::testing::Test
{
protected:
    ProgramRun run{XServer::display};
    QString config = run.Config();
    QString data = run.Data();
    QString settings = run.Settings();
    QString alarms = run.Alarms();

    void SetUp() override
    {
        ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
        ASSERT_NO_FATAL_FAILURE(run.Prepare());
    }

    QProcess& Start() { return run.Start(); }

    // The session ends the program: it saves and leaves with code 0.
    static void Stop(QProcess& p)
    {
        ASSERT_TRUE(ProgramRun::Terminate(p));
        EXPECT_EQ(p.exitCode(), 0);
    }

    bool Running() const { return QFile::exists(run.Lock()); }

    // Runs an X client against the test's server; its standard output.
    QString X(const QString& tool, const QStringList& arguments) const
    {
        return run.ToolText(tool, arguments);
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
    // The main window is the 532 wide one; the desktop clock carries the program's name too.
    QStringList MainWindows() const
    {
        return WindowsNamed(QStringLiteral("Кварвел"))
            .filter(QRegularExpression(QStringLiteral("^\\S+ 532x")));
    }
    // The desktop clock: neither the main window nor Qt's 1x1 helper window.
    QStringList ClockWindows() const
    {
        return WindowsNamed(QStringLiteral("Кварвел"))
            .filter(QRegularExpression(QStringLiteral("^\\S+ (?!532x)(?!1x1$)")));
    }
    // The desktop clock once it is drawn, so that a click finds it; null when it is not.
    QImage DrawnClock() const
    {
        const QStringList clocks = ClockWindows();
        return clocks.isEmpty() ? QImage()
                                : run.DrawnGrab(clocks.front().section(QLatin1Char(' '), 0, 0));
    }
    // A click on the desktop clock in the bottom right corner (click action 0); the id of the
    // main window it brought up, empty when none came.
    QString ClickTheDesktopClock() const
    {
        const QStringList size =
            X(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")})
                .split(QLatin1Char(' '));
        if (size.size() != 2)
            return {};
        X(QStringLiteral("xdotool"),
          {QStringLiteral("mousemove"), QString::number(size[0].toInt() - 40),
           QString::number(size[1].toInt() - 12), QStringLiteral("click"), QStringLiteral("1")});
        if (!QTest::qWaitFor([&] { return MainWindows().size() == 1; }, 5000))
            return {};
        return MainWindows().front().section(QLatin1Char(' '), 0, 0);
    }
    // Starts the program on `settingsLines` and `alarmLines` and waits until it runs and its
    // desktop clock is drawn.
    QProcess& StartWith(const QByteArray& settingsLines, const QByteArray& alarmLines)
    {
        ProgramRun::WriteFile(settings, "[Options]\r\n" + settingsLines);
        ProgramRun::WriteFile(alarms, alarmLines);
        QProcess& p = Start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Running() && !ClockWindows().isEmpty(); }, 20000));
        EXPECT_FALSE(DrawnClock().isNull()) << "the desktop clock was not drawn";
        return p;
    }
};

// The rows of `a` in which it differs from `b` (same size), top and bottom; {-1, -1} for none.
std::pair<int, int> DifferingRows(const QImage& a, const QImage& b)
{
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

} // namespace

TEST_F(MainWindowE2ETest, FirstStartWritesTheSettingsAndTheAutostartEntry)
{
    QProcess& p = Start();
    // The start-up save writes the entry after the settings file.
    const QString entry = config + QStringLiteral("/autostart/Vellamor.desktop");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Running() && QFile::exists(entry); }, 20000))
        << "no autostart entry";
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        desktop.readAll().contains("Exec=\"" + run.ProgramFolder().toUtf8() + "/Quarvel\""));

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return Running(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return LocalNow() > due + 3 * kSecond; }, 10000));
    EXPECT_NEAR(stored(), due, 1e-6) << "switched off: the due alarm stays where it was";
    Stop(off);
    EXPECT_EQ(IniFile(settings).ReadString(kOptions, QStringLiteral("EnAlarms"), {}),
              QStringLiteral("0"));

    IniFile(settings).WriteString(kOptions, QStringLiteral("EnAlarms"), QStringLiteral("1"));
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored() > due + 0.5; }, 10000))
        << "not fired once on";
    EXPECT_NEAR(stored(), due + 1, 1e-6) << "the same time tomorrow";
}

TEST_F(MainWindowE2ETest, AClickOnTheDesktopClockShowsTheMainWindow)
{
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Running() && QFile::exists(settings); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !DrawnClock().isNull(); }, 20000))
        << "no desktop clock";
    const auto mainWindows = [&] { return MainWindows(); };
    EXPECT_TRUE(mainWindows().isEmpty()) << "hidden at start-up";
    const QStringList size = X(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")})
                                 .split(QLatin1Char(' '));
    ASSERT_EQ(size.size(), 2);
    // The desktop clock sits in the bottom right corner; its click action 0 shows the window.
    X(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QString::number(size[0].toInt() - 40),
       QString::number(size[1].toInt() - 12), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindows().size() == 1; }, 5000))
        << "no window named exactly Кварвел and 532 wide: "
        << WindowsNamed(QStringLiteral("Кварвел")).join(QLatin1String(", ")).toStdString();

    // It carries the program's icon in every size, for panels and task switchers.
    const QString id = mainWindows().front().section(QLatin1Char(' '), 0, 0);
    const QString icons =
        X(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_ICON")});
    for (int edge : {16, 32, 48, 64, 128})
        EXPECT_TRUE(icons.contains(QStringLiteral("Icon (%1 x %1)").arg(edge))) << edge;
}

TEST_F(MainWindowE2ETest, TheMainWindowListsTheAlarmsOfTheAlarmFile)
{
    // The alarm page comes up first; the alarms are due tomorrow, so nothing fires meanwhile.
    const QByteArray options = "ActivePage=3\r\nStartup=0\r\n";
    QByteArray three;
    for (int id : {1, 2, 3})
        three += QStringLiteral("[Alarm%1]\r\nid=%1\r\nType=Once\r\nEnabled=1\r\nMessageEn=1\r\n"
                                "Message=Alarm number %1\r\nDateTime=%2\r\n")
                     .arg(id)
                     .arg(FormatGeneral(LocalNow() + 1 + id * kHour, LocaleInfo::UsEnglish()))
                     .toUtf8();
    QImage shown[2];
    for (int pass = 0; pass < 2; ++pass) {
        // An empty file, not a missing one: a first start would add its hourly chime.
        QProcess& p = StartWith(options, pass == 0 ? QByteArray() : three);
        const QString id = ClickTheDesktopClock();
        ASSERT_FALSE(id.isEmpty()) << "no main window";
        shown[pass] = run.DrawnGrab(id);
        ASSERT_FALSE(shown[pass].isNull()) << "no screenshot";
        Stop(p);
    }
    ASSERT_EQ(shown[0].size(), shown[1].size());
    // The three rows differ from an empty list, and nothing else does.
    const auto [top, bottom] = DifferingRows(shown[0], shown[1]);
    ASSERT_GE(top, 0) << "the alarms are not listed";
    EXPECT_GT(top, 65) << "only the list below the switch bar changes";
    EXPECT_GE(bottom - top, 2 * 18) << "three rows of 18 pixels";
    EXPECT_LT(bottom - top, 5 * 18) << "and no more";
}

TEST_F(MainWindowE2ETest, TheDesktopClockShowsTheChosenZonesCaption)
{
    // The zone page takes the stored zone's offset from the table and the start-up save
    // writes it, so the stale GMT goes before the desktop clock reads it.
    ProgramRun::WriteFile(run.ProgramFolder() + QStringLiteral("/TimeZones.ini"),
                          "[Kabul]\r\nGMT=+04:30\r\nGmtSummer=4.5\r\nGmtWinter=4.5\r\n"
                          "[Tokyo]\r\nGMT=+09:00\r\nGmtSummer=9\r\nGmtWinter=9\r\n");
    // Only the time on the clock, so that the zone's line is all that can add to it.
    const QByteArray plain = "ShowDate=0\r\nWeekShow=0\r\nStartup=0\r\nShowZDate=0\r\n"
                             "Prefix=ZANZIBAR-TOKYO-LONDON\r\nItemZone=1\r\nGMT=3\r\n";
    QSize size[2];
    for (int pass = 0; pass < 2; ++pass) {
        QProcess& p = StartWith(plain + (pass == 0 ? "ShowZone=0\r\n" : "ShowZone=1\r\n"), {});
        const QStringList clocks = ClockWindows();
        ASSERT_EQ(clocks.size(), 1) << clocks.join(QLatin1String(", ")).toStdString();
        const QImage face = run.Grab(clocks.front().section(QLatin1Char(' '), 0, 0));
        ASSERT_FALSE(face.isNull()) << "no screenshot";
        size[pass] = face.size();
        Stop(p);
        // The start-up save keeps the zone as the page holds it.
        EXPECT_EQ(IniFile(settings).ReadString(kOptions, QStringLiteral("Prefix"), {}),
                  QStringLiteral("ZANZIBAR-TOKYO-LONDON"));
        EXPECT_EQ(IniFile(settings).ReadString(kOptions, QStringLiteral("ShowZone"), {}),
                  QString::number(pass));
        EXPECT_EQ(IniFile(settings).ReadString(kOptions, QStringLiteral("GMT"), {}),
                  QStringLiteral("9"));
    }
    EXPECT_GT(size[1].height(), size[0].height()) << "a line for the zone";
    EXPECT_GT(size[1].width(), size[0].width()) << "as wide as its long caption";
}

// ---- under a Russian desktop ------------------------------------------------------------------

class RussianDesktopE2ETest : public MainWindowE2ETest
{
protected:
    // Starts the program as a Russian session does.
    QProcess& StartRussian(const QByteArray& settingsLines, const QByteArray& alarmLines)
    {
        ProgramRun::WriteFile(settings, "[Options]\r\n" + settingsLines);
        if (!alarmLines.isNull())
            ProgramRun::WriteFile(alarms, alarmLines);
        ProgramRun::Launch launch = run.DefaultLaunch();
        launch.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
        launch.environment.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
        QProcess& p = run.Start(launch);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Running() && !ClockWindows().isEmpty(); }, 20000));
        EXPECT_FALSE(DrawnClock().isNull()) << "the desktop clock was not drawn";
        return p;
    }
    // The mapped dialog windows: their ids.
    QStringList Dialogs() const
    {
        QStringList ids;
        static const QRegularExpression windowId(QStringLiteral("^\\s+(0x[0-9a-f]+) "));
        for (const QString& line :
             X(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")})
                 .split(QLatin1Char('\n'))) {
            const QString id = windowId.match(line).captured(1);
            if (!id.isEmpty() &&
                X(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                    .contains(QStringLiteral("IsViewable")) &&
                X(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                    .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")))
                ids << id;
        }
        return ids;
    }
    QString Title(const QString& id) const
    {
        return X(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("-notype"),
                                           QStringLiteral("_NET_WM_NAME")});
    }
    // Keeps a picture for the documentation when QUARVEL_SCREENSHOTS names a folder.
    static void Keep(const QImage& image, const QString& name)
    {
        if (const QString folder = qEnvironmentVariable("QUARVEL_SCREENSHOTS"); !folder.isEmpty()) {
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name)) << name.toStdString();
        }
    }
};

// A first start with the alarm page in front shows the hourly chime; Qt adds nothing to a
// title, so the delete question is titled "Удалить" and nothing more.
TEST_F(RussianDesktopE2ETest, FirstStartListsTheChimeAndTheDeleteQuestionIsTitledExactly)
{
    ProgramRun::WriteFile(run.ProgramFolder() + QStringLiteral("/Sounds/Chime.wav"),
                          ToneWav(8000, 1, 0));
    StartRussian("ActivePage=3\r\nStartup=0\r\n", QByteArray());
    const QString id = ClickTheDesktopClock();
    ASSERT_FALSE(id.isEmpty()) << "no main window";
    EXPECT_EQ(Title(id), QStringLiteral("_NET_WM_NAME = \"Кварвел\""));
    Keep(run.DrawnGrab(id), QStringLiteral("alarm-list-ru.png"));
    // A click on the list below its one row gives it the focus; Down selects the row.
    X(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("200"),
       QStringLiteral("285"), QStringLiteral("click"), QStringLiteral("1")});
    for (const char* key : {"Down", "Delete"}) {
        X(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)});
        QThread::msleep(300);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dialogs().size() == 1; }, 5000)) << "no question";
    const QString box = Dialogs().front();
    EXPECT_EQ(Title(box), QStringLiteral("_NET_WM_NAME = \"Удалить\""));
    Keep(run.DrawnGrab(box), QStringLiteral("question-box-ru.png"));
    X(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return Dialogs().isEmpty(); }, 5000));
    EXPECT_TRUE(IniFile(alarms).SectionExists(QStringLiteral("Alarm1"))) << "answered No";
}

// A fired alarm's window in a Russian session, for the documentation; its caption's fit is
// checked where the window is made.
TEST_F(RussianDesktopE2ETest, TheNotificationWindowComesUp)
{
    // UTF-8 with its byte-order mark, as the program writes a file beyond Windows-1251.
    const QByteArray soon =
        "\xEF\xBB\xBF" +
        QStringLiteral("[Alarm1]\r\nid=1\r\nType=Once\r\nEnabled=1\r\nMessageEn=1\r\n"
                       "Message=Позвонить маме\r\nDateTime=%1\r\n")
            .arg(FormatGeneral(LocalNow() + 3 * kSecond, LocaleInfo::UsEnglish()))
            .toUtf8();
    StartRussian("Startup=0\r\n", soon);
    // Found by its class instance; people read the caption as its title.
    const auto find = [&] {
        return X(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--classname"), QStringLiteral("^frmOnAlarm$")})
            .section(QLatin1Char('\n'), 0, 0);
    };
    QString window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = find()).isEmpty(); }, 10000));
    EXPECT_TRUE(X(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window})
                    .startsWith(QStringLiteral("Будильник ")));
    EXPECT_TRUE(X(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window})
                    .contains(QStringLiteral("Geometry: 363x251")));
    Keep(run.DrawnGrab(window), QStringLiteral("notification-ru.png"));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServer);
    return RunTests();
}
