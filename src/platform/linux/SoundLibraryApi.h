// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sound library libSound.so: the SDL player behind one C export, loaded by the program only
// when the first sound is opened.

namespace quarvel {
class MediaPlayer;
} // namespace quarvel

extern "C" {
// Makes a new player; nullptr when it cannot. The caller owns it and deletes it before the
// library is unloaded: its code lives there.
using QuarvelCreateMediaPlayerFunction = quarvel::MediaPlayer* (*)();
}

namespace quarvel {

inline constexpr char kCreateMediaPlayerExport[] = "QuarvelCreateMediaPlayer";

} // namespace quarvel
