// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/LogindPower.h"
#include "platform/linux/TimedatedClockSetter.h"
#include "timesync/TimeSync.h"

#include "DbusDaemon.h"
#include "PrintTo.h"
#include "RunEvents.h"
#include "unit/FakeSntpServer.h"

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
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>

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
        // An empty path means the configuration could not be written; the assert then returns from
        // Start, so no daemon is launched and no connection is tried.
        const QString config = WriteOpenBusConfig(folder, type);
        ASSERT_FALSE(config.isEmpty());
        // The daemon's address is what the mocks and this process connect to; an empty one means
        // it did not come up, and the assert ends Start before connecting.
        m_address = StartDbusDaemon(m_daemon, {QStringLiteral("--config-file=") + config});
        ASSERT_FALSE(m_address.isEmpty());
        // Qt keeps named connections in one registry per process, so each bus gets its own name
        // from the shared counter, for example "mock-system-bus-1" and then "mock-session-bus-2"
        // for the two buses of the first test.
        m_name = QStringLiteral("mock-%1-bus-%2").arg(QLatin1String(type)).arg(++s_buses);
        // Held through a pointer so Stop can destroy this object before the named connection is
        // released.
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_name));
        ASSERT_TRUE(m_bus->isConnected());
    }

    // The order matters: the connection object goes first, then disconnectFromBus releases the
    // name, and the daemon is stopped last, when nothing here uses its socket any more.
    void Stop()
    {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
        StopProcess(m_daemon);
    }

    // Asks politely, gives the process 5 s, and only then kills it and waits another 5 s; TearDown
    // uses the same routine for the mock processes.
    static void StopProcess(QProcess& process)
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }

    const QString& Address() const { return m_address; }
    // Dereferences the connection, so it may be used only between a successful Start and Stop.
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
    // Both daemons write their configuration and sockets into the one temporary folder; a fatal
    // failure here stops SetUp, and gtest then skips the test body, so no test runs with a null
    // m_bus.
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_NO_FATAL_FAILURE(m_system.Start("system", m_temp.path()));
        ASSERT_NO_FATAL_FAILURE(m_session.Start("session", m_temp.path()));
        // The single-bus overloads below default to this, the system bus; the session bus is
        // reached through m_session.
        m_bus = &m_system.Bus();
    }

    // Mocks are stopped before the buses, while the daemons they are connected to still run.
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
        // A std::list keeps the reference to each QProcess valid while later mocks are added,
        // which a growing vector would not.
        QProcess& mock = m_mocks.emplace_back();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both addresses are given whichever bus the mock is told to use, so it can only reach the
        // private daemons.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_system.Address());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.Address());
        mock.setProcessEnvironment(environment);
        // The mock's error output goes straight to the test's stderr, so Python tracebacks show in
        // the test log.
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start(kPython,
                   QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        ASSERT_TRUE(mock.waitForStarted(5000));
        QElapsedTimer timer;
        timer.start();
        // The name appears only once Python has started dbusmock; the synchronous query is
        // repeated every 20 ms for up to 10 s, which needs no event loop.
        while (!bus.Bus().interface()->isServiceRegistered(service) && timer.elapsed() < 10000)
            QThread::msleep(20);
        // Checked once more after the wait so a timeout fails with the missing service's name.
        ASSERT_TRUE(bus.Bus().interface()->isServiceRegistered(service)) << service.toStdString();
    }

    // A blocking call to dbusmock's control interface; a failure arrives as an error reply rather
    // than an exception, so callers that care check reply.type().
    QDBusMessage CallMock(QDBusConnection& bus, const QString& service, const QString& path,
                          const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(service, path, kMockInterface, method);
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
        // The five arguments are interface, method name, input signature, output signature and
        // Python code; the empty output signature makes the added method return nothing.
        const QDBusMessage reply = CallMock(bus, service, path, QStringLiteral("AddMethod"),
                                            {interface, method, signature, QString(), code});
        // A failed assert returns only from this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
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
        // GetCalls answers with an array of structures, each a 64-bit timestamp, the method name
        // and the arguments as variants.
        const QDBusMessage reply = CallMock(bus, service, path, QStringLiteral("GetCalls"));
        QList<Call> calls;
        // An unreachable mock gives an empty list, so a test that expects calls fails on their
        // count rather than on decoding.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return calls;
        // The log is not a registered Qt type, so it is walked by hand with QDBusArgument,
        // entering and leaving each array and structure in the same order as the signature.
        const auto log = reply.arguments().at(0).value<QDBusArgument>();
        log.beginArray();
        while (!log.atEnd()) {
            Call call;
            // The timestamp must be read to reach the method name but is not kept.
            quint64 time = 0;
            log.beginStructure();
            log >> time >> call.method;
            log.beginArray();
            while (!log.atEnd()) {
                QDBusVariant value;
                log >> value;
                // Each argument arrives wrapped in a variant and is stored unwrapped, so tests can
                // compare against plain QVariantLists.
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

    // Python run by the mock in place of a method: raising a DBusException with the AccessDenied
    // error name is how the failure reaches the caller.
    static inline const QString kRefusal =
        QStringLiteral("raise dbus.exceptions.DBusException('Access denied', "
                       "name='org.freedesktop.DBus.Error.AccessDenied')");
    QTemporaryDir m_temp;
    PrivateBus m_system;
    PrivateBus m_session;
    // Not owned; it points into m_system and is set only by SetUp.
    QDBusConnection* m_bus = nullptr; // the system bus
    std::list<QProcess> m_mocks;
};

// Well-known names and object paths of logind and timedated, as the code under test addresses
// them.
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kTimedate = QStringLiteral("org.freedesktop.timedate1");
const QString kTimedatePath = QStringLiteral("/org/freedesktop/timedate1");

using PowerTest = MockSystemBus;

// For every power request, logind must receive exactly one call whose only argument, the
// interactive flag, is false.
TEST_F(PowerTest, EachActionIsOneNonInteractiveLogindCall)
{
    // The dbusmock logind template provides the manager object at kLoginPath.
    StartTemplate(QStringLiteral("logind"), kLogin);
    // Given the system bus for logind and the session bus for desktop session managers.
    LogindPower power(*m_bus, m_session.Bus());
    EXPECT_TRUE(power.SetShutdownPrivilege(true));
    // Each request paired with the logind method it must become.
    const struct
    {
        Power::Request request;
        const char* method;
    } cases[] = {{Power::Request::Reboot, "Reboot"},
                 {Power::Request::PowerOff, "PowerOff"},
                 {Power::Request::Suspend, "Suspend"},
                 {Power::Request::Hibernate, "Hibernate"}};
    for (const auto& c : cases) {
        // Empties the mock's log so each case counts only its own call.
        CallMock(kLogin, kLoginPath, QStringLiteral("ClearCalls"));
        EXPECT_TRUE(power.Execute(c.request)) << c.method;
        const QList<Call> calls = Calls(kLogin, kLoginPath);
        ASSERT_EQ(calls.size(), 1) << c.method;
        EXPECT_EQ(calls[0].method, QString::fromLatin1(c.method));
        // A single boolean false, compared after Calls has unwrapped the variant.
        EXPECT_EQ(calls[0].arguments, QVariantList{false});
    }
}

// A desktop's session manager and the log-off it is asked for: no dialog, programs may save.
struct SessionManager
{
    // Used in failure messages and as the suffix of the parameterised test names.
    const char* desktop;
    QString service;
    QString path;
    QString interface;
    QString method;
    // The input signature given to AddMethod; empty for a method without arguments.
    QString signature;
    // The arguments the manager must receive, compared exactly against the recorded call.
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
// Here the interface name differs from the service name, so the two fields cannot be merged.
const SessionManager kXfce{"Xfce",
                           QStringLiteral("org.xfce.SessionManager"),
                           QStringLiteral("/org/xfce/SessionManager"),
                           QStringLiteral("org.xfce.Session.Manager"),
                           QStringLiteral("Logout"),
                           QStringLiteral("bb"),
                           {false, true}};

// logind runs in every log-off test, so any call that wrongly falls back to it is recorded.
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
        // The object is created bare and given only the log-off method, so a manager offers
        // exactly the one method the test expects to be called.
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

    // Checks that the manager got exactly one call with its expected arguments and that logind got
    // none.
    void ExpectAskedOnly(const SessionManager& manager)
    {
        // The call may reach the manager only after events run, so the check is repeated through
        // RunEventsUntil instead of being made at once.
        ASSERT_TRUE(RunEventsUntil([&] { return !ManagerCalls(manager).isEmpty(); }))
            << manager.desktop;
        const QList<Call> calls = ManagerCalls(manager);
        ASSERT_EQ(calls.size(), 1) << manager.desktop;
        EXPECT_EQ(calls[0].method, manager.method);
        EXPECT_EQ(calls[0].arguments, manager.arguments) << manager.desktop;
        RunEventsFor(500); // time enough for a wrong fallback to arrive
        // logind is checked only after the extra wait, so a late fallback call would still be
        // seen.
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

// Test names end in the desktop, for example ".../GNOME", taken from the parameter's desktop
// field.
INSTANTIATE_TEST_SUITE_P(Desktops, SessionManagerLogOffTest, ::testing::Values(kGnome, kKde, kXfce),
                         [](const auto& info) { return std::string(info.param.desktop); });

// Xfce's manager is started first, yet only KDE's may be asked, and Xfce's must see no call.
TEST_F(LogOffTest, OnlyTheFirstSessionManagerThereIsAsked)
{
    ASSERT_NO_FATAL_FAILURE(StartManager(kXfce));
    ASSERT_NO_FATAL_FAILURE(StartManager(kKde));
    EXPECT_TRUE(LogindPower(*m_bus, m_session.Bus()).Execute(Power::Request::LogOff));
    ExpectAskedOnly(kKde);
    EXPECT_TRUE(ManagerCalls(kXfce).isEmpty());
}

// GNOME's method raises AccessDenied; Execute must still report true, and neither Xfce's manager
// nor logind may be tried afterwards.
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
    // Clears logind's log at the end so each situation starts counting from nothing.
    const auto expectTerminated = [&](const char* situation) {
        ASSERT_TRUE(RunEventsUntil([&] { return !LogindCalls().isEmpty(); })) << situation;
        const QList<Call> calls = Calls(kLogin, kLoginPath);
        ASSERT_EQ(calls.size(), 1) << situation;
        EXPECT_EQ(calls[0].method, QStringLiteral("TerminateSession")) << situation;
        // logind resolves "auto" to the caller's own session, or else the user's graphical one.
        EXPECT_EQ(calls[0].arguments, QVariantList{QStringLiteral("auto")}) << situation;
        CallMock(kLogin, kLoginPath, QStringLiteral("ClearCalls"));
    };

    // A QDBusConnection built from a name with no connection behind it is not connected, which
    // stands for having no session bus at all.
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

// Without logind the request fails; once logind exists but refuses PowerOff with AccessDenied, it
// fails too.
TEST_F(PowerTest, RefusedOrUnreachableRequestIsAFailure)
{
    LogindPower power(*m_bus, m_session.Bus());
    EXPECT_FALSE(power.Execute(Power::Request::PowerOff)) << "no logind on the bus";

    StartTemplate(QStringLiteral("logind"), kLogin);
    // Replaces the template's PowerOff with one that raises AccessDenied; "b" matches its single
    // interactive flag.
    Refuse(kLogin, kLoginPath, QStringLiteral("org.freedesktop.login1.Manager"),
           QStringLiteral("PowerOff"), QStringLiteral("b"));
    EXPECT_FALSE(power.Execute(Power::Request::PowerOff));
}

// polkit's well-known name, authority object and interface, and the action id the clock setter
// must ask about.
const QString kPolkit = QStringLiteral("org.freedesktop.PolicyKit1");
const QString kPolkitPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString kPolkitInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
const QString kSetTimeAction = QStringLiteral("org.freedesktop.timedate1.set-time");

// A direct setter that only records: the real one would set this machine's clock.
struct DirectRecord
{
    // Every time handed to the direct setter, in order; result is what each of those calls
    // returns.
    QList<qint64> times;
    bool result = true;
    TimedatedClockSetter::DirectSetter Setter()
    {
        // Captures this, so the DirectRecord must outlive the setter; in each test it is declared
        // first and so destroyed last.
        return [this](qint64 time) {
            times.append(time);
            return result;
        };
    }
};

class ClockSetterTest : public MockSystemBus
{
protected:
    // timedated, which like the real one refuses SetTime while it keeps the clock by NTP.
    void StartTimedated(bool ntp)
    {
        // "-p" passes the JSON parameters to the timedated template, which here only choose the
        // NTP property.
        ASSERT_NO_FATAL_FAILURE(StartMock(
            m_system,
            {QStringLiteral("--system"), QStringLiteral("--template"), QStringLiteral("timedated"),
             QStringLiteral("-p"),
             ntp ? QStringLiteral("{\"NTP\": true}") : QStringLiteral("{\"NTP\": false}")},
            kTimedate));
        // Replaces SetTime, whose arguments are the time in microseconds and the relative and
        // interactive flags, with Python that raises timedated's error while NTP is true and
        // otherwise returns nothing.
        ASSERT_NO_FATAL_FAILURE(AddMethod(
            *m_bus, kTimedate, kTimedatePath, kTimedate, QStringLiteral("SetTime"),
            QStringLiteral("xbb"),
            QStringLiteral("if self.props['org.freedesktop.timedate1']['NTP']:\n"
                           "    raise dbus.exceptions.DBusException('Automatic time "
                           "synchronization is enabled', "
                           "name='org.freedesktop.timedate1.AutomaticTimeSyncEnabled')")));
    }

    // polkit's authority; `code` answers CheckAuthorization (args: subject, action, details,
    // flags, cancellation id).
    void StartPolkit(const QString& code)
    {
        // The mock process is started once; a later call only re-adds CheckAuthorization, so a
        // test can change polkit's answer partway through.
        if (!m_bus->interface()->isServiceRegistered(kPolkit)) {
            ASSERT_NO_FATAL_FAILURE(StartMock(
                m_system, {QStringLiteral("--system"), kPolkit, kPolkitPath, kPolkitInterface},
                kPolkit));
        }
        // Input is subject, action id, details, flags and cancellation id; output is the
        // is-authorised and is-challenge flags and a details map.
        const QDBusMessage reply =
            CallMock(kPolkit, kPolkitPath, QStringLiteral("AddMethod"),
                     {kPolkitInterface, QStringLiteral("CheckAuthorization"),
                      QStringLiteral("(sa{sv})sa{ss}us"), QStringLiteral("(bba{ss})"), code});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    void StartPolkit(bool grant)
    {
        // Authorised only for the set-time action and only when granting; with grant false the
        // code reads "args[1] == '...set-time' and False", which is always False.
        StartPolkit(
            QStringLiteral("ret = (args[1] == '%1' and %2, False, {})")
                .arg(kSetTimeAction, grant ? QStringLiteral("True") : QStringLiteral("False")));
    }

    // The callback must not run inside CheckRight itself; the answer is then awaited from the
    // event loop, and an empty optional means none came.
    std::optional<SystemClockSetter::Right> CheckRight(TimedatedClockSetter& setter, bool mayAsk)
    {
        std::optional<SystemClockSetter::Right> right;
        setter.CheckRight(mayAsk, [&](SystemClockSetter::Right r) { right = r; });
        EXPECT_FALSE(right) << "answers from the event loop";
        RunEventsUntil([&] { return right.has_value(); });
        return right;
    }
    // Same pattern for setting the clock: no answer inside the call, then a wait for the callback.
    std::optional<bool> Set(TimedatedClockSetter& setter, qint64 time)
    {
        std::optional<bool> set;
        setter.SetSystemClock(time, [&](bool s) { set = s; });
        EXPECT_FALSE(set) << "answers from the event loop";
        RunEventsUntil([&] { return set.has_value(); });
        return set;
    }
};

TEST_F(ClockSetterTest, SetsAbsoluteTimeThroughTimedatedWithoutAPrompt)
{
    ASSERT_NO_FATAL_FAILURE(StartTimedated(false));
    DirectRecord direct;
    TimedatedClockSetter setter(*m_bus, direct.Setter());
    // Microseconds since the epoch, the unit SetTime's first argument takes.
    const qint64 time = Q_INT64_C(1735689600123456); // 2025-01-01 00:00:00.123456 UTC

    EXPECT_EQ(Set(setter, time), true);
    const QList<Call> calls = Calls(kTimedate, kTimedatePath);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, QStringLiteral("SetTime"));
    // Passed unchanged as an absolute time, since the relative flag is false, and with the
    // interactive flag false.
    EXPECT_EQ(calls[0].arguments, (QVariantList{time, false, false}));
    EXPECT_TRUE(direct.times.isEmpty());
}

TEST_F(ClockSetterTest, TheRightIsPolkitsSetTimeActionAskedWithAPromptOnlyWhenAllowed)
{
    ASSERT_NO_FATAL_FAILURE(StartTimedated(false));
    ASSERT_NO_FATAL_FAILURE(StartPolkit(true));
    DirectRecord direct;
    TimedatedClockSetter setter(*m_bus, direct.Setter());
    // The first check may prompt, the second may not; both must reach polkit.
    EXPECT_EQ(CheckRight(setter, true), SystemClockSetter::Right::Granted);
    EXPECT_EQ(CheckRight(setter, false), SystemClockSetter::Right::Granted);
    const QList<Call> calls = Calls(kPolkit, kPolkitPath);
    ASSERT_EQ(calls.size(), 2);
    for (const Call& call : calls) {
        ASSERT_EQ(call.arguments.size(), 5);
        // Index 1 is the action id in CheckAuthorization's arguments, and index 3 below is the
        // flags.
        EXPECT_EQ(call.arguments[1], kSetTimeAction);
    }
    EXPECT_EQ(calls[0].arguments[3].toUInt(), 1u) << "AllowUserInteraction";
    EXPECT_EQ(calls[1].arguments[3].toUInt(), 0u) << "nobody is asked";
    for (const Call& call : Calls(kTimedate, kTimedatePath))
        EXPECT_NE(call.method, QStringLiteral("SetTime")) << "asking for the right sets nothing";

    // The same setter is asked again after polkit's answer changes, so a grant from earlier must
    // not be reused.
    ASSERT_NO_FATAL_FAILURE(StartPolkit(false));
    EXPECT_EQ(CheckRight(setter, true), SystemClockSetter::Right::Refused);
}

// With NTP on, the setter must report that the system keeps the time without asking polkit, and a
// set must fail without touching the direct setter.
TEST_F(ClockSetterTest, WhileTheSystemKeepsTheTimeNobodyIsAskedAndTimedatedRefuses)
{
    ASSERT_NO_FATAL_FAILURE(StartTimedated(true));
    ASSERT_NO_FATAL_FAILURE(StartPolkit(true));
    DirectRecord direct;
    TimedatedClockSetter setter(*m_bus, direct.Setter());
    EXPECT_EQ(CheckRight(setter, true), SystemClockSetter::Right::SystemSynchronises);
    EXPECT_TRUE(Calls(kPolkit, kPolkitPath).isEmpty());
    // Were it tried anyway, the mock refuses like timedated, and that is final.
    EXPECT_EQ(Set(setter, 42), false);
    EXPECT_TRUE(direct.times.isEmpty());
}

TEST_F(ClockSetterTest, APromptDoesNotStopTheEventLoop)
{
    ASSERT_NO_FATAL_FAILURE(StartTimedated(false));
    // The user takes a while to answer.
    ASSERT_NO_FATAL_FAILURE(
        StartPolkit(QStringLiteral("import time; time.sleep(1.5); ret = (True, False, {})")));
    TimedatedClockSetter setter(*m_bus);
    int ticks = 0;
    // Counts every 100 ms while polkit takes 1.5 s to answer, about 15 ticks if the event loop
    // keeps running; 7 leaves room for a slow machine.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    EXPECT_EQ(CheckRight(setter, true), SystemClockSetter::Right::Granted);
    EXPECT_GE(ticks, 7) << "timers ran during the wait";
}

TEST_F(ClockSetterTest, RefusalIsFinalAndNotWorkedAround)
{
    ASSERT_NO_FATAL_FAILURE(StartTimedated(false));
    // timedated is present but refuses, so the direct setter must not be tried as a way round.
    Refuse(kTimedate, kTimedatePath, kTimedate, QStringLiteral("SetTime"), QStringLiteral("xbb"));
    DirectRecord direct;
    TimedatedClockSetter setter(*m_bus, direct.Setter());
    EXPECT_EQ(Set(setter, 1), false);
    EXPECT_TRUE(direct.times.isEmpty());
}

// No timedated runs on the private bus, so both the right check and each set fall to the direct
// setter.
TEST_F(ClockSetterTest, WithoutTimedatedTheClockIsSetDirectlyWhereAllowed)
{
    DirectRecord direct;
    TimedatedClockSetter setter(*m_bus, direct.Setter());
    EXPECT_EQ(CheckRight(setter, true), SystemClockSetter::Right::Granted)
        << "the direct set decides";
    EXPECT_EQ(Set(setter, 42), true);
    // The second set must report the direct setter's failure, yet both times are still recorded.
    direct.result = false; // no right to set the clock
    EXPECT_EQ(Set(setter, 43), false);
    EXPECT_EQ(direct.times, (QList<qint64>{42, 43}));
}

// With no polkit on the bus, the check answers Granted even when no prompt is allowed.
TEST_F(ClockSetterTest, WithoutPolkitTimedatedJudgesTheSetItself)
{
    ASSERT_NO_FATAL_FAILURE(StartTimedated(false));
    TimedatedClockSetter setter(*m_bus);
    EXPECT_EQ(CheckRight(setter, false), SystemClockSetter::Right::Granted);
}

TEST_F(ClockSetterTest, SynchronisingAsksPolkitThenTheServerThenSetsWithoutAPrompt)
{
    ASSERT_NO_FATAL_FAILURE(StartTimedated(false));
    ASSERT_NO_FATAL_FAILURE(StartPolkit(true));
    FakeSntpServer server;
    ASSERT_TRUE(server.IsListening());
    // The fake server's time is 90 s behind this machine's clock.
    server.skewMicros = -90 * Q_INT64_C(1000000);
    SntpClient client;
    TimedatedClockSetter setter(*m_bus);
    bool flag = false;
    // The first callback raises the flag and the second lowers it.
    TimeSync sync(client, setter, {[&] { flag = true; }, [&] { flag = false; }});

    std::optional<TimeSync::ApplyOutcome> outcome;
    // The set time is bounded by the clock read before and after Apply, shifted by the skew, with
    // 50 ms slack each side; if before is T, it must be at least T − 90,050,000 µs.
    const qint64 before = SntpClient::SystemUtcMicroseconds();
    sync.Apply(server.Server(), true, [&](TimeSync::ApplyOutcome o) { outcome = o; });
    ASSERT_TRUE(RunEventsUntil([&] { return outcome.has_value(); }));
    const qint64 after = SntpClient::SystemUtcMicroseconds();
    EXPECT_EQ(*outcome, TimeSync::ApplyOutcome::Synchronised);
    EXPECT_TRUE(flag) << "a 90 s change is noticed, and the notice lowers the flag";
    // Exactly one polkit check, and its flags are 1, so that one check allowed a prompt.
    ASSERT_EQ(Calls(kPolkit, kPolkitPath).size(), 1);
    EXPECT_EQ(Calls(kPolkit, kPolkitPath)[0].arguments.value(3).toUInt(), 1u);
    QList<Call> sets;
    for (const Call& call : Calls(kTimedate, kTimedatePath))
        if (call.method == QStringLiteral("SetTime"))
            sets.append(call);
    ASSERT_EQ(sets.size(), 1);
    // Only one SetTime may have happened; its first argument is the absolute time in microseconds.
    const qint64 time = sets[0].arguments.value(0).toLongLong();
    EXPECT_GE(time, before + server.skewMicros - 50000);
    EXPECT_LE(time, after + server.skewMicros + 50000);
    EXPECT_EQ(sets[0].arguments.mid(1), (QVariantList{false, false}));

    // Refused by timedated: no notice will come, so the flag is down again.
    Refuse(kTimedate, kTimedatePath, kTimedate, QStringLiteral("SetTime"), QStringLiteral("xbb"));
    // Cleared so that the wait below sees only the second Apply's outcome.
    outcome.reset();
    sync.Apply(server.Server(), true, [&](TimeSync::ApplyOutcome o) { outcome = o; });
    ASSERT_TRUE(RunEventsUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, TimeSync::ApplyOutcome::Failed);
    // After the refused set the flag must be down again.
    EXPECT_FALSE(flag);
}

} // namespace
} // namespace quarvel
