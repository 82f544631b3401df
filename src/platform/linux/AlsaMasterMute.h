// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MasterMute.h"

#include <QByteArray>

namespace quarvel {

// The playback switch of the "Master" control in the ALSA mixer of a card ("default" unless
// told otherwise). A card that cannot be opened, or one without that switch, has no master
// mute, and un-muting it is then nothing to do.
class AlsaMasterMute final : public MasterMute
{
public:
    explicit AlsaMasterMute(QByteArray card = "default");

    int SetMasterMute(bool mute) override;

private:
    QByteArray m_card;
};

} // namespace quarvel
