// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quarvel {

// The mute switch of the sound card's master output.
class MasterMute
{
public:
    virtual ~MasterMute() = default;

    // Switches the master playback mute on or off. Returns 0 when done, and also when the card
    // has no master mute switch (there is then nothing muted to undo); otherwise the positive
    // error number of the sound system's failure.
    virtual int SetMasterMute(bool mute) = 0;
};

} // namespace quarvel
