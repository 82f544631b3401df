// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/SystemClock.h"

#include "base/DateTime.h"
#include "platform/linux/KernelClocks.h"

namespace quarvel {

double SystemClock::Now() const
{
    return LocalNowFromOs();
}

double SystemClock::RealNow() const
{
    return RealNowFromOs();
}

double SystemClock::UpSeconds() const
{
    // The boot reading divided by 1e9 gives seconds: a reading of 90500000000 yields 90.5.
    return static_cast<double>(KernelClocks::System().boot()) / 1e9;
}

} // namespace quarvel
