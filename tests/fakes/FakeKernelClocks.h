// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/KernelClocks.h"

#include <cstdint>

namespace quarvel {

// The kernel's wall and boot clocks, standing still until the test moves them.
class FakeKernelClocks final
{
public:
    static constexpr std::int64_t kSecond = 1'000'000'000;

    KernelClocks Clocks()
    {
        return {[this] { return m_wall; }, [this] { return m_boot; }};
    }
    // Time goes by, awake or asleep alike.
    void Pass(double seconds)
    {
        m_wall += Ns(seconds);
        m_boot += Ns(seconds);
    }
    // The wall clock is set forward (or back) by `seconds`.
    void SetWall(double seconds) { m_wall += Ns(seconds); }

private:
    static std::int64_t Ns(double seconds) { return static_cast<std::int64_t>(seconds * kSecond); }

    std::int64_t m_wall = 1'700'000'000 * kSecond;
    std::int64_t m_boot = 3600 * kSecond;
};

} // namespace quarvel
