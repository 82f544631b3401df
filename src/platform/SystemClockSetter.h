#pragma once

#include <QtGlobal>

namespace quarvel {

// Sets the computer's clock.
class SystemClockSetter
{
public:
    virtual ~SystemClockSetter() = default;

    // Sets the system clock to `microsecondsUtc` (since 1970-01-01 00:00 UTC); the system may
    // ask the user for permission first. True only when the clock was set.
    virtual bool SetSystemClock(qint64 microsecondsUtc) = 0;
};

} // namespace quarvel
