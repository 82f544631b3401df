#pragma once

#include "platform/SystemClockSetter.h"

#include <QDBusConnection>

#include <functional>

namespace quarvel {

// Sets the clock through systemd-timedated, which asks polkit (and so perhaps the user). Only
// when timedated cannot be reached at all does it set the clock directly, which works only
// for a process with the right to (CAP_SYS_TIME). A refusal by timedated is final: the user
// or the administrator said no.
class TimedatedClockSetter final : public SystemClockSetter
{
public:
    using DirectSetter = std::function<bool(qint64 microsecondsUtc)>;

    // clock_settime(CLOCK_REALTIME); true when it succeeded.
    static bool SetWithClockSettime(qint64 microsecondsUtc);

    explicit TimedatedClockSetter(QDBusConnection bus = QDBusConnection::systemBus(),
                                  DirectSetter direct = &SetWithClockSettime);

    bool SetSystemClock(qint64 microsecondsUtc) override;

private:
    QDBusConnection m_bus;
    DirectSetter m_direct;
};

} // namespace quarvel
