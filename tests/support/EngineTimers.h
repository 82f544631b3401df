// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The alarm engine's timers as the event loop runs them, over a fake wall clock that stands still.
#include "alarms/AlarmEngine.h"
#include "fakes/FakeClock.h"

#include <QMetaObject>
#include <QTimer>

#include <stdexcept>
#include <string>

namespace quarvel {

// The timers count on the monotonic clock from the wall clock's reading when they were armed. A
// fake wall clock stands still, so, until the test moves it, that reading is its present one and
// a timer comes due at it plus the timer's interval: running a timer moves the clock there first.
class EngineTimers
{
public:
    EngineTimers(AlarmEngine& engine, FakeClock& clock) : m_engine(engine), m_clock(clock) {}

    // Armed just after the next due moment; single-shot and precise.
    QTimer& Check() const { return Timer("checkTimer"); }
    // Arms the check timer again from the wall clock now and then, while anything is armed.
    QTimer& Recheck() const { return Timer("recheckTimer"); }
    bool Armed() const { return Check().isActive(); }
    // The real moment (seconds since 1970) the check timer times out.
    double Moment() const { return m_clock.RealNow() + Check().interval() / 1000.0; }

    // The check timer times out at its moment.
    void RunCheck()
    {
        m_clock.SetReal(Moment());
        Check().stop(); // a single-shot timer is done before it tells
        QMetaObject::invokeMethod(&Check(), "timeout");
    }
    // The recheck timer times out after its interval.
    void RunRecheck()
    {
        m_clock.SetReal(m_clock.RealNow() + Recheck().interval() / 1000.0);
        QMetaObject::invokeMethod(&Recheck(), "timeout");
    }
    // Runs the check timer for as long as it is armed for a moment no later than `until` (real);
    // a timer that keeps coming due without end fails.
    void RunUntil(double until)
    {
        for (int runs = 0; Armed() && Moment() <= until; ++runs) {
            if (runs == 1000)
                throw std::runtime_error("the check timer never rests");
            RunCheck();
        }
    }

private:
    QTimer& Timer(const char* name) const
    {
        auto* timer = m_engine.findChild<QTimer*>(QLatin1String(name));
        if (timer == nullptr)
            throw std::runtime_error(std::string("the engine has no ") + name);
        return *timer;
    }

    AlarmEngine& m_engine;
    FakeClock& m_clock;
};

} // namespace quarvel
