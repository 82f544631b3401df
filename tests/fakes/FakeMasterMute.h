// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MasterMute.h"

#include <QList>

namespace quarvel {

// Records every mute request and answers with `error` (0: success).
class FakeMasterMute final : public MasterMute
{
public:
    QList<bool> requests;
    int error = 0;

    int SetMasterMute(bool mute) override
    {
        requests.append(mute);
        return error;
    }
};

} // namespace quarvel
