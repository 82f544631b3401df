// The power actions of a fired alarm, XReboot.
#pragma once

#include <QString>
#include <QtGlobal>

namespace quarvel {

class Documents;
class Power;

// The power actions of a fired alarm. The alarm handler sets the three inputs just before each
// request; they keep their values between alarms.
class XReboot final
{
public:
    explicit XReboot(Power& power) : m_power(power) {}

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
