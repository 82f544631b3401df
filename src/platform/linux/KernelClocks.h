// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

namespace quarvel {

// The two kernel clocks whose distance tells a set clock from a resume, read in nanoseconds.
// Resuming moves both by the time spent asleep; only setting the clock moves one alone.
struct KernelClocks
{
    std::function<std::int64_t()> wall; // CLOCK_REALTIME
    std::function<std::int64_t()> boot; // CLOCK_BOOTTIME: runs on while the machine sleeps

    static KernelClocks System();
};

} // namespace quarvel
