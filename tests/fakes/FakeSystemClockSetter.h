// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SystemClockSetter.h"

#include <QCoreApplication>
#include <QList>
#include <QTimer>

namespace quarvel {

// Records what the code under test asked for; `right` and `accept` are the answers. Like the
// real setter it answers from the event loop, never from inside the call.
class FakeSystemClockSetter final : public SystemClockSetter
{
public:
    QList<qint64> times;
    QList<bool> rightRequests; // mayAsk of each CheckRight
    Right right = Right::Granted;
    bool accept = true;

    void CheckRight(bool mayAsk, RightDone done) override
    {
        rightRequests.append(mayAsk);
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [done = std::move(done), answer = right] { done(answer); });
    }

    void SetSystemClock(qint64 microsecondsUtc, SetDone done) override
    {
        times.append(microsecondsUtc);
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [done = std::move(done), answer = accept] { done(answer); });
    }
};

} // namespace quarvel
