// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace quarvel {

FontWarmUp::FontWarmUp()
{
    try {
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: the configuration is read at the first text, as without this.
    }
}

FontWarmUp::~FontWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace quarvel
