// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quarvel {

// The wall clock. Behaviour code reads the time only through this service, so tests can set it.
class Clock
{
public:
    virtual ~Clock() = default;
    // Local now as a day number (days since 30 December 1899), daylight saving honoured.
    virtual double Now() const = 0;
    // Real now: seconds since 1 January 1970 UTC. It orders moments across daylight-saving
    // changes, where local time jumps or repeats an hour.
    virtual double RealNow() const = 0;
    // Seconds since the computer started, the time it slept included: what an uptime counts.
    virtual double UpSeconds() const = 0;
};

} // namespace quarvel
