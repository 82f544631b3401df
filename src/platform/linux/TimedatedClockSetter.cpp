#include "platform/linux/TimedatedClockSetter.h"

#include <QDBusError>
#include <QDBusMessage>

#include <ctime>
#include <utility>

namespace quarvel {

namespace {

// Long enough for the user to answer a polkit password prompt; timedated itself moves the
// time on by however long the prompt took.
constexpr int kCallTimeoutMs = 120000;

bool Unreachable(const QDBusMessage& reply)
{
    const QDBusError::ErrorType type = QDBusError(reply).type();
    // No answer in time is not among these: timedated may still set the clock late, and a
    // direct set after the wait would be off by the wait.
    return type == QDBusError::ServiceUnknown || type == QDBusError::NoServer ||
           type == QDBusError::Disconnected;
}

} // namespace

bool TimedatedClockSetter::SetWithClockSettime(qint64 microsecondsUtc)
{
    timespec time{};
    time.tv_sec = time_t(microsecondsUtc / 1000000);
    time.tv_nsec = long(microsecondsUtc % 1000000) * 1000;
    return clock_settime(CLOCK_REALTIME, &time) == 0;
}

TimedatedClockSetter::TimedatedClockSetter(QDBusConnection bus, DirectSetter direct)
    : m_bus(std::move(bus)), m_direct(std::move(direct))
{
}

bool TimedatedClockSetter::SetSystemClock(qint64 microsecondsUtc)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("SetTime"));
    // Absolute time, and the user may be asked.
    message.setArguments({microsecondsUtc, false, true});
    message.setInteractiveAuthorizationAllowed(true);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    return Unreachable(reply) && m_direct(microsecondsUtc);
}

} // namespace quarvel
