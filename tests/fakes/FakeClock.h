#pragma once

#include "platform/Clock.h"

namespace quarvel {

// A wall clock that stands still until the test moves it.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(double now = 0) : m_now(now) {}
    double Now() const override { return m_now; }
    void Set(double now) { m_now = now; }
    void Advance(double days) { m_now += days; }

private:
    double m_now;
};

} // namespace quarvel
