// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"
#include "platform/Clock.h"

namespace quarvel {

// A wall clock that stands still until the test moves it. Set in local time it keeps that local
// time; set in real time it keeps that instant. Either way the other reading follows the zone of
// the C library as it is when read, so a test may set TZ.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(double now = 0) : m_time(now) {}
    double Now() const override
    {
        ++m_reads;
        return m_real ? LocalFromReal(m_time) : m_time;
    }
    double RealNow() const override
    {
        ++m_reads;
        return m_real ? m_time : RealFromLocal(m_time);
    }
    double UpSeconds() const override { return m_up; }
    int Reads() const { return m_reads; }
    void Set(double now)
    {
        m_time = now;
        m_real = false;
    }
    // Seconds since 1 January 1970 UTC.
    void SetReal(double seconds)
    {
        m_time = seconds;
        m_real = true;
    }
    // Days of local time, or of real time (86400 seconds each) when set in real time.
    void Advance(double days) { m_time += m_real ? days * 86400 : days; }
    void SetUpSeconds(double seconds) { m_up = seconds; }

private:
    double m_time;
    bool m_real = false;
    double m_up = 0;
    mutable int m_reads = 0;
};

} // namespace quarvel
