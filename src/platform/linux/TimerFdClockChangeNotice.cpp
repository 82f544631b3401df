#include "platform/linux/TimerFdClockChangeNotice.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace quarvel {

TimerFdClockChangeNotice::TimerFdClockChangeNotice(QObject* parent)
    : ClockChangeNotice(parent)
{
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0 || !Arm())
        return; // no notice on this system: alarms are still checked every tick
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TimerFdClockChangeNotice::OnReadable);
}

TimerFdClockChangeNotice::~TimerFdClockChangeNotice()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TimerFdClockChangeNotice::Arm()
{
    itimerspec timer{};
    timer.it_value.tv_sec = 0x7FFFFFFF; // an absolute moment that never comes
    return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &timer, nullptr) ==
           0;
}

void TimerFdClockChangeNotice::OnReadable()
{
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    if (n < 0 && errno == ECANCELED) {
        Arm();
        emit ClockChanged();
    }
}

} // namespace quarvel
