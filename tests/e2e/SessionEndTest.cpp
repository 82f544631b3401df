// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a desktop session, as the real program meets it: a session manager of the test's
// own (XSMP over a local ICE socket, what xsm and the desktops' managers speak) asks it to save
// itself and to die, and the settings must be saved as the exit command saves them.
#include "ProgramRun.h"
#include "XvfbServer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <X11/SM/SMlib.h>
#include <poll.h>

using namespace quarvel;

namespace {

// Lets every client in, on the ICE level and on the session protocol's.
Bool AcceptEveryHost(char*)
{
    return True;
}

// A session manager for one client at a time: it listens on a local ICE socket, registers
// whoever comes, answers what a client asks, and sends the requests a test names.
class SessionManager final
{
public:
    SessionManager()
    {
        // ICE's own handler of a broken connection ends the process with exit code 0, which
        // would pass the test half-way when a client goes; returning leaves it to ServeOnce,
        // which closes the connection.
        IceSetIOErrorHandler([](IceConn) {});
        char error[256] = {};
        if (!SmsInitialize("Quarvel tests", "1.0", &SessionManager::NewClient, this,
                           &AcceptEveryHost, sizeof error, error))
            return;
        if (!IceListenForConnections(&m_listenCount, &m_listeners, sizeof error, error))
            return;
        for (int i = 0; i < m_listenCount; ++i) {
            IceSetHostBasedAuthProc(m_listeners[i], &AcceptEveryHost);
            char* id = IceGetListenConnectionString(m_listeners[i]);
            if (m_address.isEmpty() && QByteArray(id).startsWith("local/"))
                m_address = QString::fromLatin1(id);
            std::free(id);
        }
    }
    ~SessionManager()
    {
        for (IceConn c : m_connections)
            IceCloseConnection(c);
        if (m_listeners != nullptr)
            IceFreeListenObjs(m_listenCount, m_listeners);
    }
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // SESSION_MANAGER for the clients; empty when the manager could not listen.
    const QString& Address() const { return m_address; }
    bool Registered() const { return m_client != nullptr; }
    int SavesDone() const { return m_savesDone; }

    // Serves the socket until `done` holds (true) or `ms` pass (false).
    template <typename Done> bool ServeUntil(Done done, int ms)
    {
        return QTest::qWaitFor(
            [&] {
                ServeOnce();
                return done();
            },
            ms);
    }

    // SaveYourself as at log-off or a checkpoint: the program's own data and the session's
    // (what xsm and the desktops ask for), no interaction, not fast.
    void SaveYourself(bool shutdown)
    {
        SmsSaveYourself(m_client, SmSaveBoth, shutdown ? True : False, SmInteractStyleNone, False);
        IceFlush(SmsGetIceConnection(m_client));
    }
    void Die()
    {
        SmsDie(m_client);
        IceFlush(SmsGetIceConnection(m_client));
    }

private:
    // Takes new connections and handles what has come in, without waiting.
    void ServeOnce()
    {
        std::vector<pollfd> fds;
        for (int i = 0; i < m_listenCount; ++i)
            fds.push_back({IceGetListenConnectionNumber(m_listeners[i]), POLLIN, 0});
        for (IceConn c : m_connections)
            fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 0) <= 0)
            return;
        for (int i = 0; i < m_listenCount; ++i) {
            if ((fds[i].revents & POLLIN) == 0)
                continue;
            IceAcceptStatus status;
            if (IceConn c = IceAcceptConnection(m_listeners[i], &status); c != nullptr)
                m_connections.push_back(c);
        }
        std::vector<IceConn> open;
        for (std::size_t i = 0; i < m_connections.size(); ++i) {
            IceConn c = m_connections[i];
            const bool ready = m_listenCount + i < fds.size() &&
                               (fds[m_listenCount + i].revents & (POLLIN | POLLHUP)) != 0;
            if (ready && IceProcessMessages(c, nullptr, nullptr) == IceProcessMessagesIOError)
                IceCloseConnection(c);
            else
                open.push_back(c);
        }
        m_connections = open;
    }

    static Status NewClient(SmsConn, SmPointer self, unsigned long* mask, SmsCallbacks* callbacks,
                            char**)
    {
        *callbacks = {};
        callbacks->register_client = {&RegisterClient, self};
        callbacks->interact_request = {[](SmsConn c, SmPointer, int) { SmsInteract(c); }, self};
        callbacks->interact_done = {[](SmsConn, SmPointer, Bool) {}, self};
        callbacks->save_yourself_request = {[](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {},
                                            self};
        callbacks->save_yourself_phase2_request = {
            [](SmsConn c, SmPointer) { SmsSaveYourselfPhase2(c); }, self};
        callbacks->save_yourself_done = {
            [](SmsConn, SmPointer s, Bool) { ++static_cast<SessionManager*>(s)->m_savesDone; },
            self};
        callbacks->close_connection = {&CloseConnection, self};
        callbacks->set_properties = {[](SmsConn, SmPointer, int count, SmProp** props) {
                                         for (int i = 0; i < count; ++i)
                                             SmFreeProperty(props[i]);
                                         std::free(props);
                                     },
                                     self};
        callbacks->delete_properties = {[](SmsConn, SmPointer, int count, char** names) {
                                            for (int i = 0; i < count; ++i)
                                                std::free(names[i]);
                                            std::free(names);
                                        },
                                        self};
        callbacks->get_properties = {
            [](SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); }, self};
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
                SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask |
                SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
        return 1;
    }
    static Status RegisterClient(SmsConn conn, SmPointer self, char* previousId)
    {
        std::free(previousId);
        char* id = SmsGenerateClientID(conn);
        SmsRegisterClientReply(conn, id);
        std::free(id);
        static_cast<SessionManager*>(self)->m_client = conn;
        return 1;
    }
    static void CloseConnection(SmsConn conn, SmPointer self, int count, char** reasons)
    {
        auto* manager = static_cast<SessionManager*>(self);
        IceConn ice = SmsGetIceConnection(conn);
        SmsCleanUp(conn);
        IceSetShutdownNegotiation(ice, False);
        if (manager->m_client == conn)
            manager->m_client = nullptr;
        SmFreeReasons(count, reasons);
    }

    int m_listenCount = 0;
    IceListenObj* m_listeners = nullptr;
    QString m_address;
    std::vector<IceConn> m_connections;
    SmsConn m_client = nullptr;
    int m_savesDone = 0;
};

class SessionEndTest : public ::testing::Test
{
protected:
    XvfbServer server;
    ProgramRun run{QString::fromLatin1(server.Display())};
    SessionManager manager;

    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning()) << "Xvfb is needed (deps.sh --tests installs it)";
        ASSERT_FALSE(manager.Address().isEmpty()) << "the session manager cannot listen";
        ASSERT_NO_FATAL_FAILURE(run.Prepare());
    }

    // Starts the program in the manager's session and waits until it has joined it and its
    // settings file is there.
    QProcess& StartInTheSession()
    {
        ProgramRun::Launch launch = run.DefaultLaunch();
        launch.environment.insert(QStringLiteral("SESSION_MANAGER"), manager.Address());
        QProcess& p = run.Start(launch);
        EXPECT_TRUE(manager.ServeUntil(
            [&] {
                return manager.Registered() &&
                       QFile::exists(run.Lock() + QStringLiteral(".socket")) &&
                       QFile::exists(run.Settings());
            },
            20000))
            << "the program did not join the session";
        return p;
    }

    // Takes `key` out of the settings file behind the program's back, as an option changed and
    // not yet saved would leave the file behind the window: only a save puts it back.
    void DropKey(const char* key)
    {
        QFile f(run.Settings());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        const QByteArray line = QByteArray(key) + "=0\r\n";
        ASSERT_TRUE(bytes.contains(line)) << bytes.toStdString();
        bytes.replace(line, QByteArray());
        ProgramRun::WriteFile(run.Settings(), bytes);
    }
    bool HasKey(const char* key) const
    {
        QFile f(run.Settings());
        return f.open(QIODevice::ReadOnly) &&
               f.readAll().contains(QByteArray("\r\n") + key + "=0\r\n");
    }
    static bool Ended(QProcess& p)
    {
        return p.state() == QProcess::NotRunning || p.waitForFinished(1);
    }
};

} // namespace

// The session saving itself runs the close query, and the program runs on; the session's end
// runs the exit command, which saves again and ends the program with code 0.
TEST_F(SessionEndTest, TheSessionsSaveAndEndSaveTheSettings)
{
    QProcess& p = StartInTheSession();
    ASSERT_TRUE(manager.Registered());

    DropKey("OnTop");
    manager.SaveYourself(false);
    EXPECT_TRUE(manager.ServeUntil([&] { return manager.SavesDone() == 1; }, 10000))
        << "the program did not finish saving itself";
    EXPECT_TRUE(HasKey("OnTop")) << "the session's save request did not save the settings";
    EXPECT_FALSE(Ended(p)) << "a checkpoint must not end the program";

    DropKey("OnTop");
    manager.Die();
    ASSERT_TRUE(manager.ServeUntil([&] { return Ended(p); }, 10000))
        << "the program did not end with the session";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(HasKey("OnTop")) << "the session's end did not save the settings";
}
