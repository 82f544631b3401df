// SPDX-License-Identifier: GPL-3.0-or-later
// The one export of libSound.so. Everything else in the library is hidden.
#include "platform/linux/SdlMediaPlayer.h"
#include "platform/linux/SoundLibraryApi.h"

#include <new>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) quarvel::MediaPlayer* QuarvelCreateMediaPlayer()
{
    static_assert(
        std::is_same_v<decltype(&QuarvelCreateMediaPlayer), QuarvelCreateMediaPlayerFunction>);
    return new (std::nothrow) quarvel::SdlMediaPlayer();
}
