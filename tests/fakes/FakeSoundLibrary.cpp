// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins for libSound.so, for the tests of the player that loads it. Built three times: one
// whose factory makes a FakeMediaPlayer (FAKE_SOUND_MAKES_PLAYER), one whose factory makes
// nothing (FAKE_SOUND_MAKES_NOTHING), and one without the factory at all.
#include "fakes/FakeMediaPlayer.h"
#include "platform/linux/SoundLibraryApi.h"

#define FAKE_SOUND_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

quarvel::FakeMediaPlayer* g_made = nullptr;

} // namespace

#if defined(FAKE_SOUND_MAKES_PLAYER)
FAKE_SOUND_EXPORT quarvel::MediaPlayer* QuarvelCreateMediaPlayer()
{
    g_made = new quarvel::FakeMediaPlayer();
    return g_made;
}
#elif defined(FAKE_SOUND_MAKES_NOTHING)
FAKE_SOUND_EXPORT quarvel::MediaPlayer* QuarvelCreateMediaPlayer()
{
    return nullptr;
}
#endif

// The last player the factory made, for the test to look into while it lives.
FAKE_SOUND_EXPORT quarvel::FakeMediaPlayer* FakeSoundLibraryMadePlayer()
{
    return g_made;
}
