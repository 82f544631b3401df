// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/TimedatedClockSetter.h"

#include "base/ErrorReport.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <ctime>
#include <utility>

namespace quarvel {

namespace {

const QString kTimedate = QStringLiteral("org.freedesktop.timedate1");
const QString kTimedatePath = QStringLiteral("/org/freedesktop/timedate1");
const QString kPolkit = QStringLiteral("org.freedesktop.PolicyKit1");
const QString kPolkitPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString kPolkitInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
const QString kSetTimeAction = QStringLiteral("org.freedesktop.timedate1.set-time");

// Long enough for the user to answer a password prompt.
constexpr int kPromptTimeoutMs = 120000;
// Timeout for the calls that never wait on a person: the NTP property read, a polkit check without
// prompting, and SetTime.
constexpr int kCallTimeoutMs = 25000;
// Flag sent to CheckAuthorization only when mayAsk is set; otherwise 0 goes out, and polkit
// answers without showing a prompt.
constexpr uint kAllowUserInteraction = 1;

using StringMap = QMap<QString, QString>;

// Only a missing service or a lost bus counts as unreachable; every other error, such as a denied
// access or a timeout, makes the callers report a refusal.
bool Unreachable(const QDBusMessage& reply)
{
    const QDBusError::ErrorType type = QDBusError(reply).type();
    // No answer in time is not among these: timedated may still set the clock late, and a
    // direct set after the wait would be off by the wait.
    return type == QDBusError::ServiceUnknown || type == QDBusError::NoServer ||
           type == QDBusError::Disconnected;
}

// polkit's subject: this connection, by its unique bus name.
QDBusArgument BusNameSubject(const QString& name)
{
    QDBusArgument subject;
    subject.beginStructure();
    subject << QStringLiteral("system-bus-name");
    // The subject details are a string-to-variant map, so the map is opened with exactly those key
    // and value types.
    subject.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    subject.beginMapEntry();
    subject << QStringLiteral("name") << QDBusVariant(name);
    subject.endMapEntry();
    subject.endMap();
    subject.endStructure();
    return subject;
}

// The is_authorized field of a CheckAuthorization reply; false when it cannot be read.
bool IsAuthorized(const QDBusMessage& reply)
{
    if (reply.arguments().isEmpty())
        return false;
    const QVariant first = reply.arguments().constFirst();
    if (!first.canConvert<QDBusArgument>())
        return false;
    const auto result = first.value<QDBusArgument>();
    // Reads the reply's first argument as a structure; an empty reply, a non-structure or any
    // other shape yields false.
    if (result.currentType() != QDBusArgument::StructureType)
        return false;
    bool authorized = false;
    bool challenge = false;
    StringMap details;
    result.beginStructure();
    // The fields must be read in this order (authorized, challenge, details) to walk the
    // structure, even though only the first is used.
    result >> authorized >> challenge >> details;
    result.endStructure();
    return authorized;
}

} // namespace

bool TimedatedClockSetter::SetWithClockSettime(qint64 microsecondsUtc)
{
    timespec time{};
    // Splits microseconds into seconds and nanoseconds; for example, 1700000000123456 gives tv_sec
    // 1700000000 and tv_nsec 123456000.
    time.tv_sec = time_t(microsecondsUtc / 1000000);
    time.tv_nsec = long(microsecondsUtc % 1000000) * 1000;
    return clock_settime(CLOCK_REALTIME, &time) == 0;
}

TimedatedClockSetter::TimedatedClockSetter(QDBusConnection bus, DirectSetter direct,
                                           QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_direct(std::move(direct))
{
    // Registers StringMap so it can be marshalled as the details argument in AskPolkit and read
    // back in IsAuthorized.
    qDBusRegisterMetaType<StringMap>();
}

void TimedatedClockSetter::OnReply(const QDBusPendingCall& call,
                                   std::function<void(const QDBusMessage&)> handle)
{
    // The watcher is parented to the setter, so it goes with it if no reply ever arrives.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [handle = std::move(handle)](QDBusPendingCallWatcher* finished) {
                // deleteLater rather than delete, because the watcher is still emitting; its reply
                // is read before the event loop frees it.
                finished->deleteLater();
                Guarded([&] { handle(finished->reply()); });
            });
}

// Decides in two steps: if timedated keeps the clock by NTP, that answer ends it; otherwise polkit
// is asked. If timedated is unreachable, the right is Granted so that SetSystemClock can fall back
// to the direct setter.
void TimedatedClockSetter::CheckRight(bool mayAsk, RightDone done)
{
    // timedated refuses to set the clock while it keeps it in time by NTP.
    QDBusMessage message = QDBusMessage::createMethodCall(
        kTimedate, kTimedatePath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    message.setArguments({kTimedate, QStringLiteral("NTP")});
    OnReply(m_bus.asyncCall(message, kCallTimeoutMs),
            [this, mayAsk, done = std::move(done)](const QDBusMessage& reply) {
                if (reply.type() != QDBusMessage::ReplyMessage) {
                    // Without timedated the direct set decides.
                    done(Unreachable(reply) ? Right::Granted : Right::Refused);
                    return;
                }
                // Properties.Get returns a variant wrapping the bool; a missing or unreadable
                // value reads as false, and polkit is asked.
                const QVariant ntp = reply.arguments().value(0).value<QDBusVariant>().variant();
                if (ntp.toBool())
                    done(Right::SystemSynchronises);
                else
                    AskPolkit(mayAsk, done);
            });
}

void TimedatedClockSetter::AskPolkit(bool mayAsk, RightDone done)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kPolkit, kPolkitPath, kPolkitInterface,
                                                          QStringLiteral("CheckAuthorization"));
    // CheckAuthorization takes the subject, the action, empty details, the flags, and an empty
    // cancellation id.
    message.setArguments({QVariant::fromValue(BusNameSubject(m_bus.baseService())), kSetTimeAction,
                          QVariant::fromValue(StringMap()), mayAsk ? kAllowUserInteraction : 0u,
                          QString()});
    // A prompt can keep the call open while the user types, so it gets the long timeout only when
    // asking is allowed.
    OnReply(m_bus.asyncCall(message, mayAsk ? kPromptTimeoutMs : kCallTimeoutMs),
            [done = std::move(done)](const QDBusMessage& reply) {
                if (reply.type() == QDBusMessage::ReplyMessage)
                    done(IsAuthorized(reply) ? Right::Granted : Right::Refused);
                else
                    // Without polkit timedated judges by itself (it lets root set the clock).
                    done(Unreachable(reply) ? Right::Granted : Right::Refused);
            });
}

void TimedatedClockSetter::SetSystemClock(qint64 microsecondsUtc, SetDone done)
{
    // SetTime takes the time in microseconds, then relative=false (an absolute time) and
    // interactive=false.
    QDBusMessage message = QDBusMessage::createMethodCall(kTimedate, kTimedatePath, kTimedate,
                                                          QStringLiteral("SetTime"));
    // Absolute time, and nobody is asked: the right was checked before.
    message.setArguments({microsecondsUtc, false, false});
    // Also tells the bus not to start any interactive authorization for this message.
    message.setInteractiveAuthorizationAllowed(false);
    OnReply(m_bus.asyncCall(message, kCallTimeoutMs),
            [this, microsecondsUtc, done = std::move(done)](const QDBusMessage& reply) {
                // Any error other than an unreachable timedated reports failure without trying the
                // direct setter, so a refusal stays final.
                if (reply.type() == QDBusMessage::ReplyMessage)
                    done(true);
                else
                    done(Unreachable(reply) && m_direct(microsecondsUtc));
            });
}

} // namespace quarvel
