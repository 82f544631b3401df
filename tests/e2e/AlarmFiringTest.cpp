// SPDX-License-Identifier: GPL-3.0-or-later
// A fired alarm as the user meets it: the real program under Xvfb, with SDL's disk output, a
// mock logind on a private system bus, and a script that records how it was started. Only
// what can be seen from outside is looked at: X windows and their pixels, files, D-Bus calls.
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/ValueText.h"

#include "MockLogind.h"
#include "PrintTo.h"
#include "ProgramRun.h"
#include "RunEvents.h"
#include "RunTests.h"
#include "ToneWav.h"
#include "XvfbServer.h"

#include <QRegularExpression>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>

using namespace quarvel;

namespace {

class AlarmFiringTest : public ::testing::Test
{
protected:
    ProgramRun run{XServer::display};
    QString alarms = run.Alarms();
    QString audio = run.Audio();
    QString tone = run.Path(QStringLiteral("tone.wav"));
    QString recorder = run.Path(QStringLiteral("record.sh"));
    QString record = run.Path(QStringLiteral("arguments.txt"));
    MockLogind logind;

    void SetUp() override
    {
        ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
        ASSERT_NO_FATAL_FAILURE(run.Prepare());
        ASSERT_NO_FATAL_FAILURE(ProgramRun::WriteFile(tone, ToneWav(22050, 0.5, 12000)));
        QFile script(recorder);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.toUtf8() +
                     ".part\"\n"
                     "mv \"" +
                     record.toUtf8() + ".part\" \"" + record.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        // A private system bus with dbusmock's logind on it; the program gets only this bus.
        ASSERT_NO_FATAL_FAILURE(logind.Start(run.Root(), QStringLiteral("alarm-firing-bus")));
    }

    void TearDown() override
    {
        run.StopAll();
        logind.Stop();
    }

    void WriteAlarm(const QString& body) { ProgramRun::WriteFile(alarms, body.toUtf8()); }
    // A one-shot alarm due at `due`; `extra` adds keys ("Key=Value\r\n...").
    void WriteOneShot(double due, const QString& extra)
    {
        WriteAlarm(QStringLiteral("[Alarm1]\r\nid=1\r\nType=Once\r\nEnabled=1\r\nDateTime=%1\r\n"
                                  "Icon=5\r\n")
                       .arg(FormatGeneral(due, LocaleInfo::UsEnglish())) +
                   extra);
    }

    // The program on the private system bus only, with its standard channels shown.
    QProcess& Start()
    {
        ProgramRun::Launch launch = run.DefaultLaunch();
        launch.environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), logind.Address());
        launch.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        launch.environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        launch.channels = QProcess::ForwardedChannels;
        return run.Start(launch);
    }

    QString X(const QString& tool, const QStringList& arguments) const
    {
        return run.ToolText(tool, arguments);
    }
    // The id of the shown window whose class instance is exactly "frmOnAlarm", or empty.
    QString NotificationWindow() const
    {
        return X(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--classname"), QStringLiteral("^frmOnAlarm$")})
            .section(QLatin1Char('\n'), 0, 0);
    }
    // The notification `window` did not take the keyboard; once the user moves there, Enter
    // closes it (after the short guard against keys meant for another window, hence the
    // repeated key). False, with a failure, when either is not so.
    bool EnterClosesOnceFocused(const QString& window) const
    {
        EXPECT_NE(
            X(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")}),
            window)
            << "the notification window took the keyboard";
        X(QStringLiteral("xdotool"),
          {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        return QTest::qWaitFor(
            [&] {
                X(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
                return NotificationWindow().isEmpty();
            },
            5000);
    }
    // What `window` shows once drawn; null when it is not.
    QImage Picture(const QString& window) const { return run.DrawnGrab(window); }
    // Text lines in the message area: runs of rows holding dark pixels.
    static int TextLines(const QImage& window)
    {
        const QRect memo(62, 41, 279, 145);
        int lines = 0;
        bool inLine = false;
        for (int y = memo.top(); y <= memo.bottom(); ++y) {
            bool dark = false;
            for (int x = memo.left(); x <= memo.right() && !dark; ++x)
                dark = qGray(window.pixel(x, y)) < 100;
            lines += dark && !inLine;
            inLine = dark;
        }
        return lines;
    }
    // How much of SDL's disk output is not silence.
    int SoundingSamples() const
    {
        QFile f(audio);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray bytes = f.readAll();
        int loud = 0;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            loud += std::abs(qFromLittleEndian<qint16>(bytes.constData() + i)) > 1000;
        return loud;
    }
    // Whether the running program `p` has the sound library mapped.
    static bool SoundLibraryLoaded(const QProcess& p)
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libSound.so");
    }
    bool Stored() { return IniFile(alarms).SectionExists(QStringLiteral("Alarm1")); }
    QString Fired()
    {
        return IniFile(alarms).ReadString(QStringLiteral("Alarm1"), QStringLiteral("Enabled"), {});
    }
};

} // namespace

TEST_F(AlarmFiringTest, DueAlarmShowsItsWindowPlaysRunsItsProgramAndEnterUsesItUp)
{
    WriteOneShot(LocalNow() + 2 * kSecond,
                 QStringLiteral(
                     "AutoDelete=1\r\nMessageEn=1\r\nMessage=Tea#13with "
                     "milk\r\nSoundEn=1\r\nSoundFile=%1\r\n"
                     "SoundTimes=1\r\nOpenfileEn=1\r\nOpenFile=%2\r\nParamFile=one 'two words'\r\n")
                     .arg(tone, recorder));
    Start();
    QString window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = NotificationWindow()).isEmpty(); }, 15000))
        << "no window of class instance frmOnAlarm";
    EXPECT_TRUE(X(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window})
                    .startsWith(QStringLiteral("Будильник ")))
        << "the title is the caption";
    const QString geometry =
        X(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
    EXPECT_TRUE(geometry.contains(QStringLiteral("Geometry: 363x251"))) << geometry.toStdString();
    // Xvfb's screen is 640 x 480 and holds the pointer: the window stands in its middle.
    EXPECT_TRUE(geometry.contains(QStringLiteral("Position: 138,114"))) << geometry.toStdString();
    EXPECT_TRUE(
        X(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")})
            .contains(QStringLiteral("_NET_WM_STATE_ABOVE")))
        << "kept above other windows";
    const QImage picture = Picture(window);
    ASSERT_EQ(picture.size(), QSize(363, 251));
    EXPECT_EQ(QColor(picture.pixel(1, 12)), QColor(0x16, 0x64, 0x98)) << "the caption's dark end";
    EXPECT_EQ(TextLines(picture), 2) << "both lines of the message";

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 10000))
        << "the program did not run";
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), QByteArray("one\ntwo words\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return SoundingSamples() > 2000; }, 10000))
        << "no sound in SDL's output";
    EXPECT_TRUE(Stored()) << "an alarm with a message stays until OK";

    // Enter is its OK.
    EXPECT_TRUE(EnterClosesOnceFocused(window)) << "Enter did not close it";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Stored(); }, 5000))
        << "OK did not delete the used alarm";
    EXPECT_TRUE(logind.Calls().isEmpty());
}

// The sound library stays out of a started program until a few seconds before an alarm with a
// sound, and is there before its due second.
TEST_F(AlarmFiringTest, SoundLibraryLoadsAheadOfTheAlarmNotAtStart)
{
    const double due = std::ceil(LocalNow() / kSecond + 8) * kSecond;
    WriteOneShot(due, QStringLiteral("AutoDelete=1\r\nSoundEn=1\r\nSoundFile=%1\r\n"
                                     "SoundTimes=1\r\n")
                          .arg(tone));
    QProcess& program = Start();
    ASSERT_TRUE(program.waitForStarted(10000));
    double loadedAt = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!SoundLibraryLoaded(program))
                return false;
            loadedAt = LocalNow();
            return true;
        },
        20000))
        << "the sound library never came";
    EXPECT_GT(loadedAt, due - 4 * kSecond) << "loaded at start rather than ahead of the alarm";
    EXPECT_LT(loadedAt, due) << "loaded only when the alarm came due";
    EXPECT_TRUE(QTest::qWaitFor([&] { return SoundingSamples() > 2000; }, 10000))
        << "no sound in SDL's output";
}

TEST_F(AlarmFiringTest, PowerOffAlarmAsksLogindOnce)
{
    WriteOneShot(LocalNow() + 2 * kSecond,
                 QStringLiteral("AutoDelete=0\r\nShutdownEn=1\r\nShutDown=shutdown\r\n"));
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Fired() == QLatin1String("0"); }, 15000))
        << "never fired";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logind.Calls().isEmpty(); }, 5000));
    QThread::msleep(2000); // a second request would come from a second firing
    EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("PowerOff")});
    EXPECT_TRUE(NotificationWindow().isEmpty()) << "no message, no window";
}

TEST_F(AlarmFiringTest, MissedAlarmOnlyTells)
{
    WriteOneShot(LocalNow() - 10 * kMinute,
                 QStringLiteral("AutoDelete=0\r\nMessageEn=1\r\nMessage=Tea\r\nOpenfileEn=1\r\n"
                                "OpenFile=%1\r\nShutdownEn=1\r\nShutDown=shutdown\r\n")
                     .arg(recorder));
    Start();
    QString window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = NotificationWindow()).isEmpty(); }, 15000));
    QThread::msleep(2000); // a file or a call that must not come: time enough for one
    EXPECT_EQ(TextLines(Picture(window)), 2) << "\"Пропущенный будильник!\" above the message";
    EXPECT_FALSE(QFile::exists(record)) << "a missed alarm opens nothing";
    EXPECT_TRUE(logind.Calls().isEmpty()) << "a missed alarm never switches off";
}

TEST_F(AlarmFiringTest, EditOpensTheAlarmEditorOnTheFiredAlarm)
{
    WriteOneShot(LocalNow() + 2 * kSecond,
                 QStringLiteral("AutoDelete=0\r\nMessageEn=1\r\nMessage=Tea\r\n"));
    Start();
    QString window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = NotificationWindow()).isEmpty(); }, 15000));
    ASSERT_FALSE(Picture(window).isNull()) << "the window was not drawn";
    X(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("325"),
       QStringLiteral("12"), QStringLiteral("click"), QStringLiteral("1")});
    QString editor;
    const auto findEditor = [&] {
        return X(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QStringLiteral("^Будильник$")})
            .section(QLatin1Char('\n'), 0, 0);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(editor = findEditor()).isEmpty(); }, 10000))
        << "Edit did not open a window named Будильник";
    EXPECT_EQ(X(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), editor}),
              QStringLiteral("Будильник"));
    const QString geometry =
        X(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), editor});
    // The form's 529x329, wider where the desktop's font needs it for a caption.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
    ASSERT_TRUE(size.hasMatch()) << geometry.toStdString();
    EXPECT_GE(size.captured(1).toInt(), 529) << geometry.toStdString();
    EXPECT_LE(size.captured(1).toInt(), 600) << geometry.toStdString();
    EXPECT_EQ(size.captured(2).toInt(), 329) << geometry.toStdString();
    EXPECT_TRUE(NotificationWindow().isEmpty()) << "Edit closes the notification window";

    // Cancel (bCancel's middle) closes the editor and leaves the alarm as it was.
    X(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QStringLiteral("--window"), editor, QStringLiteral("485"),
       QStringLiteral("310"), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return findEditor().isEmpty(); }, 5000))
        << "Cancel did not close it";
    EXPECT_TRUE(Stored());
    EXPECT_EQ(Fired(), QStringLiteral("0")) << "the used one-shot stays switched off";
}

// The editor is modal to the main window alone: alarms that ring while it is open take the
// mouse, and the keyboard once the user moves to them; the editor stays open.
TEST_F(AlarmFiringTest, AlarmsRingingUnderTheOpenEditorTakeKeyboardAndMouse)
{
    const double now = LocalNow();
    QString file;
    for (const auto& [id, after, sound] :
         {std::tuple{1, 2, false}, std::tuple{2, 12, true}, std::tuple{3, 18, true}})
        file += QStringLiteral("[Alarm%1]\r\nid=%1\r\nType=Once\r\nEnabled=1\r\nDateTime=%2\r\n"
                               "MessageEn=1\r\nMessage=Tea\r\nSoundEn=%3\r\nSoundFile=%4\r\n"
                               "SoundLoop=1\r\n")
                    .arg(id)
                    .arg(FormatGeneral(now + after * kSecond, LocaleInfo::UsEnglish()))
                    .arg(int(sound))
                    .arg(tone);
    WriteAlarm(file);
    Start();
    const auto click = [&](const QString& window, int x, int y) {
        X(QStringLiteral("xdotool"),
          {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
           QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    };
    const auto editorShown = [&] {
        return !X(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--name"), QStringLiteral("^Будильник$")})
                    .isEmpty();
    };
    QString window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = NotificationWindow()).isEmpty(); }, 15000));
    ASSERT_FALSE(Picture(window).isNull()) << "the window was not drawn";
    click(window, 325, 12); // Edit: the editor opens on the first alarm
    ASSERT_TRUE(QTest::qWaitFor(editorShown, 10000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !NotificationWindow().isEmpty(); }, 20000))
        << "the second alarm did not ring while the editor was open";
    window = NotificationWindow();
    ASSERT_FALSE(Picture(window).isNull()) << "the window was not drawn";
    // It did not take the keyboard from the editor; moved there, the keyboard works in it.
    EXPECT_TRUE(EnterClosesOnceFocused(window)) << "Enter did not reach the notification window";
    EXPECT_TRUE(editorShown()) << "Enter was not the editor's OK";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = NotificationWindow()).isEmpty(); }, 20000))
        << "the third alarm did not ring";
    ASSERT_FALSE(Picture(window).isNull()) << "the window was not drawn";
    click(window, 313, 220); // OK
    EXPECT_TRUE(QTest::qWaitFor([&] { return NotificationWindow().isEmpty(); }, 5000))
        << "the click did not reach the notification window";
    EXPECT_TRUE(editorShown());
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServer);
    return RunTests();
}
