// SPDX-License-Identifier: GPL-3.0-or-later
// The power actions of a fired alarm, PowerActions: log off, restart, shut down, sleep, display
// off.
#include "alarmwin/PowerActions.h"

#include "platform/Documents.h"
#include "platform/Power.h"

#include <array>

namespace quarvel {

namespace {

// The log-off and shut-down requests are composed as flag words, one bit per part of the
// request, so that every combination of the inputs keeps the one meaning it has always had.
constexpr quint8 kLogOffFlags = 0;
constexpr quint8 kShutDownFlag = 1;
constexpr quint8 kRebootFlag = 2;
constexpr quint8 kPowerOffFlag = 8;
// Codes 0, 1 and 2: log off, restart, shut down.
constexpr std::array<quint8, 3> kExitFlagsTable{kLogOffFlags, kRebootFlag, kShutDownFlag};

Power::Request ExitRequest(quint8 flags)
{
    if (flags & kRebootFlag)
        return Power::Request::Reboot;
    // A shut-down that leaves the power on has nothing to stop at here: logind's halt leaves
    // the machine dead but running, which no alarm means, so every shut-down powers off.
    if (flags & (kShutDownFlag | kPowerOffFlag))
        return Power::Request::PowerOff;
    return Power::Request::LogOff;
}

Power::Request RequestFor(quint8 code, bool powerOff)
{
    if (code >= 3)
        return code == 3 ? Power::Request::Suspend : Power::Request::Hibernate;
    return ExitRequest(kExitFlagsTable[code] | (powerOff ? kPowerOffFlag : 0));
}

// The show command for an editor's window style: the style's low byte, with the editor's three
// choices (normal, maximised, minimised) turned into their show commands.
int ShowCommand(int windowStyle)
{
    const int style = windowStyle & 0xFF;
    switch (style) {
    case 0:
        return 5;
    case 1:
        return 3;
    case 2:
        return 6;
    default:
        return style;
    }
}

// The path up to and including its last slash; empty for a bare name.
QString FolderPart(const QString& file)
{
    return file.left(file.lastIndexOf(u'/') + 1);
}

} // namespace

bool PowerActions::SetShutdownPrivilege(bool enable)
{
    return m_power.SetShutdownPrivilege(enable);
}

bool PowerActions::ExecutePowerAction()
{
    // ForceFlag has nothing to map to: the power service takes no force request (see Power).
    SetShutdownPrivilege(true);
    const bool accepted = m_power.Execute(RequestFor(PowerActionCode, PowerOffFlag));
    SetShutdownPrivilege(false);
    return accepted;
}

void PowerActions::MonitorOff()
{
    m_power.MonitorOff();
}

void RunDocument(Documents& documents, const QString& file, const QString& parameters,
                 int windowStyle)
{
    if (file.isEmpty())
        return;
    documents.Open(file, parameters, FolderPart(file), ShowCommand(windowStyle));
}

} // namespace quarvel
