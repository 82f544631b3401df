// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/LogindPower.h"

#include "base/ErrorReport.h"
#include "platform/linux/XcbConnection.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <utility>

namespace quarvel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// logind answers power requests at once (its permission check never prompts); the effect
// follows on its own. The limit only keeps a hung service from freezing the program.
constexpr int kCallTimeoutMs = 3000;
// A session manager may save the session before it answers; its answer is never waited for.
constexpr int kSessionManagerTimeoutMs = 10000;
// How often a display that was forced off is checked for having woken up.
constexpr int kDpmsWatchMs = 1000;

// An ordinary log-off, without a confirmation dialog, in which programs may save their work
// and hold the log-off up: asked of each desktop's session manager in turn.
QList<QDBusMessage> SessionManagerLogOffs()
{
    QDBusMessage gnome = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
        QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Logout"));
    gnome << 1u; // no confirmation; 2 would override the programs' inhibitors
    const QDBusMessage kde = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.Shutdown"), QStringLiteral("/Shutdown"),
        QStringLiteral("org.kde.Shutdown"), QStringLiteral("logout"));
    QDBusMessage xfce = QDBusMessage::createMethodCall(
        QStringLiteral("org.xfce.SessionManager"), QStringLiteral("/org/xfce/SessionManager"),
        QStringLiteral("org.xfce.Session.Manager"), QStringLiteral("Logout"));
    xfce << false << true; // no dialog, programs may save
    return {gnome, kde, xfce};
}

// The error says that no such session manager is there; any other answer (consent, refusal,
// or none in time) comes from one that heard the request, and no other is asked after it.
bool NobodyThere(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::InvalidArgs:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return true;
    default:
        return false;
    }
}

// Asks the session managers from `next` on, each once the previous one turned out absent;
// when none is there, logind ends the user's session, programs and all.
void LogOffFrom(QDBusConnection session, QDBusConnection system, qsizetype next)
{
    const QList<QDBusMessage> managers = SessionManagerLogOffs();
    if (next == managers.size() || !session.isConnected()) {
        // "auto": the caller's own session, or else the user's graphical one.
        system.send(QDBusMessage::createMethodCall(kService, kManagerPath, kManager,
                                                   QStringLiteral("TerminateSession"))
                    << QStringLiteral("auto"));
        return;
    }
    auto* watcher =
        new QDBusPendingCallWatcher(session.asyncCall(managers.at(next), kSessionManagerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [session, system, next](QDBusPendingCallWatcher* answer) {
                         answer->deleteLater();
                         Guarded([&] {
                             if (NobodyThere(answer->error()))
                                 LogOffFrom(session, system, next + 1);
                         });
                     });
}

} // namespace

LogindPower::LogindPower(QDBusConnection systemBus, QDBusConnection sessionBus, QByteArray display)
    : m_system(std::move(systemBus)), m_session(std::move(sessionBus)),
      m_display(std::move(display))
{
    m_dpmsTimer.setInterval(kDpmsWatchMs);
    QObject::connect(&m_dpmsTimer, &QTimer::timeout, &m_dpmsTimer,
                     [this] { Guarded([this] { DisableDpmsOnceTheDisplayIsOn(); }); });
}

LogindPower::~LogindPower()
{
    if (m_dpmsWatch)
        m_dpmsWatch->SetDpmsEnabled(false);
}

bool LogindPower::SetShutdownPrivilege(bool)
{
    // logind checks every request with polkit; a process has no privilege of its own to switch.
    return true;
}

bool LogindPower::Execute(Request request)
{
    switch (request) {
    case Request::LogOff:
        LogOffFrom(m_session, m_system, 0);
        return true;
    case Request::Reboot:
        return Call(QStringLiteral("Reboot"));
    case Request::PowerOff:
        return Call(QStringLiteral("PowerOff"));
    case Request::Suspend:
        return Call(QStringLiteral("Suspend"));
    case Request::Hibernate:
        return Call(QStringLiteral("Hibernate"));
    }
    return false;
}

bool LogindPower::Call(const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, method);
    message << false; // never prompt: nobody may be there to answer
    const QDBusMessage reply = m_system.call(message, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool LogindPower::MonitorOff()
{
    auto x = std::make_unique<XcbConnection>(m_display);
    if (!x->IsOpen())
        return false;
    const std::optional<XcbConnection::DisplayPower> power = x->Dpms();
    if (!power)
        return false;
    // Forcing the display off needs power management enabled. A user who keeps it disabled
    // gets "disabled" back once the display wakes (the server wakes it at the next input):
    // disabling it earlier would turn the display straight back on.
    const bool restore = !power->enabled && !m_dpmsWatch;
    if (!power->enabled)
        x->SetDpmsEnabled(true);
    const bool off = x->ForceDisplayOff();
    if (restore && !off) {
        x->SetDpmsEnabled(false);
    } else if (restore) {
        m_dpmsWatch = std::move(x);
        m_dpmsTimer.start();
    }
    return off;
}

void LogindPower::DisableDpmsOnceTheDisplayIsOn()
{
    const std::optional<XcbConnection::DisplayPower> power = m_dpmsWatch->Dpms();
    if (power && !power->on)
        return;
    if (power && power->enabled)
        m_dpmsWatch->SetDpmsEnabled(false);
    m_dpmsTimer.stop();
    m_dpmsWatch.reset();
}

} // namespace quarvel
