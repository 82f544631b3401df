// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quarvel {

// Log-off, the machine's power state and the display's power.
//
// There is no "force other programs closed" request: the session and power services take no
// such flag. Other programs can hold up a shut-down only through the service's inhibitor locks,
// and whether those may be overridden is the service's own permission check on the same call;
// an unattended alarm cannot answer a password prompt, so every request is non-interactive.
// A caller's force flag therefore has nothing to map to.
class Power
{
public:
    enum class Request
    {
        LogOff,
        Reboot,
        PowerOff,
        Suspend,
        Hibernate
    };

    virtual ~Power() = default;

    // Shut-down rights are checked by the system service on each request, so there is nothing
    // to enable or drop; returns true.
    virtual bool SetShutdownPrivilege(bool enable) = 0;
    // Asks the system for `request` without waiting for its effect; true when the request was
    // accepted. LogOff ends this user's own graphical session as an ordinary log-off, in which
    // programs may save their work (and hold it up); it is sent on its way without waiting for
    // any answer, so its result only says that it was sent.
    virtual bool Execute(Request request) = 0;
    // Switches the display off and returns at once; the display wakes at the next input as
    // from any screen blanking, with the user's power-management setting as it was. False when
    // there is no display whose power can be switched.
    virtual bool MonitorOff() = 0;
};

} // namespace quarvel
