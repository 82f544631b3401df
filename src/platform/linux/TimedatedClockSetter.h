// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SystemClockSetter.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>

#include <functional>

namespace quarvel {

// Sets the clock through systemd-timedated; the right is polkit's "set-time" action, asked of
// polkit beforehand. Only when timedated cannot be reached at all does it set the clock
// directly, which works only for a process with the right to (CAP_SYS_TIME). A refusal by
// timedated or polkit is final: the user or the administrator said no. Every call is
// asynchronous; the answers come through the event loop.
class TimedatedClockSetter final : public QObject, public SystemClockSetter
{
    Q_OBJECT
public:
    using DirectSetter = std::function<bool(qint64 microsecondsUtc)>;

    // clock_settime(CLOCK_REALTIME); true when it succeeded.
    static bool SetWithClockSettime(qint64 microsecondsUtc);

    explicit TimedatedClockSetter(QDBusConnection bus = QDBusConnection::systemBus(),
                                  DirectSetter direct = &SetWithClockSettime,
                                  QObject* parent = nullptr);

    void CheckRight(bool mayAsk, RightDone done) override;
    void SetSystemClock(qint64 microsecondsUtc, SetDone done) override;

private:
    void AskPolkit(bool mayAsk, RightDone done);
    // Runs `handle` with the reply of `call` once it has come.
    void OnReply(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> handle);

    QDBusConnection m_bus;
    DirectSetter m_direct;
};

} // namespace quarvel
