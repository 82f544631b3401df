// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/CancelOnSetTimer.h"

#include <cerrno>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace quarvel {

// Wraps a nonblocking CLOCK_REALTIME timerfd that is armed at kFarFuture on construction. Collect
// drains it after it turns readable and arms it again, and ExpiresAt turns the remaining time back
// into a wall-clock second. When creating or arming fails, the descriptor is -1.
CancelOnSetTimer::CancelOnSetTimer()
{
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0 && !ArmAt(kFarFuture)) {
        ::close(m_fd);
        m_fd = -1;
    }
}

CancelOnSetTimer::~CancelOnSetTimer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CancelOnSetTimer::ArmAt(std::int64_t second)
{
    itimerspec timer{};
    timer.it_value.tv_sec = static_cast<time_t>(second);
    // The timer fires once at an absolute whole second, because it_interval and tv_nsec stay zero.
    return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &timer, nullptr) ==
           0;
}

std::int64_t CancelOnSetTimer::ExpiresAt() const
{
    itimerspec left{};
    timespec now{};
    if (::timerfd_gettime(m_fd, &left) != 0 ||
        (left.it_value.tv_sec == 0 && left.it_value.tv_nsec == 0))
        return 0;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Nanoseconds of both values are dropped, so the result can be a second early: armed at 100
    // with now at 50.7 leaves 49.3, and 50 + 49 gives 99.
    return std::int64_t{now.tv_sec} + left.it_value.tv_sec;
}

bool CancelOnSetTimer::Collect()
{
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    // A clock change makes the read fail with ECANCELED, which counts as collected. An empty
    // descriptor fails with another error and is not armed again.
    if (n < 0 && errno != ECANCELED)
        return false;
    ArmAt(kFarFuture);
    return true;
}

} // namespace quarvel
