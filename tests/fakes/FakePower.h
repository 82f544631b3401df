// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Power.h"

#include <QList>

namespace quarvel {

// Records power requests instead of acting on them; `accept` is the answer.
class FakePower final : public Power
{
public:
    QList<Request> requests;
    QList<bool> privilegeChanges;
    int monitorOffCount = 0;
    bool accept = true;

    bool SetShutdownPrivilege(bool enable) override
    {
        privilegeChanges.append(enable);
        return true;
    }
    bool Execute(Request request) override
    {
        requests.append(request);
        return accept;
    }
    bool MonitorOff() override
    {
        ++monitorOffCount;
        return accept;
    }
};

} // namespace quarvel
