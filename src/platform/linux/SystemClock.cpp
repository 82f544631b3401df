#include "platform/linux/SystemClock.h"

#include "base/DateTime.h"

namespace quarvel {

double SystemClock::Now() const
{
    return LocalNowFromOs();
}

double SystemClock::RealNow() const
{
    return RealNowFromOs();
}

} // namespace quarvel
