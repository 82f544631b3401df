#pragma once

#include "platform/SystemClockSetter.h"

#include <QList>

namespace quarvel {

// Records the times the code under test would have set; `accept` is the answer.
class FakeSystemClockSetter final : public SystemClockSetter
{
public:
    QList<qint64> times;
    bool accept = true;

    bool SetSystemClock(qint64 microsecondsUtc) override
    {
        times.append(microsecondsUtc);
        return accept;
    }
};

} // namespace quarvel
