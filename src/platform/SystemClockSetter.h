// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>

namespace quarvel {

// Sets the computer's clock. Both operations return at once and answer later, on the UI
// thread, exactly once: the system may spend a long while on them (a password prompt).
class SystemClockSetter
{
public:
    enum class Right
    {
        Granted,            // this program may set the clock now
        Refused,            // no right, or the user declined
        SystemSynchronises, // the system keeps the clock in time itself and takes no setting
    };
    using RightDone = std::function<void(Right)>;
    using SetDone = std::function<void(bool set)>;

    virtual ~SystemClockSetter() = default;

    // Whether this program may set the clock. With `mayAsk` the system may ask the user for the
    // right (and remember the answer for a while); without it nobody is asked.
    virtual void CheckRight(bool mayAsk, RightDone done) = 0;

    // Sets the system clock to `microsecondsUtc` (since 1970-01-01 00:00 UTC) without asking
    // anybody; `done(true)` only when the clock was set. Ask for the right first: the set is
    // refused without it, and a prompt here would leave the clock behind by the time it took.
    virtual void SetSystemClock(qint64 microsecondsUtc, SetDone done) = 0;
};

} // namespace quarvel
