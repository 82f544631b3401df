// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"

namespace quarvel {

// The operating system's wall clock in local time.
class SystemClock final : public Clock
{
public:
    double Now() const override;
    double RealNow() const override;
    double UpSeconds() const override;
};

} // namespace quarvel
