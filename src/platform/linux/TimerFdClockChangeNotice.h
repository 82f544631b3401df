#pragma once

#include "platform/ClockChangeNotice.h"

class QSocketNotifier;

namespace quarvel {

// Watches for clock changes with a timerfd armed far in the future with TFD_TIMER_CANCEL_ON_SET:
// the kernel cancels it, and wakes us, whenever CLOCK_REALTIME is set.
class TimerFdClockChangeNotice final : public ClockChangeNotice
{
    Q_OBJECT
public:
    explicit TimerFdClockChangeNotice(QObject* parent = nullptr);
    ~TimerFdClockChangeNotice() override;

private:
    bool Arm();
    void OnReadable();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quarvel
