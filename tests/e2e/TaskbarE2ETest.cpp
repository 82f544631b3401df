// The desktop clock of the real program under Xvfb: switched off in Quarvel.ini it never
// appears, and a change the program writes to Quarvel.ini reaches the clock's face through the
// module's restart.
#include "base/IniFile.h"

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

const QString kOptions = QStringLiteral("Options");

class TaskbarE2ETest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString program = root.filePath(QStringLiteral("Quarvel"));
    QString home = root.filePath(QStringLiteral("home"));
    QString config = home + QStringLiteral("/.config");
    QString data = config + QStringLiteral("/Quarvel");
    QString settings = data + QStringLiteral("/Quarvel.ini");
    std::unique_ptr<QProcess> running;

    void SetUp() override
    {
        ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
        for (const QString& folder : {program, data, root.filePath(QStringLiteral("run"))})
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
        if (!running)
            return;
        ::kill(static_cast<pid_t>(running->processId()), SIGTERM);
        if (!running->waitForFinished(10000)) {
            running->kill();
            running->waitForFinished(5000);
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

    // Starts the program on a settings file of these lines and waits until it has saved once.
    void Start(const QByteArray& options)
    {
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Options]\r\n" + options);
        f.close();
        running = std::make_unique<QProcess>();
        running->setProcessEnvironment(Environment());
        running->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        running->start(program + QStringLiteral("/Quarvel"), {});
        ASSERT_TRUE(running->waitForStarted(5000));
        ASSERT_TRUE(WaitFor([&] { return Stored("LClockStyle") != QStringLiteral("<none>"); },
                            20000))
            << "the program did not take up its settings";
        QThread::msleep(1500);
    }

    QString Stored(const char* key)
    {
        return IniFile(settings).ReadString(kOptions, QLatin1String(key), QStringLiteral("<none>"));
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

    QByteArray X(const QString& tool, const QStringList& arguments) const
    {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(tool, arguments);
        p.waitForFinished(15000);
        return p.readAllStandardOutput();
    }
    // The mapped windows named "Кварвел": with the main window hidden, the clock's.
    QStringList VisibleClocks() const
    {
        return QString::fromLatin1(X(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("^Кварвел$")}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QImage Face(const QString& id) const
    {
        return QImage::fromData(
            X(QStringLiteral("import"), {QStringLiteral("-window"), id, QStringLiteral("png:-")}));
    }
};

} // namespace

TEST_F(TaskbarE2ETest, TheSwitchInTheSettingsDecidesWhetherTheClockAppears)
{
    for (const char* trayClock : {"0", "1"}) {
        Start("TrayClock=" + QByteArray(trayClock));
        EXPECT_EQ(VisibleClocks().size(), trayClock[0] == '1' ? 1 : 0) << "TrayClock=" << trayClock;
        EXPECT_EQ(Stored("TrayClock"), QLatin1String(trayClock)) << "the start-up save keeps it";
        TearDown();
        running.reset();
    }
}

TEST_F(TaskbarE2ETest, TheClocksRequestChangesTheSettingsAndItsFace)
{
    // Only the hours and minutes, so that the face stands still between two looks; a click
    // toggles the uptime display.
    Start("TrayClock=1\r\nShowSeconds=0\r\nShowDate=0\r\nWeekShow=0\r\nBlink=0\r\nMode=0\r\n"
          "Click=3");
    const QStringList clocks = VisibleClocks();
    ASSERT_EQ(clocks.size(), 1);
    const QImage before = Face(clocks.front());
    ASSERT_FALSE(before.isNull());
    X(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                  clocks.front(), QString::number(before.width() / 2),
                                  QString::number(before.height() / 2), QStringLiteral("click"),
                                  QStringLiteral("1")});
    ASSERT_TRUE(WaitFor([&] { return Stored("Mode") == QStringLiteral("1"); }, 5000))
        << "the program did not write the uptime display";
    QImage after;
    EXPECT_TRUE(WaitFor(
        [&] {
            after = Face(clocks.front());
            return !after.isNull() && after != before;
        },
        5000))
        << "the clock kept its face after the restart";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServer);
    return RUN_ALL_TESTS();
}
