#include "platform/linux/LogindPower.h"
#include "platform/linux/TimedatedClockSetter.h"

#include "PrintTo.h"

#include <QCoreApplication>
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

#include <functional>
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

// A private bus of its own dbus-daemon.
class PrivateBus final
{
public:
    // `type` "system" or "session"; `folder` holds its configuration and socket.
    void Start(const char* type, const QString& folder)
    {
        const QString config = folder + QStringLiteral("/%1.conf").arg(QLatin1String(type));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>") + type + "</type><listen>unix:dir=" +
                   folder.toUtf8() +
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
        m_name = QStringLiteral("mock-%1-bus-%2").arg(QLatin1String(type)).arg(++s_buses);
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_name));
        ASSERT_TRUE(m_bus->isConnected());
    }

    void Stop()
    {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
        StopProcess(m_daemon);
    }

    static void StopProcess(QProcess& process)
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }

    const QString& Address() const { return m_address; }
    QDBusConnection& Bus() const { return *m_bus; }

private:
    static inline int s_buses = 0;
    QProcess m_daemon;
    QString m_address;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
};

// Private system and session buses with mock services on them. Nothing here can reach the
// machine's real services or the user's session: the code under test only ever gets these.
class MockSystemBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_NO_FATAL_FAILURE(m_system.Start("system", m_temp.path()));
        ASSERT_NO_FATAL_FAILURE(m_session.Start("session", m_temp.path()));
        m_bus = &m_system.Bus();
    }

    void TearDown() override
    {
        for (QProcess& mock : m_mocks)
            PrivateBus::StopProcess(mock);
        m_system.Stop();
        m_session.Stop();
    }

    // Starts the dbusmock template `name` on the system bus.
    void StartTemplate(const QString& name, const QString& service)
    {
        StartMock(m_system, {QStringLiteral("--system"), QStringLiteral("--template"), name},
                  service);
    }

    // Starts a bare mock object `path` with `interface` for `service` on the session bus.
    void StartSessionObject(const QString& service, const QString& path, const QString& interface)
    {
        StartMock(m_session, {QStringLiteral("--session"), service, path, interface}, service);
    }

    // Runs dbusmock with `arguments` and waits for `service` to appear on `bus`.
    void StartMock(PrivateBus& bus, const QStringList& arguments, const QString& service)
    {
        QProcess& mock = m_mocks.emplace_back();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_system.Address());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.Address());
        mock.setProcessEnvironment(environment);
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start(kPython, QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        ASSERT_TRUE(mock.waitForStarted(5000));
        QElapsedTimer timer;
        timer.start();
        while (!bus.Bus().interface()->isServiceRegistered(service) && timer.elapsed() < 10000)
            QThread::msleep(20);
        ASSERT_TRUE(bus.Bus().interface()->isServiceRegistered(service)) << service.toStdString();
    }

    QDBusMessage CallMock(QDBusConnection& bus, const QString& service, const QString& path,
                          const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, kMockInterface, method);
        message.setArguments(arguments);
        return bus.call(message);
    }
    QDBusMessage CallMock(const QString& service, const QString& path, const QString& method,
                          const QVariantList& arguments = {})
    {
        return CallMock(*m_bus, service, path, method, arguments);
    }

    // Gives the mock object a method; `code` is Python run for each call (empty: return nothing).
    void AddMethod(QDBusConnection& bus, const QString& service, const QString& path,
                   const QString& interface, const QString& method, const QString& signature,
                   const QString& code = {})
    {
        const QDBusMessage reply = CallMock(bus, service, path, QStringLiteral("AddMethod"),
                                            {interface, method, signature, QString(), code});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Makes `method` of the mock object fail the way a polkit refusal does.
    void Refuse(const QString& service, const QString& path, const QString& interface,
                const QString& method, const QString& signature)
    {
        AddMethod(*m_bus, service, path, interface, method, signature, kRefusal);
    }

    // Every call the mock object at `path` received, oldest first.
    QList<Call> Calls(QDBusConnection& bus, const QString& service, const QString& path)
    {
        const QDBusMessage reply = CallMock(bus, service, path, QStringLiteral("GetCalls"));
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
    QList<Call> Calls(const QString& service, const QString& path)
    {
        return Calls(*m_bus, service, path);
    }

    static inline const QString kRefusal =
        QStringLiteral("raise dbus.exceptions.DBusException('Access denied', "
                       "name='org.freedesktop.DBus.Error.AccessDenied')");
    QTemporaryDir m_temp;
    PrivateBus m_system;
    PrivateBus m_session;
    QDBusConnection* m_bus = nullptr; // the system bus
    std::list<QProcess> m_mocks;
};

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kTimedate = QStringLiteral("org.freedesktop.timedate1");
const QString kTimedatePath = QStringLiteral("/org/freedesktop/timedate1");

using PowerTest = MockSystemBus;

TEST_F(PowerTest, EachActionIsOneNonInteractiveLogindCall)
{
    StartTemplate(QStringLiteral("logind"), kLogin);
    LogindPower power(*m_bus, m_session.Bus());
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

// Runs the event loop until `done` holds or five seconds have passed.
bool RunEventsUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void RunEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A desktop's session manager and the log-off it is asked for: no dialog, programs may save.
struct SessionManager
{
    const char* desktop;
    QString service;
    QString path;
    QString interface;
    QString method;
    QString signature;
    QVariantList arguments;
};

const SessionManager kGnome{"GNOME",
                            QStringLiteral("org.gnome.SessionManager"),
                            QStringLiteral("/org/gnome/SessionManager"),
                            QStringLiteral("org.gnome.SessionManager"),
                            QStringLiteral("Logout"),
                            QStringLiteral("u"),
                            {1u}};
const SessionManager kKde{"KDE",
                          QStringLiteral("org.kde.Shutdown"),
                          QStringLiteral("/Shutdown"),
                          QStringLiteral("org.kde.Shutdown"),
                          QStringLiteral("logout"),
                          QString(),
                          {}};
const SessionManager kXfce{"Xfce",
                           QStringLiteral("org.xfce.SessionManager"),
                           QStringLiteral("/org/xfce/SessionManager"),
                           QStringLiteral("org.xfce.Session.Manager"),
                           QStringLiteral("Logout"),
                           QStringLiteral("bb"),
                           {false, true}};

class LogOffTest : public MockSystemBus
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MockSystemBus::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartTemplate(QStringLiteral("logind"), kLogin));
    }

    // The session manager's object; `code` is what its log-off method does (empty: consent).
    void StartManager(const SessionManager& manager, const QString& code = {})
    {
        ASSERT_NO_FATAL_FAILURE(
            StartSessionObject(manager.service, manager.path, manager.interface));
        ASSERT_NO_FATAL_FAILURE(AddMethod(m_session.Bus(), manager.service, manager.path,
                                          manager.interface, manager.method, manager.signature,
                                          code));
    }
    QList<Call> ManagerCalls(const SessionManager& manager)
    {
        return Calls(m_session.Bus(), manager.service, manager.path);
    }

    // What logind was asked for, by method name.
    QStringList LogindCalls()
    {
        QStringList methods;
        for (const Call& call : Calls(kLogin, kLoginPath))
            methods.append(call.method);
        return methods;
    }

    void ExpectAskedOnly(const SessionManager& manager)
    {
        ASSERT_TRUE(RunEventsUntil([&] { return !ManagerCalls(manager).isEmpty(); }))
            << manager.desktop;
        const QList<Call> calls = ManagerCalls(manager);
        ASSERT_EQ(calls.size(), 1) << manager.desktop;
        EXPECT_EQ(calls[0].method, manager.method);
        EXPECT_EQ(calls[0].arguments, manager.arguments) << manager.desktop;
        RunEventsFor(500); // time enough for a wrong fallback to arrive
        EXPECT_TRUE(LogindCalls().isEmpty()) << manager.desktop << ": the session manager heard it";
    }
};

class SessionManagerLogOffTest : public LogOffTest,
                                 public ::testing::WithParamInterface<SessionManager>
{
};

TEST_P(SessionManagerLogOffTest, TheDesktopsSessionManagerLogsOffAndLogindIsLeftAlone)
{
    ASSERT_NO_FATAL_FAILURE(StartManager(GetParam()));
    EXPECT_TRUE(LogindPower(*m_bus, m_session.Bus()).Execute(Power::Request::LogOff));
    ExpectAskedOnly(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Desktops, SessionManagerLogOffTest, ::testing::Values(kGnome, kKde, kXfce),
                         [](const auto& info) { return std::string(info.param.desktop); });

TEST_F(LogOffTest, OnlyTheFirstSessionManagerThereIsAsked)
{
    ASSERT_NO_FATAL_FAILURE(StartManager(kXfce));
    ASSERT_NO_FATAL_FAILURE(StartManager(kKde));
    EXPECT_TRUE(LogindPower(*m_bus, m_session.Bus()).Execute(Power::Request::LogOff));
    ExpectAskedOnly(kKde);
    EXPECT_TRUE(ManagerCalls(kXfce).isEmpty());
}

TEST_F(LogOffTest, ASessionManagerThatRefusesIsNotOverruled)
{
    // Another program held the log-off up (or the user cancelled it): that stands.
    ASSERT_NO_FATAL_FAILURE(StartManager(kGnome, kRefusal));
    ASSERT_NO_FATAL_FAILURE(StartManager(kXfce));
    EXPECT_TRUE(LogindPower(*m_bus, m_session.Bus()).Execute(Power::Request::LogOff));
    ExpectAskedOnly(kGnome);
    EXPECT_TRUE(ManagerCalls(kXfce).isEmpty());
}

TEST_F(LogOffTest, WithoutASessionManagerLogindEndsTheUsersSession)
{
    const auto expectTerminated = [&](const char* situation) {
        ASSERT_TRUE(RunEventsUntil([&] { return !LogindCalls().isEmpty(); })) << situation;
        const QList<Call> calls = Calls(kLogin, kLoginPath);
        ASSERT_EQ(calls.size(), 1) << situation;
        EXPECT_EQ(calls[0].method, QStringLiteral("TerminateSession")) << situation;
        // logind resolves "auto" to the caller's own session, or else the user's graphical one.
        EXPECT_EQ(calls[0].arguments, QVariantList{QStringLiteral("auto")}) << situation;
        CallMock(kLogin, kLoginPath, QStringLiteral("ClearCalls"));
    };

    EXPECT_TRUE(LogindPower(*m_bus, QDBusConnection(QStringLiteral("unconnected")))
                    .Execute(Power::Request::LogOff));
    expectTerminated("no session bus");

    EXPECT_TRUE(LogindPower(*m_bus, m_session.Bus()).Execute(Power::Request::LogOff));
    expectTerminated("nothing on the session bus");

    // A session manager of another kind, without this log-off method, is no session manager.
    ASSERT_NO_FATAL_FAILURE(StartSessionObject(kGnome.service, kGnome.path, kGnome.interface));
    EXPECT_TRUE(LogindPower(*m_bus, m_session.Bus()).Execute(Power::Request::LogOff));
    expectTerminated("a session manager without the method");
}

TEST_F(PowerTest, RefusedOrUnreachableRequestIsAFailure)
{
    LogindPower power(*m_bus, m_session.Bus());
    EXPECT_FALSE(power.Execute(Power::Request::PowerOff)) << "no logind on the bus";

    StartTemplate(QStringLiteral("logind"), kLogin);
    Refuse(kLogin, kLoginPath, QStringLiteral("org.freedesktop.login1.Manager"),
           QStringLiteral("PowerOff"), QStringLiteral("b"));
    EXPECT_FALSE(power.Execute(Power::Request::PowerOff));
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
