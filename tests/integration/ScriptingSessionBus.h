// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A private session bus of its own dbus-daemon, and clients of the scripting interface on it
// that share the test's thread with the service they call.
#include "scripting/ScriptingBus.h"

#include "DbusDaemon.h"
#include "EndsWithTheTest.h"
#include "RunEvents.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace quarvel {

// Signals one client heard.
struct Heard
{
    int changed = 0;
    QList<QVariantList> raised;
};

// Qt's D-Bus connects signals to slots named by text only.
class Receiver final : public QObject
{
    Q_OBJECT
public:
    explicit Receiver(std::function<void(const QDBusMessage&)> take) : m_take(std::move(take)) {}
public slots:
    void Take(const QDBusMessage& message) { m_take(message); }

private:
    std::function<void(const QDBusMessage&)> m_take;
};

class SessionBus
{
public:
    ~SessionBus()
    {
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    // Starts the daemon; a fatal failure when it cannot.
    void Start()
    {
        ASSERT_TRUE(m_temp.isValid());
        // Open to other users, so that a test can call as one.
        QFile::setPermissions(m_temp.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ExeGroup |
                                                 QFile::ExeOther);
        const QString config = WriteOpenBusConfig(m_temp.path(), "session");
        ASSERT_FALSE(config.isEmpty());
        EndsWithTheTest(m_daemon);
        m_address = StartDbusDaemon(m_daemon, {QStringLiteral("--config-file=") + config});
        ASSERT_FALSE(m_address.isEmpty()) << "dbus-daemon is missing";
    }

    const QString& Address() const { return m_address; }

    QDBusConnection Connect(const QString& name)
    {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

    bool Owned()
    {
        return Connect(QStringLiteral("probe"))
            .interface()
            ->isServiceRegistered(QLatin1String(ScriptingBus::kService));
    }

    static QDBusMessage Call(const char* method, const QVariantList& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(ScriptingBus::kService), QLatin1String(ScriptingBus::kPath),
            QLatin1String(ScriptingBus::kInterface), QLatin1String(method));
        call.setArguments(arguments);
        return call;
    }

    // The answer to `call` from client `client`; the service runs on this thread meanwhile.
    QDBusMessage Ask(const QDBusMessage& call, const QString& client = QStringLiteral("client"))
    {
        const QDBusPendingCall pending = Connect(client).asyncCall(call, 5000);
        EXPECT_TRUE(RunEventsUntil([&] { return pending.isFinished(); }, 8000));
        return pending.reply();
    }

    // The refusal's text, or a failure when the call went through.
    QString Refusal(const QDBusMessage& call)
    {
        const QDBusMessage reply = Ask(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << "not refused";
        EXPECT_EQ(reply.errorName(), QLatin1String(ScriptingBus::kRefused))
            << reply.errorMessage().toStdString();
        return reply.errorMessage();
    }

    // `heard` counts the signals that reach client `client`.
    void Listen(const QString& client, Heard& heard)
    {
        QDBusConnection bus = Connect(client);
        Receiver* changed = m_receivers
                                .emplace_back(std::make_unique<Receiver>(
                                    [&heard](const QDBusMessage&) { ++heard.changed; }))
                                .get();
        Receiver* raised =
            m_receivers
                .emplace_back(std::make_unique<Receiver>(
                    [&heard](const QDBusMessage& m) { heard.raised << m.arguments(); }))
                .get();
        ASSERT_TRUE(bus.connect(
            QString(), QLatin1String(ScriptingBus::kPath), QLatin1String(ScriptingBus::kInterface),
            QStringLiteral("AlarmsChanged"), changed, SLOT(Take(QDBusMessage))));
        ASSERT_TRUE(bus.connect(QString(), QLatin1String(ScriptingBus::kPath),
                                QLatin1String(ScriptingBus::kInterface),
                                QStringLiteral("AlarmRaised"), raised, SLOT(Take(QDBusMessage))));
    }

private:
    QTemporaryDir m_temp;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
    std::vector<std::unique_ptr<Receiver>> m_receivers;
};

} // namespace quarvel
