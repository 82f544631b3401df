// A fired alarm as the user meets it: the real program under Xvfb, with SDL's disk output, a
// mock logind on a private system bus, and a script that records how it was started. Only
// what can be seen from outside is looked at: X windows and their pixels, files, D-Bus calls.
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/ValueText.h"

#include "PrintTo.h"
#include "ToneWav.h"
#include "XvfbServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace quarvel;

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");

double LocalNow()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

// Waits until `done` holds or `ms` pass.
template <typename Done>
bool WaitFor(Done done, int ms)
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

class AlarmFiringTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString program = root.filePath(QStringLiteral("Quarvel"));
    QString config = root.filePath(QStringLiteral("config"));
    QString alarms = config + QStringLiteral("/Quarvel/alarms.ini");
    QString audio = root.filePath(QStringLiteral("audio.raw"));
    QString tone = root.filePath(QStringLiteral("tone.wav"));
    QString recorder = root.filePath(QStringLiteral("record.sh"));
    QString record = root.filePath(QStringLiteral("arguments.txt"));
    QProcess quarvel;
    QProcess bus;
    QProcess logind;
    QString busAddress;
    std::unique_ptr<QDBusConnection> busConnection;

    void SetUp() override
    {
        ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
        for (const char* folder : {"Quarvel", "config/Quarvel", "run"})
            QDir(root.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEL_EXE), program + QStringLiteral("/Quarvel")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLOCK_MODULE), program + QStringLiteral("/libClock.so")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SOUND_LIBRARY), program + QStringLiteral("/libSound.so")));
        QFile wav(tone);
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.write(ToneWav(22050, 0.5, 12000));
        wav.close();
        QFile script(recorder);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.toUtf8() + ".part\"\n"
                     "mv \"" + record.toUtf8() + ".part\" \"" + record.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        StartMockLogind();
    }

    void TearDown() override
    {
        for (QProcess* p : {&quarvel, &logind, &bus}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
        busConnection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("alarm-firing-bus"));
    }

    // A private system bus with dbusmock's logind on it; the program gets only this bus.
    void StartMockLogind()
    {
        const QString config = root.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>system</type><listen>unix:dir=" + root.path().toUtf8() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                   "<allow receive_sender=\"*\"/></policy></busconfig>\n");
        file.close();
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                   QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus.waitForStarted(5000));
        while (!bus.canReadLine() && bus.waitForReadyRead(5000)) {
        }
        busAddress = QString::fromUtf8(bus.readLine().trimmed());
        ASSERT_FALSE(busAddress.isEmpty());
        busConnection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(busAddress, QStringLiteral("alarm-firing-bus")));
        ASSERT_TRUE(busConnection->isConnected());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
        logind.setProcessEnvironment(env);
        logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        logind.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                      QStringLiteral("--template"), QStringLiteral("logind")});
        ASSERT_TRUE(logind.waitForStarted(5000));
        ASSERT_TRUE(WaitFor([&] { return busConnection->interface()->isServiceRegistered(kLogin).value(); },
                            10000));
    }

    // The names of the methods mock logind's manager was called with, oldest first.
    QStringList LogindCalls()
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            kLogin, kLoginPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls"));
        const QDBusMessage reply = busConnection->call(message);
        QStringList methods;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {QStringLiteral("<no answer>")};
        const auto log = reply.arguments().at(0).value<QDBusArgument>();
        log.beginArray();
        while (!log.atEnd()) {
            quint64 time = 0;
            QString method;
            QVariantList arguments;
            log.beginStructure();
            log >> time >> method >> arguments;
            log.endStructure();
            methods << method;
        }
        log.endArray();
        return methods;
    }

    void WriteAlarm(const QString& body)
    {
        QFile f(alarms);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.toUtf8());
    }
    // A one-shot alarm due at `due`; `extra` adds keys ("Key=Value\r\n...").
    void WriteOneShot(double due, const QString& extra)
    {
        WriteAlarm(QStringLiteral("[Alarm1]\r\nid=1\r\nType=Once\r\nEnabled=1\r\nDateTime=%1\r\n"
                                  "Icon=5\r\n")
                       .arg(FormatGeneral(due, LocaleInfo::UsEnglish())) +
                   extra);
    }

    void Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), XServer::display);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("HOME"), root.path());
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), audio);
        quarvel.setProcessEnvironment(env);
        quarvel.setProcessChannelMode(QProcess::ForwardedChannels);
        quarvel.start(program + QStringLiteral("/Quarvel"), {});
        ASSERT_TRUE(quarvel.waitForStarted(5000));
    }

    QString X(const QString& tool, const QStringList& arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), XServer::display);
        p.setProcessEnvironment(env);
        p.start(tool, arguments);
        p.waitForFinished(15000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The id of the shown window named exactly "frmOnAlarm", or empty.
    QString NotificationWindow() const
    {
        return X(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral("^frmOnAlarm$")})
            .section(QLatin1Char('\n'), 0, 0);
    }
    QImage Picture(const QString& window) const
    {
        const QString png = root.filePath(QStringLiteral("window.png"));
        QFile::remove(png);
        X(QStringLiteral("import"), {QStringLiteral("-window"), window, png});
        return QImage(png);
    }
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
    bool Stored() { return IniFile(alarms).SectionExists(QStringLiteral("Alarm1")); }
    QString Fired() { return IniFile(alarms).ReadString(QStringLiteral("Alarm1"), QStringLiteral("Enabled"), {}); }
};

} // namespace

TEST_F(AlarmFiringTest, DueAlarmShowsItsWindowPlaysRunsItsProgramAndEnterUsesItUp)
{
    WriteOneShot(LocalNow() + 2 * kSecond,
                 QStringLiteral("AutoDelete=1\r\nMessageEn=1\r\nMessage=Tea#13with milk\r\nSoundEn=1\r\nSoundFile=%1\r\n"
                                "SoundTimes=1\r\nOpenfileEn=1\r\nOpenFile=%2\r\nParamFile=one 'two words'\r\n")
                     .arg(tone, recorder));
    Start();
    QString window;
    ASSERT_TRUE(WaitFor([&] { return !(window = NotificationWindow()).isEmpty(); }, 15000))
        << "no window named frmOnAlarm";
    EXPECT_EQ(X(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}),
              QStringLiteral("frmOnAlarm"));
    const QString geometry = X(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
    EXPECT_TRUE(geometry.contains(QStringLiteral("Geometry: 363x251"))) << geometry.toStdString();
    // Xvfb's screen is 640 x 480 and holds the pointer: the window stands in its middle.
    EXPECT_TRUE(geometry.contains(QStringLiteral("Position: 138,114"))) << geometry.toStdString();
    EXPECT_TRUE(X(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")})
                    .contains(QStringLiteral("_NET_WM_STATE_ABOVE")))
        << "kept above other windows";
    QThread::msleep(300);
    const QImage picture = Picture(window);
    ASSERT_EQ(picture.size(), QSize(363, 251));
    EXPECT_EQ(QColor(picture.pixel(1, 12)), QColor(0x16, 0x64, 0x98)) << "the caption's dark end";
    EXPECT_EQ(TextLines(picture), 2) << "both lines of the message";

    ASSERT_TRUE(WaitFor([&] { return QFile::exists(record); }, 10000)) << "the program did not run";
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), QByteArray("one\ntwo words\n"));
    EXPECT_TRUE(WaitFor([&] { return SoundingSamples() > 2000; }, 10000)) << "no sound in SDL's output";
    EXPECT_TRUE(Stored()) << "an alarm with a message stays until OK";

    X(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(WaitFor([&] { return NotificationWindow().isEmpty(); }, 5000)) << "Enter did not close it";
    EXPECT_TRUE(WaitFor([&] { return !Stored(); }, 5000)) << "OK did not delete the used alarm";
    EXPECT_TRUE(LogindCalls().isEmpty());
}

TEST_F(AlarmFiringTest, PowerOffAlarmAsksLogindOnce)
{
    WriteOneShot(LocalNow() + 2 * kSecond,
                 QStringLiteral("AutoDelete=0\r\nShutdownEn=1\r\nShutDown=shutdown\r\n"));
    Start();
    ASSERT_TRUE(WaitFor([&] { return Fired() == QLatin1String("0"); }, 15000))
        << "never fired";
    ASSERT_TRUE(WaitFor([&] { return !LogindCalls().isEmpty(); }, 5000));
    QThread::msleep(2000); // a second request would come from a second firing
    EXPECT_EQ(LogindCalls(), QStringList{QStringLiteral("PowerOff")});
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
    ASSERT_TRUE(WaitFor([&] { return !(window = NotificationWindow()).isEmpty(); }, 15000));
    QThread::msleep(2000);
    EXPECT_EQ(TextLines(Picture(window)), 2) << "\"Пропущенный будильник!\" above the message";
    EXPECT_FALSE(QFile::exists(record)) << "a missed alarm opens nothing";
    EXPECT_TRUE(LogindCalls().isEmpty()) << "a missed alarm never switches off";
}

TEST_F(AlarmFiringTest, EditOpensTheAlarmEditorOnTheFiredAlarm)
{
    WriteOneShot(LocalNow() + 2 * kSecond,
                 QStringLiteral("AutoDelete=0\r\nMessageEn=1\r\nMessage=Tea\r\n"));
    Start();
    QString window;
    ASSERT_TRUE(WaitFor([&] { return !(window = NotificationWindow()).isEmpty(); }, 15000));
    QThread::msleep(300);
    X(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                  QStringLiteral("325"), QStringLiteral("12"),
                                  QStringLiteral("click"), QStringLiteral("1")});
    QString editor;
    const auto findEditor = [&] {
        return X(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral("^Будильник$")})
            .section(QLatin1Char('\n'), 0, 0);
    };
    ASSERT_TRUE(WaitFor([&] { return !(editor = findEditor()).isEmpty(); }, 10000))
        << "Edit did not open a window named Будильник";
    EXPECT_EQ(X(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), editor}),
              QStringLiteral("Будильник"));
    const QString geometry = X(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), editor});
    EXPECT_TRUE(geometry.contains(QStringLiteral("Geometry: 529x329"))) << geometry.toStdString();
    EXPECT_TRUE(NotificationWindow().isEmpty()) << "Edit closes the notification window";

    // Cancel (bCancel's middle) closes the editor and leaves the alarm as it was.
    X(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), editor,
                                  QStringLiteral("485"), QStringLiteral("310"),
                                  QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(WaitFor([&] { return findEditor().isEmpty(); }, 5000)) << "Cancel did not close it";
    EXPECT_TRUE(Stored());
    EXPECT_EQ(Fired(), QStringLiteral("0")) << "the used one-shot stays switched off";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServer);
    return RUN_ALL_TESTS();
}
