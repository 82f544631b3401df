// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EndsWithTheTest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <memory>

namespace quarvel {

// A private system bus in a test's folder with dbusmock's logind on it, so that a program given
// only this bus can ask to power off and the test can see that it did, or did not.
class MockLogind
{
public:
    // Nothing runs and no connection exists until Start.
    MockLogind() = default;
    MockLogind(const MockLogind&) = delete;
    MockLogind& operator=(const MockLogind&) = delete;
    // Stop ends both processes and drops the test's connection, so an object that goes out of
    // scope leaves nothing behind.
    ~MockLogind() { Stop(); }

    // Starts the bus with its socket in `folder` and the mock on it; use with
    // ASSERT_NO_FATAL_FAILURE. `connection` names the test's own connection to the bus.
    void Start(const QString& folder, const QString& connection)
    {
        // Kept for Stop, which removes the named connection from Qt's registry.
        m_connectionName = connection;
        const QString config = folder + QStringLiteral("/system-bus.conf");
        QFile file(config);
        // A failed ASSERT returns from Start at once, which leaves every later step undone.
        // Callers must check for that.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A system-type bus that listens on a socket in `folder`, uses EXTERNAL authentication and
        // allows every user to own any name and to send and receive anything.
        file.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>system</type><listen>unix:dir=" +
            folder.toUtf8() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
            "<allow receive_sender=\"*\"/></policy></busconfig>\n");
        file.close();
        // The modifier takes effect when the process is started, so it has to be set before start.
        EndsWithTheTest(m_bus);
        // --nofork keeps the daemon as this child, and --print-address=1 writes its address to the
        // child's standard output, where the lines below read it.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_bus.waitForStarted(5000)) << "dbus-daemon is missing";
        // Each wait lasts up to 5 s. The loop stops when a whole line is ready or when no more
        // output comes, and in that case the address is empty and the next assertion fails.
        while (!m_bus.canReadLine() && m_bus.waitForReadyRead(5000)) {
        }
        m_address = QString::fromUtf8(m_bus.readLine().trimmed());
        ASSERT_FALSE(m_address.isEmpty());
        // A named connection, kept apart from Qt's default system bus connection, which points at
        // the machine's own bus.
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, m_connectionName));
        ASSERT_TRUE(m_connection->isConnected());

        // With DBUS_SYSTEM_BUS_ADDRESS set to the private bus, dbusmock's --system option
        // registers logind there, not on the machine's bus.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        m_logind.setProcessEnvironment(env);
        m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        EndsWithTheTest(m_logind);
        m_logind.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                        QStringLiteral("--system"), QStringLiteral("--template"),
                        QStringLiteral("logind")});
        ASSERT_TRUE(m_logind.waitForStarted(5000));
        // Polls for up to 10 s while events are processed, until the mock owns the login1 name.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_connection->interface()->isServiceRegistered(kLogin).value(); }, 10000))
            << "mock logind never came up (python3-dbusmock)";
    }

    // The bus's address, for the program's DBUS_SYSTEM_BUS_ADDRESS.
    QString Address() const { return m_address; }

    // The names of the methods mock logind's manager was called with, oldest first.
    QStringList Calls() const
    {
        // GetCalls returns an array of (timestamp, method name, arguments) structures, one for
        // each call the mock received. Only the names are kept.
        const QDBusMessage reply = m_connection->call(QDBusMessage::createMethodCall(
            kLogin, QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls")));
        // A failed call gives a single entry, so that an expected list of calls never matches by
        // accident.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {QStringLiteral("<no answer>")};
        QStringList methods;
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

    void Stop()
    {
        // The mock is stopped before its bus. Each process gets SIGTERM, then SIGKILL after 5 s.
        // Processes not running are skipped, so a second Stop, such as the destructor's, does
        // nothing.
        for (QProcess* p : {&m_logind, &m_bus}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
        // The connection object is dropped before its name is released, so a later Start with the
        // same name connects anew.
        if (m_connection) {
            m_connection.reset();
            QDBusConnection::disconnectFromBus(m_connectionName);
        }
    }

private:
    inline static const QString kLogin = QStringLiteral("org.freedesktop.login1");

    QProcess m_bus;
    QProcess m_logind;
    QString m_address;
    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_connection;
};

} // namespace quarvel
