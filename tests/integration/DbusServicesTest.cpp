#include "platform/linux/LogindPower.h"
#include "platform/linux/TimedatedClockSetter.h"

#include "PrintTo.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <list>
#include <memory>

namespace quarvel {
namespace {

// Debian's interpreter, which has python3-dbusmock; another python3 may come first on PATH.
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

struct Call
{
    QString method;
    QVariantList arguments;
};

// A private bus with mock logind and timedated on it. Nothing here can reach the machine's
// real services: the code under test only ever gets this bus.
class MockSystemBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        const QString config = m_temp.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>system</type><listen>unix:dir=" + m_temp.path().toUtf8() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                   "<allow receive_sender=\"*\"/></policy></busconfig>\n");
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        ASSERT_FALSE(m_address.isEmpty());
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            m_address, QStringLiteral("mock-system-bus-%1").arg(++s_buses)));
        ASSERT_TRUE(m_bus->isConnected());
    }

    void TearDown() override
    {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("mock-system-bus-%1").arg(s_buses));
        for (QProcess& mock : m_mocks)
            Stop(mock);
        Stop(m_daemon);
    }

    static void Stop(QProcess& process)
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }

    // Starts the dbusmock template `name` and waits for `service` to appear on the bus.
    void StartTemplate(const QString& name, const QString& service)
    {
        QProcess& mock = m_mocks.emplace_back();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        mock.setProcessEnvironment(environment);
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start(kPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                             QStringLiteral("--system"), QStringLiteral("--template"), name});
        ASSERT_TRUE(mock.waitForStarted(5000));
        QElapsedTimer timer;
        timer.start();
        while (!m_bus->interface()->isServiceRegistered(service) && timer.elapsed() < 10000)
            QThread::msleep(20);
        ASSERT_TRUE(m_bus->interface()->isServiceRegistered(service)) << name.toStdString();
    }

    QDBusMessage CallMock(const QString& service, const QString& path, const QString& method,
                          const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, kMockInterface, method);
        message.setArguments(arguments);
        return m_bus->call(message);
    }

    // Makes `method` of the mock object fail the way a polkit refusal does.
    void Refuse(const QString& service, const QString& path, const QString& interface,
                const QString& method, const QString& signature)
    {
        const QDBusMessage reply = CallMock(
            service, path, QStringLiteral("AddMethod"),
            {interface, method, signature, QString(),
             QStringLiteral("raise dbus.exceptions.DBusException('Access denied', "
                            "name='org.freedesktop.DBus.Error.AccessDenied')")});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Every call the mock object at `path` received, oldest first.
    QList<Call> Calls(const QString& service, const QString& path)
    {
        const QDBusMessage reply = CallMock(service, path, QStringLiteral("GetCalls"));
        QList<Call> calls;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return calls;
        const auto log = reply.arguments().at(0).value<QDBusArgument>();
        log.beginArray();
        while (!log.atEnd()) {
            Call call;
            quint64 time = 0;
            log.beginStructure();
            log >> time >> call.method;
            log.beginArray();
            while (!log.atEnd()) {
                QDBusVariant value;
                log >> value;
                call.arguments.append(value.variant());
            }
            log.endArray();
            log.endStructure();
            calls.append(call);
        }
        log.endArray();
        return calls;
    }

    static inline int s_buses = 0;
    QTemporaryDir m_temp;
    QProcess m_daemon;
    std::list<QProcess> m_mocks;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
};

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kTimedate = QStringLiteral("org.freedesktop.timedate1");
const QString kTimedatePath = QStringLiteral("/org/freedesktop/timedate1");

using PowerTest = MockSystemBus;

TEST_F(PowerTest, EachActionIsOneNonInteractiveLogindCall)
{
    StartTemplate(QStringLiteral("logind"), kLogin);
    LogindPower power(*m_bus);
    EXPECT_TRUE(power.SetShutdownPrivilege(true));
    const struct
    {
        Power::Request request;
        const char* method;
    } cases[] = {{Power::Request::Reboot, "Reboot"},
                 {Power::Request::PowerOff, "PowerOff"},
                 {Power::Request::Suspend, "Suspend"},
                 {Power::Request::Hibernate, "Hibernate"}};
    for (const auto& c : cases) {
        CallMock(kLogin, kLoginPath, QStringLiteral("ClearCalls"));
        EXPECT_TRUE(power.Execute(c.request)) << c.method;
        const QList<Call> calls = Calls(kLogin, kLoginPath);
        ASSERT_EQ(calls.size(), 1) << c.method;
        EXPECT_EQ(calls[0].method, QString::fromLatin1(c.method));
        EXPECT_EQ(calls[0].arguments, QVariantList{false});
    }
}

TEST_F(PowerTest, LogOffTerminatesTheUsersOwnSession)
{
    StartTemplate(QStringLiteral("logind"), kLogin);
    // logind itself resolves "auto" to the caller's session; the mock needs the object.
    const QDBusMessage added = CallMock(
        kLogin, kLoginPath, QStringLiteral("AddSession"),
        {QStringLiteral("auto"), QStringLiteral("seat0"), 1000u, QStringLiteral("user"), true});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    const QString session = QStringLiteral("/org/freedesktop/login1/session/auto");
    CallMock(kLogin, kLoginPath, QStringLiteral("ClearCalls"));

    EXPECT_TRUE(LogindPower(*m_bus).Execute(Power::Request::LogOff));
    const QList<Call> calls = Calls(kLogin, session);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, QStringLiteral("Terminate"));
    EXPECT_TRUE(calls[0].arguments.isEmpty());
    EXPECT_TRUE(Calls(kLogin, kLoginPath).isEmpty()) << "no power call on the way";
}

TEST_F(PowerTest, RefusedOrUnreachableRequestIsAFailure)
{
    LogindPower power(*m_bus);
    EXPECT_FALSE(power.Execute(Power::Request::PowerOff)) << "no logind on the bus";

    StartTemplate(QStringLiteral("logind"), kLogin);
    Refuse(kLogin, kLoginPath, QStringLiteral("org.freedesktop.login1.Manager"),
           QStringLiteral("PowerOff"), QStringLiteral("b"));
    EXPECT_FALSE(power.Execute(Power::Request::PowerOff));
    EXPECT_FALSE(power.Execute(Power::Request::LogOff)) << "the mock has no session";
}

using ClockSetterTest = MockSystemBus;

// A direct setter that only records: the real one would set this machine's clock.
struct DirectRecord
{
    QList<qint64> times;
    bool result = true;
    TimedatedClockSetter::DirectSetter Setter()
    {
        return [this](qint64 time) {
            times.append(time);
            return result;
        };
    }
};

TEST_F(ClockSetterTest, SetsAbsoluteTimeThroughTimedatedAllowingAPrompt)
{
    StartTemplate(QStringLiteral("timedated"), kTimedate);
    DirectRecord direct;
    TimedatedClockSetter setter(*m_bus, direct.Setter());
    const qint64 time = Q_INT64_C(1735689600123456); // 2025-01-01 00:00:00.123456 UTC

    EXPECT_TRUE(setter.SetSystemClock(time));
    const QList<Call> calls = Calls(kTimedate, kTimedatePath);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, QStringLiteral("SetTime"));
    EXPECT_EQ(calls[0].arguments, (QVariantList{time, false, true}));
    EXPECT_TRUE(direct.times.isEmpty());
}

TEST_F(ClockSetterTest, RefusalIsFinalAndNotWorkedAround)
{
    StartTemplate(QStringLiteral("timedated"), kTimedate);
    Refuse(kTimedate, kTimedatePath, kTimedate, QStringLiteral("SetTime"), QStringLiteral("xbb"));
    DirectRecord direct;
    EXPECT_FALSE(TimedatedClockSetter(*m_bus, direct.Setter()).SetSystemClock(1));
    EXPECT_TRUE(direct.times.isEmpty());
}

TEST_F(ClockSetterTest, WithoutTimedatedTheClockIsSetDirectlyWhereAllowed)
{
    DirectRecord direct;
    TimedatedClockSetter setter(*m_bus, direct.Setter());
    EXPECT_TRUE(setter.SetSystemClock(42));
    direct.result = false; // no right to set the clock
    EXPECT_FALSE(setter.SetSystemClock(43));
    EXPECT_EQ(direct.times, (QList<qint64>{42, 43}));
}

} // namespace
} // namespace quarvel
