// SPDX-License-Identifier: GPL-3.0-or-later
// The power actions of a fired alarm, PowerActions.
#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace quarvel {

class Documents;
class Power;

// A power action an alarm can take, by the name its entry stores: a request made with the code
// and power-off flag beside it, or, without a code, only switching the display off.
struct PowerAction
{
    const char* name;
    std::optional<quint8> code;
    bool powerOff;
};
// In the order the editor offers them.
inline constexpr std::array<PowerAction, 6> kPowerActions = {{
    {"shutdown", 2, true},
    {"restart", 1, false},
    {"standby", 3, false},
    {"hibernate", 4, false},
    {"logon", 0, false},
    {"monitor", std::nullopt, false},
}};

// The power actions of a fired alarm. The alarm handler sets the three inputs just before each
// request; they keep their values between alarms.
class PowerActions final
{
public:
    explicit PowerActions(Power& power) : m_power(power) {}

    quint8 PowerActionCode = 1; // 0 log off, 1 restart, 2 shut down, 3 suspend, 4 hibernate
    bool PowerOffFlag = false;
    bool ForceFlag = false;

    bool SetShutdownPrivilege(bool enable);
    // Requests the action the three inputs name, without waiting; true when it was accepted.
    bool ExecutePowerAction();
    // Switches the display off and returns at once.
    void MonitorOff();

private:
    Power& m_power;
};

// Opens `file` as the desktop does: a program starts with `parameters`, a document opens with
// its handler. Nothing happens for an empty `file`; the outcome is neither checked nor shown.
void RunDocument(Documents& documents, const QString& file, const QString& parameters,
                 int windowStyle);

} // namespace quarvel
