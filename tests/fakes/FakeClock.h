#pragma once

#include "platform/Clock.h"

namespace quarvel {

// A wall clock that stands still until the test moves it.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(double now = 0) : m_now(now) {}
    double Now() const override
    {
        ++m_reads;
        return m_now;
    }
    int Reads() const { return m_reads; }
    void Set(double now) { m_now = now; }
    void Advance(double days) { m_now += days; }

private:
    double m_now;
    mutable int m_reads = 0;
};

} // namespace quarvel
