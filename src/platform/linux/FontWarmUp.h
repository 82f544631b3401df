// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <thread>

namespace quarvel {

// Reads the desktop's font configuration on a thread of its own while the windows are being
// built. The first text drawn would otherwise wait several milliseconds for it, and the desktop
// clock is drawn before it can be shown. Fontconfig guards its own set-up, so the main thread
// may draw meanwhile: it then waits only for what is left. Joined when it goes.
class FontWarmUp final
{
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

private:
    std::thread m_thread;
};

} // namespace quarvel
