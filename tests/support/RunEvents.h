// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace quarvel {

// Runs the event loop until `done` holds (true) or `ms` have passed (false).
inline bool RunEventsUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs the event loop for `ms`, for checks that something does not happen meanwhile.
inline void RunEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Now on the computer's own clock as a local date-time: the time a program under test reads.
inline double LocalNow()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

} // namespace quarvel
