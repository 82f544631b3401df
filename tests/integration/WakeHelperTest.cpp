// SPDX-License-Identifier: GPL-3.0-or-later
// The wake helper quarvel-wake as built, and the program's side of it: the engine's next wake-up
// moment fed through the helper into a real CLOCK_REALTIME_ALARM timer, read back from
// /proc/<pid>/fdinfo. The tests run as root, which holds CAP_WAKE_ALARM without the file
// capability and needs nobody's leave; the helper is never let near a suspend. Who else may arm
// it is asked of polkit: here a mock authority (python3-dbusmock) on a private system bus, with
// the helper run as nobody holding CAP_WAKE_ALARM as an ambient capability, which leaves it out
// of secure mode so that it takes the private bus's address.
#include "alarms/WakeSchedule.h"
#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/IniFile.h"
#include "base/ValueText.h"
#include "platform/linux/HelperWakeTimer.h"
#include "platform/linux/SystemClock.h"

#include "ChildProcess.h"
#include "DbusDaemon.h"
#include "PrintTo.h"
#include "RunEvents.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using namespace quarvel;

namespace {

const QString kHelper = QStringLiteral(QUARVEL_WAKE);
constexpr int kWaitMs = 5000;

std::int64_t NowSecond()
{
    return QDateTime::currentSecsSinceEpoch();
}

// What the kernel says of a process's wake timer. The helper arms with an absolute time
// ("settime flags: 01") and disarms with flags 0; a disarmed alarm timer keeps showing its old
// expiry in it_value, so that is read only while armed.
struct TimerInfo
{
    int clockid = -1;
    double remaining = -1; // seconds until it expires; 0 when not armed
};

// The timerfd of process `pid`, from /proc; nothing when it has none.
std::optional<TimerInfo> ReadTimer(qint64 pid)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::NoDotAndDotDot | QDir::System)) {
        char link[64] = {};
        const QByteArray path = (fds + '/' + fd).toLocal8Bit();
        if (readlink(path.constData(), link, sizeof link - 1) < 0 ||
            !QByteArray(link).contains("timerfd"))
            continue;
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        if (!info.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QString text = QString::fromLatin1(info.readAll());
        TimerInfo timer;
        const auto clock = QRegularExpression(QStringLiteral("clockid: (\\d+)")).match(text);
        const auto value =
            QRegularExpression(QStringLiteral("it_value: \\((\\d+), (\\d+)\\)")).match(text);
        if (clock.hasMatch())
            timer.clockid = clock.captured(1).toInt();
        const bool armed = text.contains(QLatin1String("settime flags: 01"));
        if (!armed)
            timer.remaining = 0;
        else if (value.hasMatch())
            timer.remaining = value.captured(1).toDouble() + value.captured(2).toDouble() / 1e9;
        return timer;
    }
    return std::nullopt;
}

// The value of `key` in /proc/<pid>/status ("CapEff", "NoNewPrivs"), or empty.
QString Status(qint64 pid, const QString& key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key.toLatin1() + ':'))
            return QString::fromLatin1(line.mid(key.size() + 1)).trimmed();
    }
    return {};
}

// After "ready" the helper holds CAP_WAKE_ALARM (bit 35) and nothing else, passes nothing on
// and can gain nothing more.
void ExpectOnlyTheWakeCapability(qint64 pid)
{
    const QString wakeAlarm = QStringLiteral("0000000800000000");
    EXPECT_EQ(Status(pid, QStringLiteral("CapEff")), wakeAlarm);
    EXPECT_EQ(Status(pid, QStringLiteral("CapPrm")), wakeAlarm);
    EXPECT_EQ(Status(pid, QStringLiteral("CapInh")), QStringLiteral("0000000000000000"));
    EXPECT_EQ(Status(pid, QStringLiteral("CapAmb")), QStringLiteral("0000000000000000"));
    EXPECT_EQ(Status(pid, QStringLiteral("NoNewPrivs")), QStringLiteral("1"));
}

// Whether process `pid` is gone or only a zombie waiting for its reaper.
bool Ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

// ---- The helper on its own ------------------------------------------------------------------

class WakeHelperTest : public ::testing::Test
{
protected:
    QProcess helper;

    void SetUp() override
    {
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(kHelper, {});
        ASSERT_TRUE(helper.waitForStarted(kWaitMs)) << kHelper.toStdString();
        ASSERT_EQ(Answer(), "ready") << "the tests run as root, which may make the timer";
    }

    void TearDown() override
    {
        helper.kill();
        helper.waitForFinished(kWaitMs);
    }

    QByteArray Answer()
    {
        while (!helper.canReadLine())
            if (!helper.waitForReadyRead(kWaitMs))
                return "<no answer>";
        return helper.readLine().trimmed();
    }

    QByteArray Tell(const QByteArray& line)
    {
        helper.write(line + '\n');
        return Answer();
    }

    TimerInfo Timer() { return ReadTimer(helper.processId()).value_or(TimerInfo{}); }
};

TEST_F(WakeHelperTest, KeepsOnlyTheWakeCapabilityAndForbidsNewPrivileges)
{
    ExpectOnlyTheWakeCapability(helper.processId());
}

TEST_F(WakeHelperTest, ArmsTheAlarmClockAndFollowsEveryMoment)
{
    EXPECT_EQ(Timer().clockid, 8) << "CLOCK_REALTIME_ALARM";
    EXPECT_EQ(Timer().remaining, 0) << "nothing armed before the first moment";
    for (int ahead : {600, 1200, 300}) { // a moment, a later one, an earlier one
        const std::int64_t at = NowSecond() + ahead;
        EXPECT_EQ(Tell(QByteArray::number(at)), "armed " + QByteArray::number(at));
        EXPECT_NEAR(Timer().remaining, static_cast<double>(at - NowSecond()), 1.0) << ahead;
        EXPECT_EQ(Timer().clockid, 8);
    }
    EXPECT_EQ(Tell("none"), "disarmed");
    EXPECT_EQ(Timer().remaining, 0);
}

TEST_F(WakeHelperTest, NoneDisarms)
{
    const std::int64_t at = NowSecond() + 1;
    EXPECT_EQ(Tell(QByteArray::number(at)), "armed " + QByteArray::number(at));
    EXPECT_EQ(Tell("none"), "disarmed");
    EXPECT_FALSE(helper.waitForReadyRead(2500)) << helper.readAll().toStdString();
    EXPECT_EQ(Timer().remaining, 0);
}

TEST_F(WakeHelperTest, AShortMomentExpiresAndIsReported)
{
    const std::int64_t at = NowSecond() + 1;
    EXPECT_EQ(Tell(QByteArray::number(at)), "armed " + QByteArray::number(at));
    EXPECT_EQ(Answer(), "fired " + QByteArray::number(at));
    EXPECT_GE(NowSecond(), at);
    EXPECT_EQ(Timer().remaining, 0);
}

TEST_F(WakeHelperTest, RefusesMalformedLinesWithoutArming)
{
    const QByteArray lines[] = {"",
                                "abc",
                                "12a",
                                "-5",
                                "0",
                                " 123",
                                "123 ",
                                "1e9",
                                "+123",
                                "NONE",
                                "none ",
                                "0x1f",
                                "123456789012",
                                QByteArray(5000, '7'),
                                QByteArray("12\0"
                                           "34",
                                           5),
                                "\r",
                                "1797186185\r"};
    for (const QByteArray& line : lines) {
        EXPECT_TRUE(Tell(line).startsWith("refused ")) << line.left(40).toStdString();
        EXPECT_EQ(Timer().remaining, 0) << line.left(40).toStdString();
    }
    // A refused line leaves an armed moment as it was.
    const std::int64_t at = NowSecond() + 900;
    EXPECT_EQ(Tell(QByteArray::number(at)), "armed " + QByteArray::number(at));
    EXPECT_TRUE(Tell("9x").startsWith("refused "));
    EXPECT_NEAR(Timer().remaining, static_cast<double>(at - NowSecond()), 1.0);
    EXPECT_EQ(helper.state(), QProcess::Running) << "bad input never ends it";
}

TEST_F(WakeHelperTest, EndsWhenItsPipeCloses)
{
    EXPECT_TRUE(Tell(QByteArray::number(NowSecond() + 600)).startsWith("armed "));
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(kWaitMs));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
}

TEST(WakeHelper, DiesWithItsParentThoughItsPipeStaysOpen)
{
    // The pipe's writing end stays here, so only the parent's death can end the helper.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC);
    QProcess parent;
    parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    parent.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import subprocess, sys, time\n"
                                 "p = subprocess.Popen([sys.argv[1]], stdin=int(sys.argv[2]), "
                                 "stdout=subprocess.PIPE)\n"
                                 "p.stdout.readline()\n"
                                 "print(p.pid, flush=True)\n"
                                 "time.sleep(60)\n"),
                  kHelper, QString::number(pipeEnds[0])});
    ASSERT_TRUE(parent.waitForStarted(kWaitMs));
    ::close(pipeEnds[0]);
    ASSERT_TRUE(parent.waitForReadyRead(kWaitMs)) << "python3 did not start the helper";
    const qint64 pid = parent.readLine().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(Ended(pid));
    parent.kill();
    parent.waitForFinished(kWaitMs);
    EXPECT_TRUE(RunEventsUntil([&] { return Ended(pid); })) << "the helper outlived its parent";
    ::close(pipeEnds[1]);
}

TEST(WakeHelper, WithoutTheCapabilitySaysSoAndEnds)
{
    QProcess helper;
    helper.start(
        QStringLiteral("setpriv"),
        {QStringLiteral("--inh-caps=-all"), QStringLiteral("--bounding-set=-wake_alarm"), kHelper});
    ASSERT_TRUE(helper.waitForFinished(kWaitMs)) << "setpriv (util-linux) is needed";
    EXPECT_EQ(helper.readAllStandardOutput(), "unavailable EPERM\n");
    EXPECT_EQ(helper.exitCode(), 2);
}

// ---- Who may arm it: polkit, mocked -----------------------------------------------------------

// Debian's interpreter, which has python3-dbusmock; another python3 may come first on PATH.
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kAction = QStringLiteral("example.quarvel.Quarvel.wake");
constexpr qint64 kNobody = 65534;

// A private system bus that any account may use, with python3-dbusmock's polkitd template on it:
// it refuses every action until told otherwise, and can hold its answers back.
class MockAuthority
{
public:
    // `folder` holds the bus's socket; it must be open to every account.
    void Start(const QString& folder)
    {
        const QString config = WriteOpenBusConfig(folder, "system");
        ASSERT_FALSE(config.isEmpty());
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_address = StartDbusDaemon(m_daemon, {QStringLiteral("--config-file=") + config}, kWaitMs);
        ASSERT_FALSE(m_address.isEmpty()) << "dbus-daemon is needed";
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("mock-authority")));
        ASSERT_TRUE(m_bus->isConnected());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        m_mock.setProcessEnvironment(environment);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mock.start(kPython,
                     {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                      QStringLiteral("--template"), QStringLiteral("polkitd")});
        ASSERT_TRUE(m_mock.waitForStarted(kWaitMs));
        ASSERT_TRUE(RunEventsUntil([&] {
            return m_bus->interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.PolicyKit1"));
        })) << "python3-dbusmock's polkitd did not come up";
    }

    ~MockAuthority()
    {
        for (QProcess* process : {&m_mock, &m_daemon}) {
            process->kill();
            process->waitForFinished(kWaitMs);
        }
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("mock-authority"));
    }

    const QString& Address() const { return m_address; }

    // A method of the mock's control interface.
    QDBusMessage Control(const QString& method, const QVariantList& arguments = {}) const
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PolicyKit1"),
                                           QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                                           QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(arguments);
        return m_bus->call(call);
    }

    void Allow(bool allowed) const
    {
        Control(QStringLiteral("SetAllowed"), {allowed ? QStringList{kAction} : QStringList{}});
    }

    // A question is waiting for its answer (the mock holds answers back after HoldAnswers).
    bool Asked() const
    {
        const QDBusMessage reply = Control(QStringLiteral("HaveHangingCalls"));
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    struct Question
    {
        QString subjectKind;
        QVariantMap subject;
        QString action;
        uint flags = 0;
    };
    // Every CheckAuthorization the mock was asked, oldest first.
    QList<Question> Questions() const
    {
        QList<Question> questions;
        const QDBusMessage reply =
            Control(QStringLiteral("GetMethodCalls"), {QStringLiteral("CheckAuthorization")});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return questions;
        const auto log = reply.arguments().at(0).value<QDBusArgument>();
        log.beginArray();
        while (!log.atEnd()) {
            quint64 time = 0;
            QList<QVariant> arguments;
            log.beginStructure();
            log >> time;
            log.beginArray();
            while (!log.atEnd()) {
                QDBusVariant value;
                log >> value;
                arguments.append(value.variant());
            }
            log.endArray();
            log.endStructure();
            Question question;
            if (arguments.size() == 5) {
                const auto subject = arguments[0].value<QDBusArgument>();
                subject.beginStructure();
                subject >> question.subjectKind >> question.subject;
                subject.endStructure();
                question.action = arguments[1].toString();
                question.flags = arguments[3].toUInt();
            }
            questions.append(question);
        }
        log.endArray();
        return questions;
    }

private:
    QProcess m_daemon;
    QProcess m_mock;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
};

// The start time of process `pid` (field 22 of its stat), as polkit is told it.
quint64 StartTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ').value(19).toULongLong();
}

// The helper run by an account with no right of its own (nobody), from a copy in a folder that
// account can reach, against the mock authority.
class WakeHelperAsNobodyTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    QString copy;
    MockAuthority authority;
    QProcess helper;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Open to nobody: the helper's copy and the bus's socket live here.
        ASSERT_TRUE(QFile::setPermissions(folder.path(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther));
        copy = folder.filePath(QStringLiteral("quarvel-wake"));
        ASSERT_TRUE(QFile::copy(kHelper, copy));
        ASSERT_NO_FATAL_FAILURE(authority.Start(folder.path()));
    }

    void TearDown() override
    {
        helper.kill();
        helper.waitForFinished(kWaitMs);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), authority.Address());
        return environment;
    }

    // setpriv's arguments that run `program` as nobody; with `wakeAlarm`, holding
    // CAP_WAKE_ALARM as an ambient capability.
    static QStringList AsNobody(const QString& program, bool wakeAlarm)
    {
        QStringList arguments;
        if (wakeAlarm)
            arguments << QStringLiteral("--inh-caps=+wake_alarm")
                      << QStringLiteral("--ambient-caps=+wake_alarm");
        return arguments << QStringLiteral("--reuid=%1").arg(kNobody)
                         << QStringLiteral("--regid=%1").arg(kNobody)
                         << QStringLiteral("--clear-groups") << program;
    }

    void StartHelper(const QString& program, bool wakeAlarm = true)
    {
        helper.setProcessEnvironment(Environment());
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral("setpriv"), AsNobody(program, wakeAlarm));
        ASSERT_TRUE(helper.waitForStarted(kWaitMs)) << "setpriv (util-linux) is needed";
    }

    QByteArray Answer(int ms = kWaitMs)
    {
        while (!helper.canReadLine())
            if (!helper.waitForReadyRead(ms))
                return "<no answer>";
        return helper.readLine().trimmed();
    }
};

TEST_F(WakeHelperAsNobodyTest, AsksPolkitBeforeMakingTheTimerAndObeysItsAnswer)
{
    struct Case
    {
        bool allowed;
        QByteArray answer;
    };
    for (const Case& c : {Case{false, "unavailable not-authorized"}, Case{true, "ready"}}) {
        SCOPED_TRACE(c.allowed ? "allowed" : "refused");
        authority.Control(QStringLiteral("ClearCalls"));
        authority.Allow(c.allowed);
        authority.Control(QStringLiteral("SimulateHang"), {true});
        ASSERT_NO_FATAL_FAILURE(StartHelper(copy));
        ASSERT_TRUE(RunEventsUntil([&] { return authority.Asked(); })) << "polkit was not asked";
        // While polkit thinks, the helper holds no timer at all.
        const qint64 pid = helper.processId();
        EXPECT_FALSE(Ended(pid));
        EXPECT_FALSE(ReadTimer(pid).has_value()) << "a timer before polkit's answer";

        // It asked about itself, as the account it runs as, and asked nobody to type anything.
        const QList<MockAuthority::Question> questions = authority.Questions();
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions[0].subjectKind, QStringLiteral("unix-process"));
        EXPECT_EQ(questions[0].subject.value(QStringLiteral("pid")).toLongLong(), pid);
        EXPECT_EQ(questions[0].subject.value(QStringLiteral("uid")).toLongLong(), kNobody);
        EXPECT_EQ(questions[0].subject.value(QStringLiteral("start-time")).toULongLong(),
                  StartTime(pid));
        EXPECT_EQ(questions[0].action, kAction);
        EXPECT_EQ(questions[0].flags, 0u) << "no user interaction";

        authority.Control(QStringLiteral("ReleaseHangingCalls"));
        EXPECT_EQ(Answer(), c.answer);
        if (c.allowed) {
            // Allowed, it arms as it does for root, and keeps no more than it needs.
            EXPECT_EQ(ReadTimer(pid).value_or(TimerInfo{}).clockid, 8);
            ExpectOnlyTheWakeCapability(pid);
            const std::int64_t at = NowSecond() + 600;
            helper.write(QByteArray::number(at) + '\n');
            EXPECT_EQ(Answer(), "armed " + QByteArray::number(at));
            EXPECT_NEAR(ReadTimer(pid).value_or(TimerInfo{}).remaining,
                        static_cast<double>(at - NowSecond()), 1.0);
        } else {
            // Refused, it made no timer and ends.
            ASSERT_TRUE(helper.waitForFinished(kWaitMs));
            EXPECT_EQ(helper.exitCode(), 2);
        }
        helper.kill();
        helper.waitForFinished(kWaitMs);
        authority.Control(QStringLiteral("SimulateHang"), {false});
    }
}

TEST_F(WakeHelperAsNobodyTest, WithoutAnAnswerFromPolkitMakesNoTimer)
{
    struct Case
    {
        const char* what;
        bool stopAuthority;
    };
    for (const Case& c : {Case{"polkit never answers", false}, Case{"no polkit", true}}) {
        SCOPED_TRACE(c.what);
        authority.Allow(true);
        if (c.stopAuthority)
            authority.Control(QStringLiteral("SimulateHang"), {false});
        else
            authority.Control(QStringLiteral("SimulateHang"), {true});
        QProcessEnvironment environment = Environment();
        if (c.stopAuthority) // a bus where no one answers for polkit
            environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                               QStringLiteral("unix:path=") +
                                   folder.filePath(QStringLiteral("no-bus")));
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral("setpriv"), AsNobody(copy, true));
        ASSERT_TRUE(helper.waitForStarted(kWaitMs));
        const qint64 pid = helper.processId();
        // The helper waits a few seconds at most.
        EXPECT_EQ(Answer(15000), "unavailable no-authority");
        EXPECT_FALSE(ReadTimer(pid).has_value());
        ASSERT_TRUE(helper.waitForFinished(kWaitMs));
        EXPECT_EQ(helper.exitCode(), 2);
    }
}

// With the file capability the kernel runs the helper in secure mode: the bus address in its
// environment is ignored, so a caller cannot point it at an authority of its own making.
TEST_F(WakeHelperAsNobodyTest, WithItsFileCapabilityItAsksOnlyTheSystemsOwnBus)
{
    QProcess setcap;
    setcap.start(QStringLiteral("setcap"), {QStringLiteral("cap_wake_alarm+ep"), copy});
    ASSERT_TRUE(setcap.waitForFinished(kWaitMs)) << "setcap (libcap2-bin) is needed";
    ASSERT_EQ(setcap.exitCode(), 0)
        << "a file system without capabilities: " << setcap.readAllStandardError().toStdString();
    authority.Control(QStringLiteral("AllowUnknown"), {true});
    ASSERT_NO_FATAL_FAILURE(StartHelper(copy, false));
    // No system bus here, or a real polkit that does not know nobody at a seat.
    EXPECT_TRUE(Answer(15000).startsWith("unavailable ")) << "armed on a forged authority's word";
    EXPECT_TRUE(authority.Questions().isEmpty()) << "the forged authority was asked";
}

// ---- The program's side: engine, schedule and helper ----------------------------------------

TEST(HelperWakeTimer, WithoutTheCapabilityTheProgramSaysWhyAndHow)
{
    // The helper as a system that refuses the capability would run it.
    QTemporaryDir folder;
    const QString wrapper = folder.filePath(QStringLiteral("quarvel-wake"));
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec setpriv --inh-caps=-all --bounding-set=-wake_alarm " +
                 kHelper.toUtf8() + "\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    HelperWakeTimer timer(wrapper);
    int changes = 0;
    QObject::connect(&timer, &WakeTimer::AvailabilityChanged, [&] { ++changes; });
    EXPECT_FALSE(timer.Available()) << "not before the helper has answered";
    ASSERT_TRUE(RunEventsUntil([&] { return changes > 0; }));
    EXPECT_FALSE(timer.Available());
    EXPECT_TRUE(timer.Unavailable().contains(QStringLiteral("нет права будить компьютер")))
        << timer.Unavailable().toStdString();
    EXPECT_TRUE(timer.Remedy().contains(QStringLiteral("sudo setcap cap_wake_alarm+ep ") + wrapper))
        << timer.Remedy().toStdString();
    timer.WakeAt(NowSecond() + 600); // quietly nothing
    EXPECT_FALSE(timer.Available());
}

// The helper as the program runs it, found among this process's children.
std::optional<TimerInfo> ChildTimer()
{
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        if (!text.contains("(quarvel-wake)"))
            continue;
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == getpid())
            return ReadTimer(pid.toLongLong());
    }
    return std::nullopt;
}

TEST(HelperWakeTimer, AMissingHelperIsSaidToBeMissing)
{
    HelperWakeTimer timer(QStringLiteral("/nonexistent/quarvel-wake"));
    int changes = 0;
    QObject::connect(&timer, &WakeTimer::AvailabilityChanged, [&] { ++changes; });
    ASSERT_TRUE(RunEventsUntil([&] { return changes > 0; }));
    EXPECT_FALSE(timer.Available());
    EXPECT_TRUE(timer.Unavailable().contains(QStringLiteral("Не удалось запустить помощника")))
        << timer.Unavailable().toStdString();
    EXPECT_FALSE(timer.Remedy().isEmpty());
}

// Runs the helper through a script at `path` that starts it as nobody, with CAP_WAKE_ALARM given
// by the caller, against the bus at `address`: a program run by someone polkit must judge.
void WriteNobodyWrapper(const QString& path, const QString& helper, const QString& address)
{
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec env DBUS_SYSTEM_BUS_ADDRESS='" + address.toUtf8() +
                 "' setpriv --inh-caps=+wake_alarm --ambient-caps=+wake_alarm --reuid=65534 "
                 "--regid=65534 --clear-groups '" +
                 helper.toUtf8() + "'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

// The error report's lines while it lives.
class ReportedErrors
{
public:
    ReportedErrors()
    {
        SetErrorSink([this](const QString& text) { lines.append(text); });
    }
    ~ReportedErrors() { SetErrorSink({}); }
    QStringList lines;
};

TEST_F(WakeHelperAsNobodyTest, TheProgramShowsWhatPolkitDecided)
{
    const QString wrapper = folder.filePath(QStringLiteral("wake-as-nobody"));
    ASSERT_NO_FATAL_FAILURE(WriteNobodyWrapper(wrapper, copy, authority.Address()));
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "refused");
        authority.Allow(allowed);
        HelperWakeTimer timer(wrapper);
        int changes = 0;
        QObject::connect(&timer, &WakeTimer::AvailabilityChanged, [&] { ++changes; });
        ASSERT_TRUE(RunEventsUntil([&] { return changes > 0; }));
        EXPECT_EQ(timer.Available(), allowed) << timer.Unavailable().toStdString();
        if (!allowed) {
            // Why, and how to change it, in the user's words.
            EXPECT_TRUE(timer.Unavailable().contains(QStringLiteral("в активном сеансе")))
                << timer.Unavailable().toStdString();
            EXPECT_TRUE(timer.Remedy().contains(QStringLiteral("polkit")))
                << timer.Remedy().toStdString();
            continue;
        }
        const std::int64_t at = NowSecond() + 600;
        timer.WakeAt(at);
        EXPECT_TRUE(RunEventsUntil([&] { return timer.Armed() == at; }));
        EXPECT_NEAR(ChildTimer().value_or(TimerInfo{}).remaining,
                    static_cast<double>(at - NowSecond()), 1.0);
    }
}

TEST(HelperWakeTimer, AMomentTheHelperRefusesIsNotTakenForArmed)
{
    // The real helper refuses only what the program never sends, or when the kernel refuses it
    // the timer; a stand-in that speaks its protocol refuses the moments ending in 99.
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("quarvel-wake"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho ready\nwhile read -r line; do\n  case \"$line\" in\n"
               "    *99) echo 'refused EPERM' ;;\n    none) echo disarmed ;;\n"
               "    *) echo \"armed $line\" ;;\n  esac\ndone\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    ReportedErrors errors;
    HelperWakeTimer timer(script);
    ASSERT_TRUE(RunEventsUntil([&] { return timer.Available(); }));
    const std::int64_t at = 1800000000;
    timer.WakeAt(at);
    ASSERT_TRUE(RunEventsUntil([&] { return timer.Armed() == at; }));
    timer.WakeAt(1800000099);
    ASSERT_TRUE(RunEventsUntil([&] { return !errors.lines.isEmpty(); }))
        << "the refusal went unnoticed";
    EXPECT_EQ(timer.Armed(), at) << "the helper keeps what it had";
    EXPECT_TRUE(errors.lines.value(0).contains(QStringLiteral("не смог завести таймер")))
        << errors.lines.value(0).toStdString();
    // A second refusal, then a moment it takes: answers come in order, so both were read.
    timer.WakeAt(1800000199);
    timer.WakeAt(at + 60);
    ASSERT_TRUE(RunEventsUntil([&] { return timer.Armed() == at + 60; }));
    EXPECT_EQ(errors.lines.size(), 1) << "said once: " << errors.lines.join('\n').toStdString();
    timer.Cancel();
    EXPECT_TRUE(RunEventsUntil([&] { return !timer.Armed().has_value(); }));
    EXPECT_TRUE(timer.Available());
}

// The helper as the program runs it: its pid among this process's children.
qint64 ChildHelper()
{
    return ChildNamed(getpid(), "quarvel-wake");
}

TEST(HelperWakeTimer, AHelperThatDiesIsStartedAgainAndGetsItsMomentBack)
{
    ReportedErrors errors;
    HelperWakeTimer timer(kHelper);
    timer.SetRestartPauses({50, 50, 50});
    int changes = 0;
    QObject::connect(&timer, &WakeTimer::AvailabilityChanged, [&] { ++changes; });
    ASSERT_TRUE(RunEventsUntil([&] { return timer.Available(); }));
    const std::int64_t at = NowSecond() + 600;
    timer.WakeAt(at);
    ASSERT_TRUE(RunEventsUntil([&] { return timer.Armed() == at; }));
    // Each death brings a new helper, armed again for the same moment.
    qint64 last = ChildHelper();
    for (int death = 0; death < 2; ++death) {
        SCOPED_TRACE(death);
        ASSERT_NE(last, 0);
        ASSERT_EQ(::kill(static_cast<pid_t>(last), SIGKILL), 0);
        qint64 next = 0;
        ASSERT_TRUE(RunEventsUntil([&] {
            next = ChildHelper();
            return next != 0 && next != last && timer.Armed() == at;
        })) << "not started again with its moment";
        EXPECT_NEAR(ChildTimer().value_or(TimerInfo{}).remaining,
                    static_cast<double>(at - NowSecond()), 1.0);
        last = next;
    }
    EXPECT_TRUE(timer.Available());
    EXPECT_EQ(changes, 1) << "a restart is no news to the user";
    EXPECT_EQ(errors.lines, QStringList());
}

TEST(HelperWakeTimer, AHelperThatKeepsDyingIsGivenUpOnAndTheUserToldOnce)
{
    ReportedErrors errors;
    QTemporaryDir folder;
    const QString starts = folder.filePath(QStringLiteral("starts"));
    const QString script = folder.filePath(QStringLiteral("quarvel-wake"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho started >> '" + starts.toUtf8() + "'\nexit 1\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    HelperWakeTimer timer(script);
    timer.SetRestartPauses({20, 40, 80});
    timer.WakeAt(NowSecond() + 600);
    ASSERT_TRUE(RunEventsUntil([&] { return !errors.lines.isEmpty(); }));
    RunEventsFor(300); // no further start, no second report
    QFile log(starts);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count('\n'), 4) << "the first start and three more";
    ASSERT_EQ(errors.lines.size(), 1);
    EXPECT_TRUE(errors.lines[0].contains(QStringLiteral("неожиданно завершился")));
    EXPECT_FALSE(timer.Available());
    EXPECT_TRUE(timer.Unavailable().contains(QStringLiteral("неожиданно завершился")))
        << timer.Unavailable().toStdString();
}

class WakeScheduleTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    IniFile file{folder.filePath(QStringLiteral("alarms.ini"))};
    SystemClock clock;
    AlarmEngine alarms{file, clock};
    bool switchOn = true;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        alarms.SetGlobalSwitch([this] { return switchOn; });
    }

    AlarmRecord Alarm(const QString& type, double dateTime, bool wakeUp)
    {
        AlarmRecord rec;
        rec.Type = type;
        rec.DateTime = dateTime;
        rec.Enabled = true;
        rec.WakeUp = wakeUp;
        rec.Weeks = QStringLiteral("1111111");
        return rec;
    }

    // Seconds until the helper's timer expires, as the kernel has it; -1 without a helper.
    static double Remaining() { return ChildTimer().value_or(TimerInfo{}).remaining; }

    // Waits until the helper's timer is not armed.
    static ::testing::AssertionResult Disarmed()
    {
        if (RunEventsUntil([&] { return Remaining() == 0; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "armed in " << Remaining() << " s";
    }

    // Waits until the helper's timer expires a lead before `moment`. The helper arms whole
    // seconds, and the time left is read a little later than the moment was worked out: ±1 s.
    ::testing::AssertionResult ArmedFor(double moment)
    {
        const auto expected = [&] {
            return (moment - clock.Now()) * 86400 - WakeSchedule::kLeadSeconds;
        };
        if (RunEventsUntil([&] { return std::abs(Remaining() - expected()) <= 1.0; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "armed in " << Remaining() << " s, not " << expected();
    }
};

TEST_F(WakeScheduleTest, FollowsTheAlarmThroughSwitchSnoozeAndEdit)
{
    HelperWakeTimer timer(kHelper);
    WakeSchedule schedule(alarms, timer);
    ASSERT_TRUE(RunEventsUntil([&] { return timer.Available(); }))
        << timer.Unavailable().toStdString();
    const double now = clock.Now();
    const double due = now + 10 * kMinute;
    alarms.AddAlarm(Alarm(QStringLiteral("Once"), due, true));
    // A later alarm that does not wake the computer never moves the timer.
    alarms.AddAlarm(Alarm(QStringLiteral("Once"), now + 2 * kMinute, false));
    EXPECT_EQ(ChildTimer().value_or(TimerInfo{}).clockid, 8);
    EXPECT_TRUE(ArmedFor(due));

    alarms.EnableAlarm(1, false);
    EXPECT_TRUE(Disarmed()) << "a disabled alarm wakes nothing";
    alarms.EnableAlarm(1, true);
    EXPECT_TRUE(ArmedFor(due));

    switchOn = false;
    alarms.GlobalSwitchToggled();
    EXPECT_TRUE(Disarmed()) << "the global switch is off";
    switchOn = true;
    alarms.GlobalSwitchToggled();
    EXPECT_TRUE(ArmedFor(due));

    const double snoozed = clock.Now() + 5 * kMinute;
    alarms.PostponeAlarm(1, 5, false);
    EXPECT_TRUE(ArmedFor(snoozed)) << "the snooze comes first";
    alarms.PostponeAlarm(1, 0, true);
    EXPECT_TRUE(ArmedFor(due));

    AlarmRecord edited = alarms.ReadAlarm(1);
    edited.DateTime = clock.Now() + 20 * kMinute;
    alarms.SaveAlarm(edited);
    EXPECT_TRUE(ArmedFor(edited.DateTime));
}

TEST_F(WakeScheduleTest, TheHourlyChimeAloneArmsNothing)
{
    AlarmRecord chime = Alarm(QStringLiteral("Hourly"), clock.Now() + 10 * kMinute, false);
    chime.Message = QStringLiteral("Chimes");
    alarms.AddAlarm(chime);
    HelperWakeTimer timer(kHelper);
    WakeSchedule schedule(alarms, timer);
    ASSERT_TRUE(RunEventsUntil([&] { return timer.Available(); }));
    alarms.LoadAlarms();
    EXPECT_TRUE(Disarmed());
    EXPECT_EQ(ChildTimer().value_or(TimerInfo{}).clockid, 8);
}

TEST_F(WakeScheduleTest, AnAlarmTheWakeUpBringsFiresOnTime)
{
    std::optional<AlarmRecord> fired;
    alarms.OnAlarm = [&](AlarmEngine&, const AlarmRecord& rec) { fired = rec; };
    HelperWakeTimer timer(kHelper);
    int wakeUps = 0;
    QObject::connect(&timer, &WakeTimer::Fired, [&] { ++wakeUps; });
    WakeSchedule schedule(alarms, timer);
    ASSERT_TRUE(RunEventsUntil([&] { return timer.Available(); }));
    // Due in two seconds: inside the lead, so the computer is woken at the moment itself.
    alarms.AddAlarm(Alarm(QStringLiteral("Daily"), clock.Now() + 2 * kSecond, true));
    ASSERT_TRUE(RunEventsUntil([&] { return fired.has_value() && wakeUps > 0; }, 10000));
    EXPECT_EQ(wakeUps, 1);
    EXPECT_FALSE(fired->Missed);
    // Tomorrow's moment is armed a lead ahead.
    EXPECT_TRUE(
        RunEventsUntil([&] { return Remaining() > 86400 - WakeSchedule::kLeadSeconds - 10; }));
    EXPECT_LE(Remaining(), 86400 - WakeSchedule::kLeadSeconds);
}

} // namespace
