// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace quarvel {

// A timerfd on the wall clock armed with TFD_TIMER_CANCEL_ON_SET: the kernel cancels it, and it
// turns readable, whenever CLOCK_REALTIME is set, and at every resume from suspend.
class CancelOnSetTimer final
{
public:
    // 1 January 10000 in seconds since 1970; the kernel counts only to 2262 and stops there.
    static constexpr std::int64_t kFarFuture = 253402300800;

    // Armed at kFarFuture.
    CancelOnSetTimer();
    ~CancelOnSetTimer();
    CancelOnSetTimer(const CancelOnSetTimer&) = delete;
    CancelOnSetTimer& operator=(const CancelOnSetTimer&) = delete;

    // The descriptor to watch for reading; -1 when the system has no such timer.
    int Fd() const { return m_fd; }
    // Arms it to expire at `second` (of the wall clock, since 1970); false when it cannot be.
    bool ArmAt(std::int64_t second);
    // The wall-clock second it expires at; 0 when it is not armed.
    std::int64_t ExpiresAt() const;
    // Empties it after it turned readable, cancelled or expired alike, and arms it at kFarFuture
    // again: an expired or cancelled timer never wakes anyone. False when it held nothing.
    bool Collect();

private:
    int m_fd = -1;
};

} // namespace quarvel
