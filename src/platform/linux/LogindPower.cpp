#include "platform/linux/LogindPower.h"

#include "platform/linux/XcbConnection.h"

#include <QDBusMessage>

#include <xcb/dpms.h>

#include <utility>

namespace quarvel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// logind resolves "auto" to the caller's own session, or else the user's graphical session
// (a program started by the user's service manager sits in no session of its own).
const QString kOwnSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
// logind answers power requests at once; the effect follows on its own.
constexpr int kCallTimeoutMs = 10000;

} // namespace

LogindPower::LogindPower(QDBusConnection bus, QByteArray display)
    : m_bus(std::move(bus)), m_display(std::move(display))
{
}

bool LogindPower::SetShutdownPrivilege(bool)
{
    // logind checks every request with polkit; a process has no privilege of its own to switch.
    return true;
}

bool LogindPower::Execute(Request request)
{
    const QVariantList nonInteractive{false};
    switch (request) {
    case Request::LogOff:
        return Call(kOwnSessionPath, kSession, QStringLiteral("Terminate"), {});
    case Request::Reboot:
        return Call(kManagerPath, kManager, QStringLiteral("Reboot"), nonInteractive);
    case Request::PowerOff:
        return Call(kManagerPath, kManager, QStringLiteral("PowerOff"), nonInteractive);
    case Request::Suspend:
        return Call(kManagerPath, kManager, QStringLiteral("Suspend"), nonInteractive);
    case Request::Hibernate:
        return Call(kManagerPath, kManager, QStringLiteral("Hibernate"), nonInteractive);
    }
    return false;
}

bool LogindPower::Call(const QString& path, const QString& interface, const QString& method,
                       const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool LogindPower::MonitorOff()
{
    XcbConnection x(m_display);
    if (!x.IsOpen())
        return false;
    xcb_connection_t* c = x.Get();
    const auto capable = XcbReply(xcb_dpms_capable_reply(c, xcb_dpms_capable(c), nullptr));
    if (!capable || !capable->capable)
        return false;
    // Forcing a level needs DPMS enabled; the server's own timeouts turn the display back on
    // at the next input, as with any screen blanking.
    xcb_dpms_enable(c);
    const xcb_void_cookie_t off = xcb_dpms_force_level_checked(c, XCB_DPMS_DPMS_MODE_OFF);
    return XcbReply(xcb_request_check(c, off)) == nullptr;
}

} // namespace quarvel
