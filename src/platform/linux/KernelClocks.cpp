// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/KernelClocks.h"

#include <ctime>

namespace quarvel {
namespace {

// Whole seconds are widened to 64 bits before scaling, so 3 s and 5 ns read as 3000000005.
std::int64_t Read(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

} // namespace

KernelClocks KernelClocks::System()
{
    return {[] { return Read(CLOCK_REALTIME); }, [] { return Read(CLOCK_BOOTTIME); }};
}

} // namespace quarvel
